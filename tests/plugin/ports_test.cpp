// Audio ports, port configuration, latency and tail, through the loaded .clap.
#include <cstring>

#include "tests/plugin/fixture.h"

namespace {

using Req = clap_audio_port_configuration_request_t;

// The extension pointers are fetched by member initializers, which run after the PluginTest base
// is constructed, so `ext` must already work by then.
struct PortsTest : PluginTest {
    const clap_plugin_audio_ports_t* ports = ext<clap_plugin_audio_ports_t>("clap.audio-ports");
    const clap_plugin_configurable_audio_ports_t* cap =
        ext<clap_plugin_configurable_audio_ports_t>("clap.configurable-audio-ports/1");
    const clap_plugin_latency_t* latency = ext<clap_plugin_latency_t>("clap.latency");
    const clap_plugin_tail_t* tail = ext<clap_plugin_tail_t>("clap.tail");

    clap_audio_port_info_t info(bool input) {
        clap_audio_port_info_t i;
        // Fills the struct with a non-zero byte, so a field the plug-in leaves unwritten holds
        // junk and fails the caller's comparison instead of passing as zero.
        std::memset(&i, 0x5A, sizeof i);
        EXPECT_TRUE(ports->get(p, 0, input, &i));
        return i;
    }
    // Sends the change through flush instead of process, so no audio has to run before the tail is
    // read again.
    void set(clap_id id, double v) {
        host::InputEvents ev;
        ev.paramValue(id, v);
        inst.params->flush(p, &ev.list, nullptr);
    }
    uint32_t tailNow() { return tail->get(p); }
};

}  // namespace

TEST_F(PortsTest, NewInstanceHasTwoStereoMainPorts) {
    EXPECT_EQ(ports->count(p, true), 1u);
    EXPECT_EQ(ports->count(p, false), 1u);
    for (bool input : {true, false}) {
        const clap_audio_port_info_t i = info(input);
        EXPECT_EQ(i.id, 0u);
        EXPECT_STREQ(i.name, input ? "Input" : "Output");
        // The last byte of the 256-byte name was 0x5A before the call, so this holds only if the
        // plug-in writes the field to its very end.
        EXPECT_EQ(i.name[255], 0);
        EXPECT_EQ(i.flags, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ(i.channel_count, 2u);
        EXPECT_STREQ(i.port_type, "stereo");
        EXPECT_EQ(i.in_place_pair, CLAP_INVALID_ID);
    }
    clap_audio_port_info_t untouched;
    untouched.id = 9;
    EXPECT_FALSE(ports->get(p, 1, true, &untouched));
    EXPECT_EQ(untouched.id, 9u);
}

TEST_F(PortsTest, ConfigurationRequestsAreValidatedAsABatch) {
    const Req monoIn{true, 0, 1, "mono", nullptr};
    ASSERT_TRUE(cap->can_apply_configuration(p, &monoIn, 1));
    ASSERT_TRUE(cap->apply_configuration(p, &monoIn, 1));
    EXPECT_EQ(info(true).channel_count, 1u);
    EXPECT_STREQ(info(true).port_type, "mono");
    EXPECT_EQ(info(false).channel_count, 2u);

    const Req bad[] = {{false, 1, 2, nullptr, nullptr}, {false, 0, 3, nullptr, nullptr},
                       {false, 0, 0, nullptr, nullptr}, {false, 0, 1, "stereo", nullptr},
                       {false, 0, 2, "mono", nullptr},  {false, 0, 2, "surround", nullptr}};
    for (const Req& r : bad) {
        // The valid mono request comes first: a plug-in that applied requests as it read them
        // would leave the output at one channel before it met the bad one.
        const Req batch[2] = {{false, 0, 1, "mono", nullptr}, r};
        EXPECT_FALSE(cap->can_apply_configuration(p, batch, 2));
        EXPECT_FALSE(cap->apply_configuration(p, batch, 2));
        EXPECT_EQ(info(false).channel_count, 2u);  // nothing of the batch applied
    }
    const Req nullType{false, 0, 2, nullptr, nullptr};
    EXPECT_TRUE(cap->apply_configuration(p, &nullType, 1));
    EXPECT_TRUE(cap->can_apply_configuration(p, nullptr, 0));
    EXPECT_TRUE(cap->apply_configuration(p, nullptr, 0));
    EXPECT_FALSE(cap->apply_configuration(p, nullptr, 1));
    // The input is still mono from the first request and the output still stereo, so both entries
    // of this batch change something.
    const Req back[2] = {{true, 0, 2, "stereo", nullptr}, {false, 0, 1, nullptr, nullptr}};
    ASSERT_TRUE(cap->apply_configuration(p, back, 2));
    EXPECT_EQ(info(true).channel_count, 2u);
    EXPECT_EQ(info(false).channel_count, 1u);
}

TEST_F(PortsTest, LatencyWithoutAnEngineIsThree) {
    EXPECT_EQ(latency->get(p), 3u);
    ASSERT_TRUE(p->activate(p, 96000, 1, 256));
    p->deactivate(p);
    EXPECT_EQ(latency->get(p), 3u);
}

TEST_F(PortsTest, TailFollowsModeSwellAndDrumSpeed) {
    EXPECT_EQ(tailNow(), 292547u);  // Repeat, swell 5, 50 Hz: q = 0.5/0.87, t = 30 q^3 + 0.4
    set(5, 0);
    EXPECT_EQ(tailNow(), 19200u);  // Echo: 0.4 s
    set(5, 1);
    set(1, 9);
    // By the same ratio, swell 9 gives 0.9/0.87, above 1: the repeats no longer die away and the
    // tail is reported as endless. Swell 8 gives 0.92 and ends.
    EXPECT_EQ(tailNow(), UINT32_MAX);
    set(1, 8);
    EXPECT_NE(tailNow(), UINT32_MAX);
    set(16, 1);  // 60 Hz: threshold 0.73
    // 0.8/0.73 is above 1, so the swell that ended at 50 Hz does not end at 60 Hz; 0.7/0.73 below
    // is under 1 again.
    EXPECT_EQ(tailNow(), UINT32_MAX);
    set(5, 2);
    EXPECT_EQ(tailNow(), UINT32_MAX);
    set(1, 7);
    EXPECT_NE(tailNow(), UINT32_MAX);
    set(16, 0);
    set(18, 0.25);  // speed factor 0.25: the loop never sustains itself
    set(1, 10);
    EXPECT_NE(tailNow(), UINT32_MAX);
    set(5, 0);
    EXPECT_EQ(tailNow(), 76800u);  // Echo at the slowest speed: 1.6 s
}

TEST_F(PortsTest, TailCountsTheLongestHeadAtTheActivatedRate) {
    set(5, 0);
    set(23, 770);
    // 0.77 s / varispeed 1 + 0.1 s at 48 kHz
    EXPECT_EQ(tailNow(), 41760u);
    ASSERT_TRUE(p->activate(p, 96000, 1, 128));
    // 0.87 s at 96 kHz is 83520 samples.
    EXPECT_EQ(tailNow(), 83520u);
    p->deactivate(p);
    set(18, 2);
    // Deactivating keeps the 96 kHz rate. At varispeed 2 the head delay halves: 0.77/2 + 0.1 =
    // 0.485 s.
    EXPECT_EQ(tailNow(), 96000u * 0.485);
}
