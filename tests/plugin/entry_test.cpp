// The entry point, factory, descriptor and extension lookup, through the loaded .clap.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin/entry.h"
#include "tests/plugin/fixture.h"
#include "tests/plugin/render.h"

// Extra exported symbols could clash with those of the host or of other plug-ins in the same
// process. The test asks nm for the dynamic symbols, so that tool must be on the path.
TEST(SharedObject, ExportsOnlyTheEntrySymbol) {
    const std::string cmd = std::string("nm -D --defined-only ") + KORVEL_CLAP_PATH;
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        // The name is the last field of an nm line, after the address and type letter. With no
        // space in the line, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
        // line.
        symbols.push_back(s.substr(s.rfind(' ') + 1));
    }
    // pclose returns the command's exit status, so a missing tool or library fails here and is not
    // mistaken for an empty symbol list.
    ASSERT_EQ(pclose(f), 0);
    EXPECT_EQ(symbols, std::vector<std::string>{"clap_entry"});
}

// The description names the head delays a user finds at the defaults, to the millisecond.
TEST_F(PluginTest, DescriptionGivesTheDefaultHeadDelays) {
    const std::string text = p->desc->description;
    const std::string lead = "four playback heads (";
    const size_t at = text.find(lead);
    ASSERT_NE(at, std::string::npos) << text;
    const char* s = text.c_str() + at + lead.size();
    // Ids 20 to 23 are the head positions. Their defaults round to 74, 149, 223 and 298, and the
    // text must list them in that order.
    for (clap_id head = 20; head < 24; ++head) {
        char* end = nullptr;
        const long ms = std::strtol(s, &end, 10);
        // strtol leaves end at s when it finds no digits, which would otherwise read as a delay of
        // 0.
        ASSERT_NE(end, s) << "head " << head;
        clap_param_info_t info{};
        ASSERT_TRUE(inst.params->get_info(p, head, &info));
        EXPECT_EQ(ms, std::lround(info.default_value)) << "head " << head;
        // A comma and the space after it are stepped over. After the last number nothing is
        // skipped, so s stands at the unit text checked below.
        s = end + (*end == ',' ? 2 : 0);
    }
    EXPECT_EQ(std::strncmp(s, " ms at 50 Hz)", 13), 0) << s;
}

TEST(Entry, VersionAndFactoryIdMatchExactly) {
    const host::Library& lib = library();
    ASSERT_NE(lib.entry, nullptr);
    EXPECT_EQ(lib.entry->clap_version.major, 1u);
    EXPECT_EQ(lib.entry->clap_version.minor, 2u);
    EXPECT_EQ(lib.entry->clap_version.revision, 2u);
    EXPECT_NE(lib.entry->get_factory("clap.plugin-factory"), nullptr);
    // Each near miss differs by a missing, added or differently cased character, so a prefix match
    // or a comparison that ignores case would be caught.
    for (const char* id :
         {"", "clap.plugin-factory ", "clap.plugin-factory2", "clap.plugin-factor", "CLAP.PLUGIN-FACTORY"})
        EXPECT_EQ(lib.entry->get_factory(id), nullptr) << '"' << id << '"';
}

TEST(Factory, OffersOneDescriptor) {
    const clap_plugin_factory_t* f = library().factory;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->get_plugin_count(f), 1u);
    // The count must not depend on the factory pointer, which may be null here.
    EXPECT_EQ(f->get_plugin_count(nullptr), 1u);
    // With one descriptor, index 1 is the first past the end, and UINT32_MAX catches an index that
    // is treated as signed.
    EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
    EXPECT_EQ(f->get_plugin_descriptor(f, UINT32_MAX), nullptr);
    const clap_plugin_descriptor_t* d = f->get_plugin_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "Korvel Vantrell (after Murvan Skelvor KX 317 R)");
    EXPECT_STREQ(d->vendor, "quimbelor");
    EXPECT_STREQ(d->version, "1.6");
    // The links must be strings even when empty, because a host may read them without a null
    // check.
    ASSERT_NE(d->url, nullptr);
    ASSERT_NE(d->manual_url, nullptr);
    ASSERT_NE(d->support_url, nullptr);
    EXPECT_STREQ(d->url, "");
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    // The first 28 characters are compared, so the rest of the description can change. The head
    // delays in it have their own test.
    EXPECT_EQ(std::strncmp(d->description, "Tube echo with magnetic drum", 28), 0);
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "audio-effect");
    EXPECT_STREQ(d->features[1], "delay");
    EXPECT_STREQ(d->features[2], "mono");
    // Hosts walk the feature list until a null pointer, so the terminator is part of the contract.
    EXPECT_EQ(d->features[3], nullptr);
}

TEST(Factory, CreatesOnlyForTheExactId) {
    const clap_plugin_factory_t* f = library().factory;
    const std::string id = f->get_plugin_descriptor(f, 0)->id;
    // The host record is declared before the plug-in is created and outlives it, since the plug-in
    // is handed a pointer to it.
    host::Host h;
    for (const std::string& wrong : {id + " ", id + "x", id.substr(0, id.size() - 1), std::string()})
        EXPECT_EQ(f->create_plugin(f, &h.clap, wrong.c_str()), nullptr) << wrong;
    EXPECT_EQ(f->create_plugin(f, &h.clap, nullptr), nullptr);
    const clap_plugin_t* p = f->create_plugin(f, &h.clap, id.c_str());
    ASSERT_NE(p, nullptr);
    // The instance points at the factory's own descriptor, not at a copy.
    EXPECT_EQ(p->desc, f->get_plugin_descriptor(f, 0));
    EXPECT_TRUE(p->init(p));
    // Whoever creates a plug-in by hand must destroy it. The fixture's instances do not go through
    // this path.
    p->destroy(p);
}

