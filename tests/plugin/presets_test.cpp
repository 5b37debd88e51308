// Presets through the loaded .clap: what the preset-discovery factory shows a host's preset
// browser, and what the preset-load extension does with it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/plugin/fixture.h"
#include "tools/host/preset_index.h"

namespace {

// The id the presets must name as the plug-in they belong to. The provider has an id of its own,
// and the factory refuses this one in its place.
constexpr char PLUGIN_ID[] = "com.quimbelor.korvel-vantrell";

// Settings no preset and no default has, so a load that changes nothing shows.
const double ODD[25] = {0.1, 1.3, 9.9, 3.3, 7.7, 0,    0,   0,     1,     1,    1,   0, 1,
                        0,   77,  -3,  1,   2.2, 1.25, 3.5, 200.5, 300.5, 40.5, 500, 1};

// The values a preset file sets, read without the plug-in's code: every line that starts with
// a digit is index=value, every other index keeps its default.
std::vector<double> valuesOfFile(const std::string& path, const std::vector<double>& defaults) {
    std::ifstream f(path);
    // Starts from the defaults and overwrites only what the file names: a line "14=500" puts 500
    // at index 14, while a header line starts with '#' and is passed over.
    std::vector<double> v = defaults;
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            v[std::stoul(line.substr(0, line.find('=')))] = std::strtod(line.c_str() + line.find('=') + 1, nullptr);
    return v;
}

// The key is the file's stem and what a load by key takes; the name is what a browser shows. The
// two differ, so neither can stand in for the other.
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
    // A directory iterator gives no fixed order, and the tests pair keys[i] with the i-th preset
    // found, so the sort is what makes the two lists line up.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A header of a preset file, read without the plug-in's code.
std::string headerOf(const std::string& path, const std::string& key) {
    // The prefix is "# ", the key and ": ", four characters more than the key: for "name" the
    // value starts at offset 8. A header that is absent gives an empty string, as an empty one
    // does.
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

// The folder of factory presets the build puts beside a .clap.
std::string factoryBeside(const std::string& clap) {
    // canonical resolves links first, so the folder is the one beside the real file. The macro is
    // joined to "/" as a neighbouring literal and so has to be a string literal itself.
    return std::filesystem::canonical(clap).parent_path().string() + "/" KORVEL_PRESET_FOLDER;
}

// Each test gets its own data home, so the user's real presets stay out.
struct PresetTest : PluginTest {
    // `data` is the root of all a test writes; `folder` is the user's preset folder below it,
    // which does not exist until write() or the test itself creates it.
    std::string data, folder;
    const std::string factory = factoryBeside(KORVEL_CLAP_PATH);
    const clap_plugin_preset_load_t* load = ext<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);

    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and holds
        // the real path afterwards.
        char pattern[] = "/tmp/korvel-presets-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        data = std::filesystem::canonical(pattern);  // as the plug-in names the folders it finds
        folder = data + "/korvel-vantrell/presets";
        // Has to be set before a test makes a provider, because the user's folder is looked up
        // from the environment.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        ASSERT_NE(load, nullptr);
    }
    void TearDown() override {
        std::filesystem::permissions(data, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        // Takes away everything under the test's root, links included; remove_all deletes a link
        // itself and does not follow it to its target.
        std::filesystem::remove_all(data);
        unsetenv("XDG_DATA_HOME");
    }

    std::string write(const std::string& name, const std::string& text) {
        // Creating a folder that is already there is no error, so a test can call write() any
        // number of times.
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before its path is returned. Binary mode keeps the bytes exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<double> values() const {
        std::vector<double> v;
        // The parameter ids run from 0 to 24 without gaps, so an id is also its index in this
        // vector, in ODD and in a preset file.
        for (clap_id i = 0; i < 25; ++i) v.push_back(inst.value(i));
        return v;
    }
    // Called before a load so that each parameter has a known starting point: after a good load
    // the leftovers would show, and after a refused one the values must still equal ODD.
    void setOdd() {
        host::InputEvents ev;
        for (clap_id i = 0; i < 25; ++i) ev.paramValue(i, ODD[i]);
        inst.params->flush(p, &ev.list, nullptr);
    }
    bool loadFrom(uint32_t kind, const char* location, const char* key) {
        return load->from_location(p, kind, location, key);
    }
};

// Reads the values of a newly made instance with a host of its own, so the answer does not depend
// on what the test has already done to `inst`.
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
    // The final and the draft id must give the same object, not just two that behave alike, so a
    // host that asks for both sees one factory.
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/draft-2"), f);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory"), nullptr);
    ASSERT_EQ(f->count(f), 1u);
    // There is one provider, so index 1 is just past the end and must give null.
    EXPECT_EQ(f->get_descriptor(f, 1), nullptr);
    const clap_preset_discovery_provider_descriptor_t* d = f->get_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->vendor, "quimbelor");
    ASSERT_NE(d->name, nullptr);
    // A zeroed indexer has no callbacks to offer. It is enough here because a wrong id has to be
    // turned down in create itself.
    clap_preset_discovery_indexer_t indexer{};
    for (const char* wrong : {"", "com.quimbelor.korvel-vantrell", static_cast<const char*>(nullptr)})
        EXPECT_EQ(f->create(f, &indexer, wrong), nullptr) << (wrong ? wrong : "null");
    host::PresetProvider provider(library());
    ASSERT_TRUE(provider.ok());
    // Compares pointers: the provider must carry the very descriptor the factory listed.
    EXPECT_EQ(provider.provider->desc, d);
}

