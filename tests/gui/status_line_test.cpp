// The status line and the timer tick: texts, refresh cadence, the magic eye's level, and
// ticks that find the editor busy or fail.
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "gui/status_line.h"
#include "tests/gui/panel_fixture.h"

namespace {

using guitest::Panel;
using korvelgui::statusCandidate;
using korvelgui::statusKeyOf;

// Checks the status line's text, how often a timer tick rewrites it, and what the magic eye shows.
// The first two tests call statusCandidate() and statusKeyOf() directly and need no window. The
// Timer tests put load, rate, idle state and block times into the plug-in, run ticks, and read the
// line from the editor's status and the eye from the Gui. The last two hold the editor's lock from
// another thread and make a tick throw. validUtf8() walks a string by its lead bytes to show that
// a cut line still has whole characters.
bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A continuation byte, 0x80 to 0xBF, cannot start a character and gives 0, which ends the
        // walk as invalid. The check below also stops before a character that would run past the
        // end.
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The load is a fraction of one core, so 0.123 reads 12.3 %. The key is the line from the first
// middle dot on and leaves the load out: two lines with the same key differ at most in that
// figure. A line without a dot has an empty key.
TEST(StatusLine, ReadsLoadRateIdleStateAndSilencedBlocks) {
    struct Case {
        double load, rate;
        bool idle;
        uint64_t silenced;
        const char* line;
        const char* key;
    };
    for (const Case& c : {
             Case{0.123, 48000, false, 0, "CPU 12.3 % of one core \u00b7 48000 Hz", " \u00b7 48000 Hz"},
             Case{0.123, 48000, true, 0, "CPU 12.3 % of one core \u00b7 48000 Hz \u00b7 idle (silent input)",
                  " \u00b7 48000 Hz \u00b7 idle (silent input)"},
             Case{0, 44100, false, 0, "CPU 0.0 % of one core \u00b7 44100 Hz", " \u00b7 44100 Hz"},
             Case{2.5, 192000, false, 0, "CPU 250.0 % of one core \u00b7 192000 Hz", " \u00b7 192000 Hz"},
             Case{0.05, 48000, false, 1,
                  "CPU 5.0 % of one core \u00b7 48000 Hz \u00b7 1 block silenced (processing failed)",
                  " \u00b7 48000 Hz \u00b7 1 block silenced (processing failed)"},
             Case{0.05, 48000, true, 12,
                  "CPU 5.0 % of one core \u00b7 48000 Hz \u00b7 idle (silent input) \u00b7 12 blocks silenced "
                  "(processing failed)",
                  " \u00b7 48000 Hz \u00b7 idle (silent input) \u00b7 12 blocks silenced (processing failed)"},
         }) {
        const std::string line = statusCandidate({c.load, c.rate, c.idle, c.silenced});
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(statusKeyOf(line), c.key);
    }
    EXPECT_EQ(statusKeyOf("CPU 1.0 % of one core"), "");
}

TEST(StatusLine, IsCutAt159BytesBetweenCharacters) {
    // A 128-digit rate puts the cut right after the first byte of the second middle dot.
    const std::string line = statusCandidate({0.1, 5e127, true});
    // Up to the second dot's first byte the line has 22 + 4 + 128 + 3 + 1 + 1 = 159 bytes: the
    // load text, the first dot with its blanks, the digits, the unit, a blank and half a dot. The
    // half is dropped, which leaves 158 bytes ending in the blank.
    EXPECT_EQ(line.size(), 158u);
    EXPECT_TRUE(validUtf8(line));
    EXPECT_EQ(line.back(), ' ');
    for (double rate : {1e126, 1e128, 1e140, 1e300}) {
        const std::string l = statusCandidate({0.1, rate, true, UINT64_MAX});
        EXPECT_LE(l.size(), 159u) << rate;
        EXPECT_GE(l.size(), 157u) << rate;
        EXPECT_TRUE(validUtf8(l)) << rate;
    }
}

using Timer = Panel;

TEST_F(Timer, LoadChangesShowEveryFifteenthTickRateAndIdleAtOnce) {
    EXPECT_EQ(editor().status.line, "CPU 0.0 % of one core \u00b7 48000 Hz") << "the first tick writes the line";
    processing();
    std::vector<int> rewrites;
    for (int n = 1; n <= 31; ++n) {
        pl().cpuLoad.store(0.001 * n);
        const std::string before = editor().status.line;
        tick();
        if (editor().status.line != before) rewrites.push_back(n);
    }
    EXPECT_EQ(rewrites, (std::vector<int>{15, 30}));
    // Tick 30 saw a load of 0.030; the 0.031 of tick 31 is not shown yet.
    EXPECT_EQ(editor().status.line, "CPU 3.0 % of one core \u00b7 48000 Hz");

    // A change of idle state or rate changes the key and rewrites the line at once, and the load
    // of that moment comes along: 0.5 reads 50.0 % without waiting for a fifteenth tick.
    pl().cpuLoad.store(0.5);
    pl().idle.store(true);
    tick();
    EXPECT_EQ(editor().status.line, "CPU 50.0 % of one core \u00b7 48000 Hz \u00b7 idle (silent input)");
    pl().cpuLoad.store(0.25);
    pl().idle.store(false);
    tick();
    EXPECT_EQ(editor().status.line, "CPU 25.0 % of one core \u00b7 48000 Hz");
    pl().cpuLoad.store(0.125);
    pl().sampleRate = 96000;
    tick();
    EXPECT_EQ(editor().status.line, "CPU 12.5 % of one core \u00b7 96000 Hz");
    pl().cpuLoad.store(0.75);
    tick();
    EXPECT_EQ(editor().status.line, "CPU 12.5 % of one core \u00b7 96000 Hz") << "the load waits its turn";
}

TEST_F(Timer, StatusLineOutlivesTheEditorAndTicksWithoutOneDoNothing) {
    EXT_GUI.destroy(plugin);
    const std::string line = editor().status.line;
    // The status belongs to the editor record and not to the Gui, so it stays readable after
    // destroy.
    const int32_t ticks = editor().status.ticks;
    pl().sampleRate = 44100;
    EXT_TIMER.on_timer(plugin, 0);
    EXPECT_EQ(editor().status.line, line);
    EXPECT_EQ(editor().status.ticks, ticks);
    ASSERT_TRUE(EXT_GUI.create(plugin, "x11", false));
    EXPECT_EQ(gui()->statusText(), line);
    EXT_TIMER.on_timer(plugin, 0);
    EXPECT_EQ(editor().status.line, "CPU 0.0 % of one core \u00b7 44100 Hz");
}

TEST_F(Timer, MagicEyeShowsTheLevelOnlyWhileTheEngineRuns) {
    struct Case {
        bool active, idle;
        int64_t sinceLastBlockMs;
        double level, shown;
    };
    // The eye shows the level while the engine is active, not idle and had a block lately: an age
    // of 900 ms still counts, 1100 ms does not. A level above 1 passes through unclamped.
    for (const Case& c : {Case{false, false, 0, 0.7, 0}, Case{true, false, 0, 0.7, 0.7}, Case{true, true, 0, 0.7, 0},
                          Case{false, true, 0, 2.5, 0}, Case{true, false, 0, 2.5, 2.5},
                          Case{true, false, 900, 0.7, 0.7}, Case{true, false, 1100, 0.7, 0}}) {
        pl().active.store(c.active);
        pl().idle.store(c.idle);
        pl().lastBlockNs.store(monotonicNs() - c.sinceLastBlockMs * 1000000);
        pl().eyeLevel.store(c.level);
        tick();
        EXPECT_EQ(gui()->eyeShown, c.shown) << c.active << c.idle << c.sinceLastBlockMs;
    }
    pl().active.store(false);
}

// A block the audio thread had to silence shows in the line at once, and stays there.
TEST_F(Timer, SilencedBlocksShowAtOnce) {
    processing();
    pl().silencedBlocks.store(3);
    tick();
    EXPECT_EQ(editor().status.line,
              "CPU 0.0 % of one core \u00b7 48000 Hz \u00b7 3 blocks silenced (processing failed)");
    // More than fifteen ticks, so that the regular rewrite of the load figure is covered too.
    for (int t = 0; t < 20; ++t) tick();
    EXPECT_NE(editor().status.line.find("3 blocks silenced"), std::string::npos);
    pl().active.store(false);
}

// What the editor shows of an engine that is gone or no longer called: no load, a closed eye.
TEST_F(Timer, LoadAndEyeFallToZeroWhenProcessingStopsOrAnActivationFails) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 256));
    plugin->start_processing(plugin);
    host::AudioPort in(2, 256, false), out(2, 256, false);
    auto play = [&] {
        for (int b = 0; b < 40; ++b) {
            // b * 256 + i numbers the samples across blocks, so the sine runs on without a jump at
            // a block's edge.
            for (uint32_t i = 0; i < 256; ++i) in.set(0, i, 0.3 * std::sin(0.05 * (b * 256 + i)));
            host::processBlock(plugin, 256, &in, &out);
        }
    };
    auto ticks = [&] {
        for (int t = 0; t < 15; ++t) tick();  // the load figure is rewritten every 15th tick
        return editor().status.line;
    };
    play();
    ASSERT_GT(pl().cpuLoad.load(), 0.001);
    EXPECT_NE(ticks(), "CPU 0.0 % of one core \u00b7 48000 Hz") << "while blocks come";
    EXPECT_GT(gui()->eyeShown, 0.0);
    EXPECT_EQ(gui()->levelLine().find("RECORD LEVEL below"), std::string::npos) << gui()->levelLine();
    // A stopped transport: the host calls process no more.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(ticks(), "CPU 0.0 % of one core \u00b7 48000 Hz") << "a second after the last block";
    EXPECT_EQ(gui()->eyeShown, 0.0) << "the eye rests with the load figure";
    EXPECT_EQ(gui()->levelLine().rfind("RECORD LEVEL below \u221299 dB", 0), 0u) << gui()->levelLine();
    play();
    EXPECT_NE(ticks(), "CPU 0.0 % of one core \u00b7 48000 Hz") << "blocks again";
    // Activating again at a rate that cannot work leaves the instance inactive.
    EXPECT_FALSE(plugin->activate(plugin, 0, 1, 256));
    EXPECT_FALSE(pl().active.load());
    tick();
    EXPECT_EQ(editor().status.line, "CPU 0.0 % of one core \u00b7 0 Hz");
    EXPECT_EQ(gui()->eyeShown, 0.0);
}

