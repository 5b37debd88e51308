// The editor at work on the main thread, as a host runs it, beside an audio thread that
// processes: whatever the knobs do, the audio thread allocates, frees and locks nothing.
#include <atomic>
#include <cmath>
#include <thread>

#include "tests/common/real_time.h"
#include "tests/gui/panel_fixture.h"

namespace {

// An output event list that takes every event and keeps only their count: the host's side of
// the audio thread must not allocate either, or the count would blame the plug-in.
struct CountingSink {
    std::atomic<long> events{0};
    clap_output_events_t list{this, [](const clap_output_events_t* l, const clap_event_header_t*) {
                                  static_cast<CountingSink*>(l->ctx)->events.fetch_add(1);
                                  return true;
                              }};
};

using AudioThread = guitest::Panel;

TEST_F(AudioThread, DraggingEveryKnobLeavesTheAudioThreadRealTime) {
    if (!korvel::test::lockCountingWorks()) GTEST_SKIP() << "lock counting is not available in this build";
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    CountingSink sink;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    korvel::test::ThreadCounts audio;
    std::thread audioThread([&] {
        host::MainPorts b(2, 2, 64, false, false);
        for (uint32_t i = 0; i < 64; ++i) b.in.set(0, i, 0.1 * std::sin(i * 0.3));
        while (!stop.load()) {
            audio.add(
                korvel::test::counted([&] { host::processBlock(plugin, 64, &b.in, &b.out, nullptr, &sink.list); }));
            blocks.fetch_add(1);
        }
    });
    const double before = value(korvelgui::KNOB_PARAMS[0]);
    for (int k = 0; k < korvelgui::KNOB_COUNT; ++k) {
        pressKnob(k);
        for (int step = 1; step <= 12; ++step) {
            moveBy(k, step % 4 < 2 ? 15.0 * step : -15.0 * step);
            tick();
        }
        releaseAt(k);
        tick();
        const long target = blocks.load() + 4;
        while (blocks.load() < target) std::this_thread::yield();
    }
    stop.store(true);
    audioThread.join();
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);

    EXPECT_REAL_TIME(audio, "the audio thread");
    EXPECT_GT(audio.calls, 50);
    EXPECT_GT(sink.events.load(), 3 * korvelgui::KNOB_COUNT) << "the drags reached the host";
    EXPECT_NE(value(korvelgui::KNOB_PARAMS[0]), before);
}

}  // namespace