// The user's folder is declared only when it exists, and found by the XDG rule: the data home
// when it is an absolute path, ~/.local/share otherwise.
TEST_F(PresetTest, ProviderDeclaresTheBuiltinsAndTheUserFolderWhenItExists) {
    const char* savedHome = std::getenv("HOME");
    const std::string home = data + "/home";
    // HOME is moved into the test's root, so the fallback path is under the test's control and the
    // real home is not looked at.
    setenv("HOME", home.c_str(), 1);
    const std::string fallback = home + "/.local/share/korvel-vantrell/presets";
    struct Case {
        // False means the variable is unset, which is a different case from set but empty; both
        // must lead to the fallback. The case with a trailing slash expects the same location as
        // the one without, so no doubled slash may appear.
        bool set;
        std::string dataHome;
        std::string expected;
    } cases[] = {
        {true, data, folder}, {true, data + "/", folder},        {false, "", fallback},
        {true, "", fallback}, {true, "relative/data", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set ? "'" + c.dataHome + "'" : "unset");
        // Removes both places a user folder could be, or the one made for the previous case would
        // be found and break the count of one location below.
        std::filesystem::remove_all(data + "/korvel-vantrell");
        std::filesystem::remove_all(home);
        c.set ? setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1) : unsetenv("XDG_DATA_HOME");
        {
            // This provider lives in a block of its own, so it is gone before the folder is
            // created and a second one is made to look again.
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
        // The factory content stays at index 0 and the user's folder comes after it; the
        // round-trip test relies on this order to find its own files at the end of the list.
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
    // The comparison by index below needs the crawl to return the presets in the same name order
    // as the sorted keys.
    const std::vector<std::string> keys = sourceKeys();
    ASSERT_EQ(found.size(), keys.size());
    // The rest of the test works with any set of files in the source folder; this loop pins the
    // four that must be there, under exactly these names.
    for (const auto& builtin : BUILTINS) {
        const auto at = std::find(keys.begin(), keys.end(), builtin.key);
        ASSERT_NE(at, keys.end()) << builtin.key;
        // The iterator's distance from the start is the key's index, and so the index of the
        // preset found for it.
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
        // Each preset is loaded twice, once by path with no key and once by key with no path, and
        // both must end in the same values.
        for (const uint32_t kind : {CLAP_PRESET_DISCOVERY_LOCATION_FILE, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN}) {
            setOdd();
            // Taken after setOdd, so that only what the load itself asks of the host is counted.
            const size_t rescans = host.rescans.size();
            const bool inside = kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
            ASSERT_TRUE(loadFrom(kind, inside ? nullptr : info.location.c_str(), inside ? key.c_str() : nullptr));
            const std::vector<double> got = values();
            // Compares the eight bytes of each double, which is stricter than ==: a value off by
            // its last bit fails, and so does -0 in place of 0.
            for (clap_id k = 0; k < 25; ++k) EXPECT_EQ(std::memcmp(&got[k], &want[k], 8), 0) << "parameter " << k;
            EXPECT_EQ(host.rescans.size(), rescans + 1);
            EXPECT_EQ(host.rescans.back(), CLAP_PARAM_RESCAN_VALUES);
            // Stops here if nothing was reported, because back() on an empty vector is undefined.
            ASSERT_FALSE(host.presetsLoaded.empty());
            EXPECT_EQ(host.presetsLoaded.back().kind, kind);
            EXPECT_EQ(host.presetsLoaded.back().loadKey, inside ? key : "");
            host::AudioPort in(2, 256, false), out(2, 256, false);
            // Runs one block of the full 256 frames the instance was activated for, to show that
            // it still processes after the load.
            EXPECT_EQ(inst.process(256, &in, &out), CLAP_PROCESS_CONTINUE);
        }
    }
    p->deactivate(p);
    EXPECT_TRUE(host.presetErrors.empty());
}

// The build ships the built-in set as read-only files beside the .clap, and the provider finds
// them from the file it was loaded from; beside a bare .clap it offers them from inside itself.
TEST_F(PresetTest, FactoryPresetsAreTheFilesBesideTheClapOrElseInsideIt) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(factory)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> keys = sourceKeys();
    // The counts are compared first, so a stray or missing file fails here and the loop cannot run
    // past the end of the shorter list.
    ASSERT_EQ(names.size(), keys.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], keys[i] + ".kvpreset");
        EXPECT_EQ(slurp(factory + "/" + names[i]), slurp(sourcePreset(keys[i]))) << names[i];
        const auto perms = std::filesystem::status(factory + "/" + names[i]).permissions();
        // Masked to the nine permission bits, the mode must be exactly 0444: a write or execute
        // bit for anyone fails.
        EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read)
            << names[i];
    }

    // Copies of the .clap, each in a folder of its own and loaded as a library of its own (a
    // path loaded before would give back that library while it stays loaded). Each layout
    // makes itself in `place` and gives the folder it should find, or "" for none.
    struct Layout {
        const char* what;
        // Builds the layout on disk when called, so each one is made inside its own `place` and
        // just before it is loaded.
        std::function<std::string(const std::string& place)> make;
    } layouts[] = {
        {"with its folder",
         [&](const std::string& place) {
             std::filesystem::copy_file(KORVEL_CLAP_PATH, place + "/korvel-vantrell.clap");
             // Without options, copying a directory creates the target and copies the files
             // directly in it, which is enough for this flat folder.
             std::filesystem::copy(factory, place + "/" KORVEL_PRESET_FOLDER);
             return place + "/" KORVEL_PRESET_FOLDER;
         }},
        {"bare",
         [&](const std::string& place) {
             std::filesystem::copy_file(KORVEL_CLAP_PATH, place + "/korvel-vantrell.clap");
             return std::string();
         }},
        {"beside a file of the folder's name",
         [&](const std::string& place) {
             std::filesystem::copy_file(KORVEL_CLAP_PATH, place + "/korvel-vantrell.clap");
             // The name exists and its content would even parse as a preset, but it is a regular
             // file, so the provider must check for a folder and not only for the name.
             std::ofstream(place + "/" KORVEL_PRESET_FOLDER) << "2=3\n";
             return std::string();
         }},
        {"a link to a .clap with its folder",
         [&](const std::string& place) {
             const std::string real = place + "/real";
             std::filesystem::create_directories(real);
             std::filesystem::copy_file(KORVEL_CLAP_PATH, real + "/korvel-vantrell.clap");
             std::filesystem::copy(factory, real + "/" KORVEL_PRESET_FOLDER);
             std::filesystem::create_symlink(real + "/korvel-vantrell.clap", place + "/korvel-vantrell.clap");
             // The expected folder is the one beside the link's target. There is none beside the
             // link itself, so a provider that did not follow the link would fall back to the
             // presets inside.
             return real + "/" KORVEL_PRESET_FOLDER;
         }},
    };
    int n = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        // The counter gives each copy a path that has not been opened before: plugins-1, plugins-2
        // and so on.
        const std::string place = data + "/plugins-" + std::to_string(++n);
        std::filesystem::create_directories(place);
        const std::string expected = layout.make(place);
        host::Library copy;
        // open returns the error text, so an empty string means the library was loaded.
        ASSERT_EQ(copy.open(place + "/korvel-vantrell.clap"), "");
        // Declared after the library, so it is destroyed first: the provider's code lives in that
        // library and must not outlive it.
        host::PresetProvider provider(copy);
        ASSERT_TRUE(provider.ok());
        // This test never creates the user's folder, so the factory content is the only location
        // in each layout.
        ASSERT_EQ(provider.locations.size(), 1u);
        const host::PresetLocation& builtins = provider.locations[0];
        EXPECT_EQ(builtins.flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        std::vector<std::string> errors;
        const std::vector<host::PresetInfo> found = provider.crawl(&errors);
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(found.size(), keys.size());
        if (!expected.empty()) {
            EXPECT_EQ(builtins.kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
            EXPECT_EQ(builtins.location, expected);
            for (size_t i = 0; i < keys.size(); ++i) {
                EXPECT_EQ(found[i].location, expected + "/" + keys[i] + ".kvpreset");
                EXPECT_EQ(found[i].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
            }
            // The checks below are for the presets inside the plug-in and do not apply where a
            // folder was found.
            continue;
        }
        EXPECT_EQ(builtins.kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
        EXPECT_EQ(builtins.location, "");
        // There is no path for content inside the plug-in, so the location is null here; all the
        // presets come from this one call and are told apart by load key.
        const host::PresetMetadata m = provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr);
        EXPECT_TRUE(m.ok);
        EXPECT_TRUE(m.errors.empty());
        EXPECT_EQ(m.outOfOrder, 0);
        ASSERT_EQ(m.presets.size(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(m.presets[i].name, headerOf(sourcePreset(keys[i]), "name"));
            EXPECT_TRUE(m.presets[i].hasLoadKey);
            EXPECT_EQ(m.presets[i].loadKey, keys[i]);
            EXPECT_EQ(m.presets[i].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
            EXPECT_EQ(m.presets[i].creators, std::vector<std::string>{"quimbelor"});
        }
    }
}

// Every entry under `root`, links not followed: its kind, mode, size, modification time and
// what it holds or points at. Two equal snapshots mean nothing was written, replaced or deleted.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // Keyed by the path below root, so when two snapshots are compared an entry that was added,
    // removed or renamed shows as well as one that changed.
    std::map<std::string, std::string> out;
    // A std::function, because the lambda has to call itself by name to go down into subfolders.
    std::function<void(const std::string&)> walk = [&](const std::string& dir) {
        DIR* d = opendir(dir.c_str());
        if (!d) return;
        std::vector<std::string> entries;
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.push_back(e->d_name);
        // The names are collected and the stream closed before any subfolder is walked, so only
        // one directory is open at a time however deep the tree is.
        closedir(d);
        for (const std::string& name : entries) {
            const std::string path = dir + "/" + name;
            struct stat st;
            // lstat describes a link itself. With stat, a link replaced by a copy of its target
            // could look the same, and a link to a parent folder could send the walk round in
            // circles.
            if (lstat(path.c_str(), &st) != 0) continue;
            std::string& seen = out[path.substr(root.size())];
            // The mode holds the file type as well as the permissions. The access time is left
            // out, because plain reading may change it and reading is allowed.
            seen = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " ";
            if (S_ISLNK(st.st_mode)) seen += std::filesystem::read_symlink(path).string();
            // Only regular files are read; opening a named pipe here would wait for a writer.
            if (S_ISREG(st.st_mode)) seen += slurp(path);
            if (S_ISDIR(st.st_mode)) walk(path);
        }
    };
    walk(root);
    return out;
}

// A scan and loads of everything it found, as a host's preset browser does them, leave every
// file and folder as it was: in an empty home, and where an older version kept its cache and
// that cache is a link to a folder of the user's own presets (a way to share them).
TEST_F(PresetTest, ScanningAndLoadingWriteNothingAnywhere) {
    const char* savedHome = std::getenv("HOME");
    const std::string home = data + "/home", mine = data + "/my-presets";
    const std::string cache = home + "/.cache/korvel-vantrell";
    auto userFiles = [&](const std::string& at) {
        std::filesystem::create_directories(at);
        // Named like a built-in preset on purpose: code that wrote the factory set through the
        // link would overwrite this file, and the snapshot would show it.
        std::ofstream(at + "/slapback.kvpreset") << "# name: My own slapback\n2=1\n";
        std::ofstream(at + "/mine.kvpreset") << "# name: Mine\n3=4\n";
        // Not a preset at all, so code that cleared the folder of files it did not know would be
        // caught too.
        std::ofstream(at + "/notes.txt") << "which preset for which song\n";
    };
    struct Home {
        const char* what;
        std::function<void()> make;
    } homes[] = {
        {"an empty home", [&] { std::filesystem::create_directories(home); }},
        {"the factory cache a link to the user's presets",
         [&] {
             userFiles(mine);
             std::filesystem::create_directories(cache);
             std::filesystem::create_directory_symlink(mine, cache + "/factory-presets");
         }},
        {"the whole cache a link to a folder of the user's",
         [&] {
             userFiles(mine + "/factory-presets");
             std::filesystem::create_directories(home + "/.cache");
             std::filesystem::create_directory_symlink(mine, cache);
         }},
        {"a user preset folder to read", [&] { userFiles(home + "/.local/share/korvel-vantrell/presets"); }},
    };
    // With these unset, the folders follow from HOME alone, which each layout below prepares.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    for (const Home& h : homes) {
        SCOPED_TRACE(h.what);
        std::filesystem::remove_all(home);
        // Clearing `home` removes only the link to this folder, not what it points at, so it has
        // to be cleared separately before the next layout.
        std::filesystem::remove_all(mine);
        h.make();
        setenv("HOME", home.c_str(), 1);
        // Taken over the whole root after the layout is made, so it covers both the home and the
        // user's folder that the links lead to.
        const std::map<std::string, std::string> before = snapshot(data);
        {
            // The block ends the provider's life before the second snapshot, so anything written
            // while it shuts down would count as well.
            host::PresetProvider provider(library());
            ASSERT_TRUE(provider.ok());
            for (const host::PresetInfo& info : provider.crawl()) {
                const bool inside = info.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
                // The result is not checked, because other tests cover it; what matters here is
                // only what the attempt leaves on disk.
                loadFrom(info.kind, inside ? nullptr : info.location.c_str(), inside ? info.loadKey.c_str() : nullptr);
            }
            EXPECT_TRUE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "slapback"));
        }
        EXPECT_EQ(snapshot(data), before);
    }
    savedHome ? setenv("HOME", savedHome, 1) : unsetenv("HOME");
}

