// The render mode (clap.render): offline the engine runs its circuits faster, real time keeps
// the cheaper form; the mode takes effect at activation.
#include "tests/plugin/render.h"

namespace {

struct RenderModeTest : PluginTest {
    const clap_plugin_render_t* mode = ext<clap_plugin_render_t>("clap.render");
    uint32_t latency() { return ext<clap_plugin_latency_t>("clap.latency")->get(p); }
};

}  // namespace

TEST_F(RenderModeTest, OfflineActivationBuildsTheFasterEngine) {
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->has_hard_realtime_requirement(p));
    struct Case {
        clap_plugin_render_mode mode;
        uint32_t latency;  // at 48 kHz: the faster circuits' conversions delay by two samples more
    } cases[] = {{CLAP_RENDER_OFFLINE, 5}, {CLAP_RENDER_REALTIME, 3}};
    for (const Case& c : cases) {
        EXPECT_TRUE(mode->set(p, c.mode));
        ASSERT_TRUE(p->activate(p, 48000, 1, 256));
        EXPECT_EQ(latency(), c.latency) << c.mode;
        p->deactivate(p);
    }
    EXPECT_EQ(host.restartRequests, 0);
}

TEST_F(RenderModeTest, UnknownModesAreRefusedAndChangeNothing) {
    for (clap_plugin_render_mode m : {2, -1, 1000}) EXPECT_FALSE(mode->set(p, m)) << m;
    ASSERT_TRUE(p->activate(p, 48000, 1, 256));
    EXPECT_EQ(latency(), 3u);
    p->deactivate(p);
}

// The engine the audio thread runs cannot be swapped under it: a change of mode while active
// waits for the next activation, and the plug-in asks the host for no restart.
TEST_F(RenderModeTest, ChangeWhileActiveWaitsForTheNextActivation) {
    ASSERT_TRUE(p->activate(p, 48000, 1, 256));
    EXPECT_TRUE(mode->set(p, CLAP_RENDER_OFFLINE));
    EXPECT_EQ(latency(), 3u);  // the running engine is still the real-time one
    p->deactivate(p);
    ASSERT_TRUE(p->activate(p, 48000, 1, 256));
    EXPECT_EQ(latency(), 5u);
    p->deactivate(p);
    EXPECT_EQ(host.restartRequests, 0);
}
