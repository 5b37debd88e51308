// Presets through the loaded .clap: what the preset-discovery factory shows a host's preset
// browser, and what the preset-load extension does with it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/plugin/fixture.h"
#include "tools/host/preset_index.h"

namespace {

constexpr char PLUGIN_ID[] = "com.quimbelor.korvel-vantrell";

// Settings no preset and no default has, so a load that changes nothing shows.
const double ODD[25] = {0.1, 1.3, 9.9, 3.3, 7.7, 0,    0,   0,     1,     1,    1,   0, 1,
                        0,   77,  -3,  1,   2.2, 1.25, 3.5, 200.5, 300.5, 40.5, 500, 1};

// The values a preset file sets, read without the plug-in's code: every line that starts with
// a digit is index=value, every other index keeps its default.
std::vector<double> valuesOfFile(const std::string& path, const std::vector<double>& defaults) {
    std::ifstream f(path);
    std::vector<double> v = defaults;
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            v[std::stoul(line.substr(0, line.find('=')))] = std::strtod(line.c_str() + line.find('=') + 1, nullptr);
    return v;
}

const struct {
    const char* key;
    const char* name;
} BUILTINS[] = {
    {"slapback", "Slapback"},
    {"swell", "Self-oscillating swell"},
    {"triple-tap", "Triple tap"},
    {"worn-drum-60hz", "Worn drum at 60 Hz"},
};

std::string sourcePreset(const std::string& key) {
    return std::string(KORVEL_SOURCE_DIR) + "/presets/" + key + ".kvpreset";
}

// The load keys of presets/*.kvpreset, in name order: the four above and any added since.
std::vector<std::string> sourceKeys() {
    std::vector<std::string> keys;
    for (const auto& e : std::filesystem::directory_iterator(std::string(KORVEL_SOURCE_DIR) + "/presets"))
        if (e.path().extension() == ".kvpreset") keys.push_back(e.path().stem());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A header of a preset file, read without the plug-in's code.
std::string headerOf(const std::string& path, const std::string& key) {
    std::ifstream f(path);
    for (std::string line; std::getline(f, line);)
        if (line.rfind("# " + key + ": ", 0) == 0) return line.substr(key.size() + 4);
    return {};
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each test gets its own data and cache homes, so the user's real presets stay out.
struct PresetTest : PluginTest {
    std::string data, folder, factory;
    const clap_plugin_preset_load_t* load = ext<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);

    void SetUp() override {
        char pattern[] = "/tmp/korvel-presets-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        data = pattern;
        folder = data + "/korvel-vantrell/presets";
        factory = data + "/cache/korvel-vantrell/factory-presets";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CACHE_HOME", (data + "/cache").c_str(), 1);
        ASSERT_NE(load, nullptr);
    }
    void TearDown() override {
        std::filesystem::permissions(data, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(data);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
    }

    std::string write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<double> values() const {
        std::vector<double> v;
        for (clap_id i = 0; i < 25; ++i) v.push_back(inst.value(i));
        return v;
    }
    void setOdd() {
        host::InputEvents ev;
        for (clap_id i = 0; i < 25; ++i) ev.paramValue(i, ODD[i]);
        inst.params->flush(p, &ev.list, nullptr);
    }
    bool loadFrom(uint32_t kind, const char* location, const char* key) {
        return load->from_location(p, kind, location, key);
    }
};

std::vector<double> defaults() {
    host::Host h;
    host::Instance fresh(library(), h);
    std::vector<double> v;
    for (clap_id i = 0; i < 25; ++i) v.push_back(fresh.value(i));
    return v;
}

}  // namespace

TEST(PresetDiscovery, BothFactoryIdsGiveOneProvider) {
    const clap_plugin_entry_t* entry = library().entry;
    const auto* f =
        static_cast<const clap_preset_discovery_factory_t*>(entry->get_factory("clap.preset-discovery-factory/2"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/draft-2"), f);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory"), nullptr);
    ASSERT_EQ(f->count(f), 1u);
    EXPECT_EQ(f->get_descriptor(f, 1), nullptr);
    const clap_preset_discovery_provider_descriptor_t* d = f->get_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->vendor, "quimbelor");
    ASSERT_NE(d->name, nullptr);
    clap_preset_discovery_indexer_t indexer{};
    for (const char* wrong : {"", "com.quimbelor.korvel-vantrell", static_cast<const char*>(nullptr)})
        EXPECT_EQ(f->create(f, &indexer, wrong), nullptr) << (wrong ? wrong : "null");
    host::PresetProvider provider(library());
    ASSERT_TRUE(provider.ok());
    EXPECT_EQ(provider.provider->desc, d);
}

// The user's folder is declared only when it exists, and found by the XDG rule: the data home
// when it is an absolute path, ~/.local/share otherwise.
TEST_F(PresetTest, ProviderDeclaresTheBuiltinsAndTheUserFolderWhenItExists) {
    const char* savedHome = std::getenv("HOME");
    const std::string home = data + "/home";
    setenv("HOME", home.c_str(), 1);
    const std::string fallback = home + "/.local/share/korvel-vantrell/presets";
    struct Case {
        bool set;
        std::string dataHome;
        std::string expected;
    } cases[] = {
        {true, data, folder}, {true, data + "/", folder},        {false, "", fallback},
        {true, "", fallback}, {true, "relative/data", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set ? "'" + c.dataHome + "'" : "unset");
        std::filesystem::remove_all(data + "/korvel-vantrell");
        std::filesystem::remove_all(home);
        c.set ? setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1) : unsetenv("XDG_DATA_HOME");
        {
            host::PresetProvider provider(library());
            ASSERT_TRUE(provider.ok());
            ASSERT_EQ(provider.filetypes.size(), 1u);
            EXPECT_EQ(provider.filetypes[0].extension, "kvpreset");
            ASSERT_EQ(provider.locations.size(), 1u) << "no user folder yet";
            EXPECT_EQ(provider.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
            EXPECT_EQ(provider.locations[0].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
            EXPECT_EQ(provider.locations[0].location, factory);
        }
        std::filesystem::create_directories(c.expected);
        host::PresetProvider provider(library());
        ASSERT_EQ(provider.locations.size(), 2u);
        EXPECT_EQ(provider.locations[1].kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
        EXPECT_EQ(provider.locations[1].flags, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
        EXPECT_EQ(provider.locations[1].location, c.expected);
    }
    savedHome ? setenv("HOME", savedHome, 1) : unsetenv("HOME");
}

// As a host's browser sees them: one file each in the plug-in's factory folder, loaded by
// path, or by load key from inside the plug-in; both give the values of the source file.
TEST_F(PresetTest, BuiltinsAreListedWithTheirMetadataAndLoadTheValuesOfTheirFiles) {
    host::PresetProvider provider(library());
    std::vector<std::string> errors;
    const std::vector<host::PresetInfo> found = provider.crawl(&errors);
    EXPECT_TRUE(errors.empty());
    const std::vector<std::string> keys = sourceKeys();
    ASSERT_EQ(found.size(), keys.size());
    for (const auto& builtin : BUILTINS) {
        const auto at = std::find(keys.begin(), keys.end(), builtin.key);
        ASSERT_NE(at, keys.end()) << builtin.key;
        EXPECT_EQ(found[at - keys.begin()].name, builtin.name);
    }
    const std::vector<double> defaultValues = defaults();
    ASSERT_TRUE(p->activate(p, 48000, 1, 256));
    for (size_t i = 0; i < keys.size(); ++i) {
        const host::PresetInfo& info = found[i];
        const std::string& key = keys[i];
        SCOPED_TRACE(key);
        EXPECT_EQ(info.name, headerOf(sourcePreset(key), "name"));
        EXPECT_EQ(info.description, headerOf(sourcePreset(key), "description"));
        EXPECT_EQ(info.kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
        EXPECT_EQ(info.location, factory + "/" + key + ".kvpreset");
        EXPECT_FALSE(info.hasLoadKey);
        EXPECT_EQ(info.pluginIds, (std::vector<std::pair<std::string, std::string>>{{"clap", PLUGIN_ID}}));
        EXPECT_EQ(info.flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        EXPECT_EQ(info.creators, std::vector<std::string>{"quimbelor"});
        EXPECT_FALSE(info.description.empty());

        // Loaded into an active instance, as a host's browser does while the song plays.
        const std::vector<double> want = valuesOfFile(sourcePreset(key), defaultValues);
        for (const uint32_t kind : {CLAP_PRESET_DISCOVERY_LOCATION_FILE, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN}) {
            setOdd();
            const size_t rescans = host.rescans.size();
            const bool inside = kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
            ASSERT_TRUE(loadFrom(kind, inside ? nullptr : info.location.c_str(), inside ? key.c_str() : nullptr));
            const std::vector<double> got = values();
            for (clap_id k = 0; k < 25; ++k) EXPECT_EQ(std::memcmp(&got[k], &want[k], 8), 0) << "parameter " << k;
            EXPECT_EQ(host.rescans.size(), rescans + 1);
            EXPECT_EQ(host.rescans.back(), CLAP_PARAM_RESCAN_VALUES);
            ASSERT_FALSE(host.presetsLoaded.empty());
            EXPECT_EQ(host.presetsLoaded.back().kind, kind);
            EXPECT_EQ(host.presetsLoaded.back().loadKey, inside ? key : "");
            host::AudioPort in(2, 256, false), out(2, 256, false);
            EXPECT_EQ(inst.process(256, &in, &out), CLAP_PROCESS_CONTINUE);
        }
    }
    p->deactivate(p);
    EXPECT_TRUE(host.presetErrors.empty());
}

// The factory folder always holds exactly what this .clap carries, and when it cannot be
// written the presets are offered from inside the plug-in instead.
TEST_F(PresetTest, FactoryFilesFollowTheBuiltinSetAndThePluginStandsInWhenTheyCannotBeWritten) {
    auto checkFolder = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(factory)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> keys = sourceKeys();
        ASSERT_EQ(names.size(), keys.size());
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i], keys[i] + ".kvpreset");
            EXPECT_EQ(slurp(factory + "/" + names[i]), slurp(sourcePreset(keys[i]))) << names[i];
        }
    };
    { host::PresetProvider provider(library()); }
    checkFolder();
    // Edited, deleted, and left over from an older version: the next scan puts it right.
    std::filesystem::permissions(factory + "/slapback.kvpreset", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::ofstream(factory + "/slapback.kvpreset") << "2=0\n";
    std::filesystem::remove(factory + "/swell.kvpreset");
    std::ofstream(factory + "/retired.kvpreset") << "2=0\n";
    { host::PresetProvider provider(library()); }
    checkFolder();

    std::ofstream(data + "/not-a-folder") << "x";
    setenv("XDG_CACHE_HOME", (data + "/not-a-folder").c_str(), 1);
    host::PresetProvider provider(library());
    ASSERT_FALSE(provider.locations.empty());
    EXPECT_EQ(provider.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    EXPECT_EQ(provider.locations[0].location, "");
    EXPECT_EQ(provider.locations[0].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    const host::PresetMetadata m = provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr);
    EXPECT_TRUE(m.ok);
    EXPECT_TRUE(m.errors.empty());
    EXPECT_EQ(m.outOfOrder, 0);
    const std::vector<std::string> keys = sourceKeys();
    ASSERT_EQ(m.presets.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(m.presets[i].name, headerOf(sourcePreset(keys[i]), "name"));
        EXPECT_TRUE(m.presets[i].hasLoadKey);
        EXPECT_EQ(m.presets[i].loadKey, keys[i]);
        EXPECT_EQ(m.presets[i].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        EXPECT_EQ(m.presets[i].creators, std::vector<std::string>{"quimbelor"});
    }
}

TEST_F(PresetTest, UserPresetRoundTripsThroughDiscoveryAndLoad) {
    setOdd();
    const std::vector<double> saved = values();
    const std::string path =
        write("mine.kvpreset", "# name: My odd one\n# description: Every knob somewhere else\n" + inst.save());
    // Partial presets: what is missing takes its default, what is out of range is clamped.
    const std::string partial = write("partial.kvpreset", "14=500\n3=12\n");

    host::PresetProvider provider(library());
    std::vector<std::string> errors;
    const std::vector<host::PresetInfo> all = provider.crawl(&errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(all.size(), sourceKeys().size() + 2);
    const host::PresetInfo& mine = all[all.size() - 2];
    EXPECT_EQ(mine.kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
    EXPECT_EQ(mine.location, path);
    EXPECT_EQ(mine.name, "My odd one");
    EXPECT_FALSE(mine.hasLoadKey);
    EXPECT_EQ(mine.description, "Every knob somewhere else");
    EXPECT_EQ(mine.flags, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
    EXPECT_EQ(mine.pluginIds, (std::vector<std::pair<std::string, std::string>>{{"clap", PLUGIN_ID}}));
    EXPECT_GT(mine.modified, 1600000000u);
    EXPECT_EQ(all.back().name, "partial") << "a file without a name is named after itself";

    host::Host h2;
    host::Instance other(library(), h2);
    const auto* load2 = other.ext<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    ASSERT_TRUE(load2->from_location(other.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr));
    for (clap_id k = 0; k < 25; ++k) EXPECT_EQ(std::memcmp(&saved[k], &(const double&)other.value(k), 8), 0) << k;
    ASSERT_EQ(h2.presetsLoaded.size(), 1u);
    EXPECT_EQ(h2.presetsLoaded[0].location, path);

    ASSERT_TRUE(load2->from_location(other.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, partial.c_str(), nullptr));
    std::vector<double> want = defaults();
    want[14] = 500;
    want[3] = 10;
    for (clap_id k = 0; k < 25; ++k) EXPECT_EQ(other.value(k), want[k]) << k;
}

// Whatever a host points the plug-in at, a bad file is reported once, as an error, and
// changes nothing.
TEST_F(PresetTest, BadFilesAndUnknownPresetsFailCleanlyAndChangeNothing) {
    std::string huge;
    while (huge.size() <= 65536) huge += "2=3\n";  // well formed, only too long
    std::string binary(3000, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 + 7);
    struct Case {
        const char* what;
        std::function<std::string()> make;  // the path to offer
    } cases[] = {
        {"missing", [&] { return folder + "/missing.kvpreset"; }},
        {"empty", [&] { return write("empty.kvpreset", ""); }},
        {"only comments", [&] { return write("comments.kvpreset", "# name: Nothing\n# 2=3\n"); }},
        {"huge", [&] { return write("huge.kvpreset", huge); }},
        {"binary", [&] { return write("binary.kvpreset", binary); }},
        {"prose", [&] { return write("prose.kvpreset", "0=2.5\nvolume is ten\n"); }},
        {"index out of range", [&] { return write("wide.kvpreset", "2=3\n25=1\n"); }},
        {"not a number", [&] { return write("nan.kvpreset", "7=nan\n"); }},
        {"trailing text", [&] { return write("unit.kvpreset", "15=-6 dB\n"); }},
        {"a folder",
         [&] {
             std::filesystem::create_directories(folder + "/folder.kvpreset");
             return folder + "/folder.kvpreset";
         }},
        {"a named pipe, which must not block",
         [&] {
             std::filesystem::create_directories(folder);
             mkfifo((folder + "/pipe.kvpreset").c_str(), 0644);
             return folder + "/pipe.kvpreset";
         }},
        {"unreadable",
         [&] {
             const std::string path = write("locked.kvpreset", "2=3\n");
             chmod(path.c_str(), 0);
             // Root reads every file; a path through a file opens for nobody.
             return geteuid() == 0 ? path + "/x" : path;
         }},
    };
    host::PresetProvider provider(library());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        const host::PresetMetadata m = provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str());
        EXPECT_FALSE(m.ok);
        EXPECT_TRUE(m.presets.empty());
        ASSERT_EQ(m.errors.size(), 1u);
        EXPECT_FALSE(m.errors[0].second.empty());

        setOdd();
        const size_t errors = host.presetErrors.size(), rescans = host.rescans.size();
        EXPECT_FALSE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr));
        EXPECT_EQ(values(), std::vector<double>(std::begin(ODD), std::end(ODD)));
        ASSERT_EQ(host.presetErrors.size(), errors + 1);
        EXPECT_EQ(host.presetErrors.back().location, path);
        EXPECT_FALSE(host.presetErrors.back().message.empty());
        EXPECT_EQ(host.rescans.size(), rescans);
    }
    EXPECT_TRUE(host.presetsLoaded.empty());
}

TEST_F(PresetTest, AnythingButAPresetIsRefused) {
    const std::string file = write("fine.kvpreset", "2=3\n");
    struct Case {
        uint32_t kind;
        const char* location;
        const char* key;
    } cases[] = {
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "no-such-preset"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "Slapback"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, nullptr},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, "", nullptr},
        {7, file.c_str(), nullptr},
    };
    host::PresetProvider provider(library());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.location ? c.location : "null") + " " +
                     (c.key ? c.key : "null"));
        setOdd();
        EXPECT_FALSE(loadFrom(c.kind, c.location, c.key));
        EXPECT_EQ(values(), std::vector<double>(std::begin(ODD), std::end(ODD)));
        if (c.kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
            const host::PresetMetadata m = provider.metadata(c.kind, c.location);
            EXPECT_FALSE(m.ok);
            EXPECT_EQ(m.errors.size(), 1u);
        }
    }
    EXPECT_EQ(host.presetErrors.size(), std::size(cases));
    EXPECT_TRUE(host.presetsLoaded.empty());
    // A host without the preset-load extension hears nothing, and the load still works.
    host.offerPresetLoad = false;
    EXPECT_TRUE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "slapback"));
    EXPECT_FALSE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "no-such-preset"));
    EXPECT_EQ(host.presetErrors.size(), std::size(cases));
}