TEST_F(PresetTest, UserPresetRoundTripsThroughDiscoveryAndLoad) {
    setOdd();
    // Read back from the plug-in and not taken from ODD, so the comparison later is with what the
    // instance really held when it was saved.
    const std::vector<double> saved = values();
    // The saved state is plain index=value text, so putting two header lines in front of it is
    // enough to make a preset file.
    const std::string path =
        write("mine.kvpreset", "# name: My odd one\n# description: Every knob somewhere else\n" + inst.save());
    // Partial presets: what is missing takes its default, what is out of range is clamped.
    const std::string partial = write("partial.kvpreset", "14=500\n3=12\n");

    host::PresetProvider provider(library());
    std::vector<std::string> errors;
    const std::vector<host::PresetInfo> all = provider.crawl(&errors);
    EXPECT_TRUE(errors.empty());
    // All the factory presets plus the two files written above.
    ASSERT_EQ(all.size(), sourceKeys().size() + 2);
    // User files come after the factory ones and in name order, so "mine" is second to last and
    // "partial" last.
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

    // A second instance with its own host starts from defaults and an empty record, so its values
    // and the single report can only come from this load.
    host::Host h2;
    host::Instance other(library(), h2);
    const auto* load2 = other.ext<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    ASSERT_TRUE(load2->from_location(other.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr));
    // The cast binds a temporary so that memcmp has an address to read. Comparing bytes shows that
    // saving as text and parsing it again loses no bit.
    for (clap_id k = 0; k < 25; ++k) EXPECT_EQ(std::memcmp(&saved[k], &(const double&)other.value(k), 8), 0) << k;
    ASSERT_EQ(h2.presetsLoaded.size(), 1u);
    EXPECT_EQ(h2.presetsLoaded[0].location, path);

    ASSERT_TRUE(load2->from_location(other.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, partial.c_str(), nullptr));
    // The instance still holds the odd values from the load before, so an index the partial file
    // leaves out passes only if the load really resets it.
    std::vector<double> want = defaults();
    want[14] = 500;
    // The file says 12 and the parameter ends at 10, so the value is clamped and the file is not
    // refused for it; 500 for index 14 is in range and kept.
    want[3] = 10;
    for (clap_id k = 0; k < 25; ++k) EXPECT_EQ(other.value(k), want[k]) << k;
}

