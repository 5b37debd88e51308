// Every input kept in a fuzz target's corpus, the inputs that once broke a property among
// them, runs again through that target in every build: a finding stays fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int fuzzState(const uint8_t* data, size_t size);
extern "C" int fuzzText(const uint8_t* data, size_t size);
extern "C" int fuzzEvents(const uint8_t* data, size_t size);
extern "C" int fuzzProcess(const uint8_t* data, size_t size);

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

TEST(FuzzCorpus, EveryKeptInputPassesItsTarget) {
    for (const Target& t : TARGETS) {
        const std::filesystem::path dir = std::filesystem::path(KORVEL_SOURCE_DIR) / "fuzz" / "corpus" / t.name;
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
        size_t inputs = 0;
        for (const auto& f : std::filesystem::directory_iterator(dir)) {
            std::ifstream file(f.path(), std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(f.path().string());
            EXPECT_EQ(t.run(bytes.data(), bytes.size()), 0);
            ++inputs;
        }
        EXPECT_GT(inputs, 0u) << t.name;
    }
}

}  // namespace