TEST_F(PluginTest, ExtensionsAreFoundByTheirWholeId) {
    ASSERT_TRUE(inst.ok());
    for (const char* id : {"clap.latency", "clap.tail", "clap.params", "clap.audio-ports",
                           "clap.configurable-audio-ports/1", "clap.state", "clap.preset-load/2", "clap.render"})
        EXPECT_NE(ext<void>(id), nullptr) << id;
    // The draft ids are older names for the same extensions, and both names must lead to the same
    // table so that older hosts work too.
    EXPECT_EQ(ext<void>("clap.configurable-audio-ports/1"), ext<void>("clap.configurable-audio-ports.draft1"));
    EXPECT_EQ(ext<void>("clap.preset-load/2"), ext<void>("clap.preset-load.draft/2"));
    // The list mixes misspelt ids with real ones that this plug-in does not offer. clap.log and
    // clap.thread-check are extensions of the host's side.
    for (const char* id : {"clap.params2", "clap.param", "clap.params ", "", "clap.note-ports", "clap.render2",
                           "clap.voice-info", "clap.thread-check", "clap.log", "clap.state.draft"})
        EXPECT_EQ(ext<void>(id), nullptr) << id;
}

// The shell linked without an editor: its instances offer every table but the editor's two.
TEST(Factory, InstancesWithoutAnEditorOfferNoEditorTables) {
    host::Host h;
    // FACTORY is the one linked into this test program, whereas the other tests here go through
    // the loaded library.
    host::Instance inst(&FACTORY, h);
    ASSERT_TRUE(inst.ok());
    EXPECT_EQ(inst.ext<void>("clap.gui"), nullptr);
    EXPECT_EQ(inst.ext<void>("clap.timer-support"), nullptr);
    for (const char* id : {"clap.latency", "clap.tail", "clap.params", "clap.audio-ports", "clap.state"})
        EXPECT_NE(inst.ext<void>(id), nullptr) << id;
}

// A host may look a table up once and keep the pointer, so it has to stay the same before, during
// and after activation.
TEST_F(PluginTest, ExtensionsDoNotDependOnActivation) {
    const void* before = ext<void>("clap.params");
    ASSERT_TRUE(p->activate(p, 48000, 1, 512));
    EXPECT_EQ(ext<void>("clap.params"), before);
    p->deactivate(p);
    EXPECT_EQ(ext<void>("clap.params"), before);
}

// Start and reset begin on an empty drum; stop keeps the engine; none of them, nor the
// main-thread call, touches the parameters or calls back into the host.
TEST_F(PluginTest, LifecycleCallsAnswerAsHostsExpect) {
    constexpr double RATE = 48000;
    const std::vector<double> silence(static_cast<size_t>(0.3 * RATE), 0.0);
    // The loudest output from 100 to 300 ms: head 2, which plays by default, sits at 149 ms.
    // An empty drum leaves the circuits' own faint tails, some 60 dB below the echo.
    auto echo = [&](const std::vector<double>& input) { return peak(render(inst, input).left, RATE, 0.1, 0.3); };
    ASSERT_TRUE(p->activate(p, RATE, 1, 256));
    const std::string saved = inst.save();
    const uint32_t latency = ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(p);

    EXPECT_TRUE(p->start_processing(p));
    const double heard = echo(burst(RATE, 0.3));
    // The later limits are fractions of this level, so a silent first render would make them
    // meaningless.
    ASSERT_GT(heard, 1e-3) << "a burst comes back from the drum";

    // The 20 ms burst is on the drum but has not reached head 2 yet. If it survived the reset, it
    // would sound about 129 ms into the silence that follows, inside the window echo() measures.
    render(inst, burst(RATE, 0.02));
    p->reset(p);
    // A hundredth is 40 dB down: above the circuits' tails at about 60 dB, yet far below a real
    // echo.
    EXPECT_LT(echo(silence), heard / 100) << "reset empties the drum";

    render(inst, burst(RATE, 0.02));
    p->stop_processing(p);
    EXPECT_EQ(ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(p), latency) << "stop keeps the engine";
    EXPECT_TRUE(p->start_processing(p));
    EXPECT_LT(echo(silence), heard / 100) << "start begins on an empty drum";
    // Half the first level, 6 dB down, is enough here: the question is whether the restarted
    // engine still echoes, not whether it matches exactly.
    EXPECT_GT(echo(burst(RATE, 0.3)), heard / 2) << "and the engine runs on";

    p->on_main_thread(p);
    EXPECT_EQ(inst.save(), saved);
    EXPECT_EQ(host.flushRequests, 0);
    EXPECT_TRUE(host.rescans.empty());
    p->stop_processing(p);
    p->deactivate(p);
    // The main-thread call has to be harmless without an engine as well.
    p->on_main_thread(p);
    EXPECT_EQ(inst.save(), saved);
}