// Whatever a host points the plug-in at, a bad file is reported once, as an error, and
// changes nothing.
TEST_F(PresetTest, BadFilesAndUnknownPresetsFailCleanlyAndChangeNothing) {
    // Each line adds 4 bytes and the loop stops once the size is above 65536, so the text ends at
    // 65540 bytes, one line too long.
    std::string huge;
    while (huge.size() <= 65536) huge += "2=3\n";  // well formed, only too long
    std::string binary(3000, '\0');
    // 131 is odd, so the low byte takes all 256 values within any 256 steps: the file holds zero
    // bytes, line breaks and invalid UTF-8.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 + 7);
    struct Case {
        const char* what;
        // Called only when its case is reached. Some text cases begin with a line that is valid by
        // itself, such as "2=3" before "25=1"; that line must not be applied either. Index 25 is
        // one past the last parameter.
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
             // Opening a pipe for reading normally waits until someone writes, and nobody does
             // here, so a reader that did not guard against it would hang the test.
             mkfifo((folder + "/pipe.kvpreset").c_str(), 0644);
             return folder + "/pipe.kvpreset";
         }},
        {"unreadable",
         [&] {
             // Mode 0 makes the open fail for an ordinary user. As root the path goes on below a
             // regular file instead, which fails whatever the permissions.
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
        // The same file goes first to the discovery side and then to preset-load, since both read
        // it and both have to refuse it.
        const host::PresetMetadata m = provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str());
        EXPECT_FALSE(m.ok);
        EXPECT_TRUE(m.presets.empty());
        ASSERT_EQ(m.errors.size(), 1u);
        EXPECT_FALSE(m.errors[0].second.empty());

        setOdd();
        const size_t errors = host.presetErrors.size(), rescans = host.rescans.size();
        EXPECT_FALSE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr));
        // Equality with ODD means that not even the lines before the faulty one were applied: the
        // file has to be checked as a whole before a parameter changes.
        EXPECT_EQ(values(), std::vector<double>(std::begin(ODD), std::end(ODD)));
        ASSERT_EQ(host.presetErrors.size(), errors + 1);
        EXPECT_EQ(host.presetErrors.back().location, path);
        EXPECT_FALSE(host.presetErrors.back().message.empty());
        // Nothing changed, so the host must not be told to read the values again.
        EXPECT_EQ(host.rescans.size(), rescans);
    }
    EXPECT_TRUE(host.presetsLoaded.empty());
}

