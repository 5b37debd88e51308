// Every input kept in a fuzz target's corpus, the inputs that once broke a property among
// them, runs again through that target in every build: a finding stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/live.h"

extern "C" int fuzzState(const uint8_t* data, size_t size);
extern "C" int fuzzText(const uint8_t* data, size_t size);
extern "C" int fuzzEvents(const uint8_t* data, size_t size);
extern "C" int fuzzProcess(const uint8_t* data, size_t size);
extern "C" uint64_t fuzzProcessDigest();

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

const Target TARGETS[] = {
    {"state_fuzz", fuzzState},
    {"text_fuzz", fuzzText},
    {"events_fuzz", fuzzEvents},
    {"process_fuzz", fuzzProcess},
};

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FuzzCorpus, EveryKeptInputPassesItsTarget) {
    for (const Target& t : TARGETS) {
        const std::filesystem::path dir = std::filesystem::path(KORVEL_SOURCE_DIR) / "fuzz" / "corpus" / t.name;
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
        size_t inputs = 0;
        for (const auto& f : std::filesystem::directory_iterator(dir)) {
            const std::vector<uint8_t> bytes = readFile(f.path());
            SCOPED_TRACE(f.path().string());
            EXPECT_EQ(t.run(bytes.data(), bytes.size()), 0);
            ++inputs;
        }
        EXPECT_GT(inputs, 0u) << t.name;
    }
}

// The process target keeps its instances from input to input and restores them in between:
// the wire is silent again, and an input gives the same output after any other, so a
// finding replays as it was found.
TEST(FuzzCorpus, ProcessInputsGiveTheSameOutputInAnyOrder) {
    const std::filesystem::path dir = std::filesystem::path(KORVEL_SOURCE_DIR) / "fuzz" / "corpus" / "process_fuzz";
    // A fixed sample of the corpus: the whole of it twice over, with the wire scanned after
    // each input, would triple the replay's time for little more.
    std::vector<std::filesystem::path> paths;
    for (const auto& f : std::filesystem::directory_iterator(dir)) paths.push_back(f.path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t k = 0; k < paths.size(); k += 8) inputs.push_back(readFile(paths[k]));
    std::vector<uint64_t> forward;
    for (const auto& bytes : inputs) {
        fuzzProcess(bytes.data(), bytes.size());
        forward.push_back(fuzzProcessDigest());
        if (bytes.empty()) continue;
        fuzz::Live& live = fuzz::live(bytes[0]);
        live.fresh();
        EXPECT_TRUE(live.wireSilent()) << "after input " << forward.size() - 1 << " of " << dir;
    }
    for (size_t k = inputs.size(); k-- > 0;) {
        fuzzProcess(inputs[k].data(), inputs[k].size());
        EXPECT_EQ(fuzzProcessDigest(), forward[k]) << "input " << k << " of " << dir;
    }
}

}  // namespace