TEST_F(Timer, ABusyEditorLockSkipsTheTick) {
    std::atomic<int> stage{0};
    // The mutex is recursive and would let this thread in again, so a second thread has to hold
    // it. stage becomes 1 once the lock is held and 2 when it may be released.
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(editor().mutex);
        stage = 1;
        while (stage != 2) std::this_thread::yield();
    });
    while (stage != 1) std::this_thread::yield();
    const int32_t ticks = editor().status.ticks;
    pl().idle.store(true);
    processing();
    pl().eyeLevel.store(0.3);
    click(korvelgui::HEAD_COLUMN_X[0], 100);
    tick();
    // A skipped tick is not counted and reads neither the engine's state nor the X queue; the next
    // one catches up on both.
    EXPECT_EQ(editor().status.ticks, ticks);
    EXPECT_EQ(editor().status.line.find("idle"), std::string::npos);
    EXPECT_EQ(value(10), 0.0) << "the click waits in the X queue";
    stage = 2;
    holder.join();
    pl().idle.store(false);
    tick();
    EXPECT_EQ(value(10), 1.0);
    EXPECT_EQ(gui()->eyeShown, 0.3);
    EXPECT_EQ(flushed(), "B10 V10=1 E10");
    pl().active.store(false);
}

TEST_F(Timer, AThrowingTickIsDroppedAndReleasesTheLock) {
    gui()->statusText = []() -> std::string { throw std::runtime_error("no memory"); };
    EXPECT_NO_THROW(tick());
    bool free = false;
    // try_lock on the ticking thread would succeed even with the lock still held, as the mutex is
    // recursive. Another thread gives the true answer.
    std::thread other([&] {
        free = editor().mutex.try_lock();
        if (free) editor().mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(free);
}

}  // namespace