// A preset file is anyone's bytes; what a host is shown of it is valid UTF-8 without control
// characters (each stray byte and control character one U+FFFD, a tab a blank), and no
// longer than a name, a creator or a description can be (cut at a character, with an
// ellipsis). A byte-order mark at the start is no fault.
TEST_F(PresetTest, WhatAHostIsShownOfAFileIsCleanAndBounded) {
    // Both are three bytes long in UTF-8, which counts towards the length limits checked below.
    const std::string R = "\xEF\xBF\xBD", ELLIPSIS = "\xE2\x80\xA6";
    std::string longName, longDescription;
    // 30000 characters of two bytes are 60000 bytes. With the 5000-byte description and the header
    // text the file stays just under 65536, so it is long but not refused for its size.
    for (int i = 0; i < 30000; ++i) longName += "\xC3\xA9";  // 60 KB of e-acute
    longDescription.assign(5000, 'x');
    struct Case {
        const char* file;
        // In the invalid case each bad byte is replaced by itself: the lone E9 gives one mark, the
        // overlong C0 AF two, the surrogate ED A0 80 three and the code point past U+10FFFF four.
        // C2 9B is valid UTF-8, but it encodes a control character, so the pair gives a single
        // mark.
        std::string text;
        // A name leaves 128 - 3 = 125 bytes before the ellipsis, and 125 would split a two-byte
        // character, so the cut falls at 124. The description is plain ASCII and uses the full
        // 1021.
        std::string name, description, creator;
    } cases[] = {
        {"escapes.kvpreset",
         "# name: \x1b[2J\x1b]0;owned\x07Red\n# description: a\x1b[31mb\xc2\x9b"
         "0m\n2=3\n",
         R + "[2J" + R + "]0;owned" + R + "Red", "a" + R + "[31mb" + R + "0m", ""},
        {"invalid.kvpreset", "# name: Caf\xe9 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80!\n# creator: a\tb\x7f\n2=3\n",
         "Caf" + R + " " + R + R + " " + R + R + R + " " + R + R + R + R + "!", "", "a b" + R},
        {"long.kvpreset", "# name: " + longName + "\n# description: " + longDescription + "\n2=3\n",
         longName.substr(0, 124) + ELLIPSIS, longDescription.substr(0, 1021) + ELLIPSIS, ""},
        {"marked.kvpreset", "\xEF\xBB\xBF# name: With a mark\n# creator: \xE2\x9C\x93 someone\n2=3\n", "With a mark",
         "", "\xE2\x9C\x93 someone"},
        {"unnamed \xff\x1b.kvpreset", "2=3\n", "unnamed " + R + R, "", ""},
    };
    // All files are written before the provider is made, so that the user's folder exists when it
    // is looked for.
    for (const Case& c : cases) write(c.file, c.text);
    host::PresetProvider provider(library());
    std::vector<std::string> errors;
    const std::vector<host::PresetInfo> found = provider.crawl(&errors);
    EXPECT_TRUE(errors.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Matched by the raw path: only the texts for display are cleaned, while the location
        // keeps its bytes, or the host could not open the file again.
        const auto at = std::find_if(found.begin(), found.end(),
                                     [&](const host::PresetInfo& i) { return i.location == folder + "/" + c.file; });
        ASSERT_NE(at, found.end());
        EXPECT_EQ(at->name, c.name);
        EXPECT_LE(at->name.size(), 128u);
        EXPECT_EQ(at->description, c.description);
        EXPECT_LE(at->description.size(), 1024u);
        EXPECT_EQ(at->creators, c.creator.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.creator});
        // Odd bytes in the headers or the file name do not make a preset unusable; each of these
        // files sets index 2 to 3 and must load.
        EXPECT_TRUE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_FILE, at->location.c_str(), nullptr));
        EXPECT_EQ(inst.value(2), 3);
    }

    // An error names the file, cleaned too, and the reason; never what the file holds, which
    // may be someone else's through a link.
    const std::string secret = data + "/secret.txt";
    std::ofstream(secret) << "token=hunter2\n";
    // The link has a preset's name and opens normally, so the refusal comes from parsing the
    // content, the point where a careless message would quote the line it could not read.
    std::filesystem::create_symlink(secret, folder + "/linked.kvpreset");
    write("\x1b[2Jbad.kvpreset",
          "\xEF\xBB\xBF"
          "2=3\nvolume is \x1b[31mten\n");
    const struct {
        std::string path, message;
    } failures[] = {
        {folder + "/linked.kvpreset",
         folder + "/linked.kvpreset: line 1: expected index=value with an index from 0 to 24"},
        {folder + "/\x1b[2Jbad.kvpreset",
         folder + "/" + R + "[2Jbad.kvpreset: line 2: expected index=value with an index from 0 to 24"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        const host::PresetMetadata m = provider.metadata(CLAP_PRESET_DISCOVERY_LOCATION_FILE, f.path.c_str());
        ASSERT_EQ(m.errors.size(), 1u);
        EXPECT_EQ(m.errors[0].second, f.message);
        // Preset-load must word the error just as the discovery side does, so a host shows the
        // same text for a file either way.
        EXPECT_FALSE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_FILE, f.path.c_str(), nullptr));
        ASSERT_FALSE(host.presetErrors.empty());
        EXPECT_EQ(host.presetErrors.back().message, f.message);
    }
    // A host's absurd path or key comes back cut, the reason kept.
    const std::string deep = "/" + std::string(9000, 'd') + "/x.kvpreset";
    EXPECT_FALSE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_FILE, deep.c_str(), nullptr));
    EXPECT_LE(host.presetErrors.back().message.size(), 2048u);
    // The last 1024 bytes of the path are kept, because the file's name is at its end. With the
    // words around it the message has 12 + 3 + 1024 + 2 + 18 = 1059 bytes.
    EXPECT_EQ(host.presetErrors.back().message,
              "cannot read " + ELLIPSIS + deep.substr(deep.size() - 1024) + ": File name too long");
    const std::string key(9000, 'k');
    EXPECT_FALSE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key.c_str()));
    // A key is cut the other way round from a path: its first 1024 bytes stay, though the ellipsis
    // stands in front here too.
    EXPECT_EQ(host.presetErrors.back().message, "no built-in preset '" + ELLIPSIS + key.substr(0, 1024) + "'");
}

TEST_F(PresetTest, AnythingButAPresetIsRefused) {
    // A valid preset, so the case that offers it can only be refused for its unknown location
    // kind.
    const std::string file = write("fine.kvpreset", "2=3\n");
    struct Case {
        uint32_t kind;
        const char* location;
        // A built-in is found by its exact key: the display name "Slapback" is refused where
        // "slapback" would load, and so is a missing key.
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
        // The metadata call takes no load key, so a wrong key cannot be put to it; without one,
        // the inside of the plug-in is a valid location.
        if (c.kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
            const host::PresetMetadata m = provider.metadata(c.kind, c.location);
            EXPECT_FALSE(m.ok);
            EXPECT_EQ(m.errors.size(), 1u);
        }
    }
    // Exactly one report for each refused load, none missing and none doubled.
    EXPECT_EQ(host.presetErrors.size(), std::size(cases));
    EXPECT_TRUE(host.presetsLoaded.empty());
    // A host without the preset-load extension hears nothing, and the load still works.
    host.offerPresetLoad = false;
    EXPECT_TRUE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "slapback"));
    EXPECT_FALSE(loadFrom(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "no-such-preset"));
    // The count has not moved, although the last load failed: without the extension there is
    // nobody to report to, and the return value is all the host gets.
    EXPECT_EQ(host.presetErrors.size(), std::size(cases));
}
