// Editor changes reach the host as framed events, in order, through flush and process.
#include <cmath>
#include <map>

#include "plugin/entry.h"
#include "plugin/events.h"
#include "tests/plugin/fixture.h"

namespace {

using Ev = host::OutputEvents::Event;

struct Want {
    uint16_t type;
    clap_id param;
    double value;
};

void expectEvents(const host::OutputEvents& out, std::initializer_list<Want> want) {
    ASSERT_EQ(out.events.size(), want.size());
    size_t i = 0;
    for (const Want& w : want) {
        const Ev& e = out.events[i++];
        EXPECT_EQ(e.type, w.type) << "event " << i - 1;
        EXPECT_EQ(e.param, w.param) << "event " << i - 1;
        EXPECT_EQ(e.time, 0u);
        if (w.type == CLAP_EVENT_PARAM_VALUE) {
            EXPECT_EQ(e.size, 56u);
            EXPECT_EQ(e.value, w.value);
        } else {
            EXPECT_EQ(e.size, 20u);
        }
    }
}

constexpr uint16_t BEGIN = CLAP_EVENT_PARAM_GESTURE_BEGIN, VALUE = CLAP_EVENT_PARAM_VALUE,
                   END = CLAP_EVENT_PARAM_GESTURE_END;

// An in-process instance whose editor producers the tests call directly, as the editor will.
struct EditorQueue : ::testing::Test {
    host::Host host;
    Plugin pl{&host.clap};
    host::OutputEvents out;

    void drain() { emitEditorEvents(pl, &out.list); }
};

}  // namespace

TEST_F(EditorQueue, ChangeOutsideAGestureIsFramed) {
    pl.dirty.store(false);
    setParam(pl, 2, 7.5);
    EXPECT_EQ(pl.params[2].load(), 7.5);
    EXPECT_TRUE(pl.dirty.load());
    EXPECT_EQ(host.flushRequests, 1);
    drain();
    expectEvents(out, {{BEGIN, 2, 0}, {VALUE, 2, 7.5}, {END, 2, 0}});
}

TEST_F(EditorQueue, SetterClampsAndIgnoresNoChangeAndNonFinite) {
    setParam(pl, 2, 10);  // already 10
    setParam(pl, 2, std::nan(""));
    setParam(pl, 2, INFINITY);
    setParam(pl, -1, 1);
    setParam(pl, 25, 1);
    EXPECT_EQ(host.flushRequests, 0);
    setParam(pl, 14, 1e9);
    EXPECT_EQ(pl.params[14].load(), 2000);
    drain();
    expectEvents(out, {{BEGIN, 14, 0}, {VALUE, 14, 2000}, {END, 14, 0}});
}

TEST_F(EditorQueue, GestureRules) {
    gesture(pl, 20, true);
    setParam(pl, 20, 100);
    setParam(pl, 20, 110);
    setParam(pl, 3, 1);      // another parameter is framed on its own
    gesture(pl, 21, true);   // ends 20 first
    gesture(pl, 21, true);   // ends and begins 21 again
    gesture(pl, 20, false);  // not the open one: nothing
    gesture(pl, 21, false);
    gesture(pl, 21, false);  // already closed: nothing
    gesture(pl, 30, true);   // out of range: nothing
    drain();
    expectEvents(out, {{BEGIN, 20, 0},
                       {VALUE, 20, PARAM_TABLE[20].def},
                       {VALUE, 20, 100},
                       {VALUE, 20, 110},
                       {BEGIN, 3, 0},
                       {VALUE, 3, 1},
                       {END, 3, 0},
                       {END, 20, 0},
                       {BEGIN, 21, 0},
                       {VALUE, 21, PARAM_TABLE[21].def},
                       {END, 21, 0},
                       {BEGIN, 21, 0},
                       {VALUE, 21, PARAM_TABLE[21].def},
                       {END, 21, 0}});
    EXPECT_EQ(pl.editorEvents.openGesture(), -1);
    EXPECT_EQ(host.flushRequests, 7);
}

TEST_F(EditorQueue, NullOutputListDropsTheQueue) {
    setParam(pl, 0, 1);
    emitEditorEvents(pl, nullptr);
    EXPECT_EQ(pl.editorEvents.queued(), 0u);
    drain();
    EXPECT_TRUE(out.events.empty());
}

TEST_F(EditorQueue, RefusedEventsAreDropped) {
    setParam(pl, 0, 1);
    out.refuse = true;
    drain();
    out.refuse = false;
    drain();
    EXPECT_TRUE(out.events.empty());
}

TEST_F(EditorQueue, NoFlushRequestWithoutTheHostParamsExtension) {
    host.offerParams = false;
    setParam(pl, 0, 1);
    gesture(pl, 0, true);
    EXPECT_EQ(host.flushRequests, 0);
    Plugin bare(nullptr);
    setParam(bare, 0, 1);  // no host at all
    EXPECT_EQ(bare.editorEvents.queued(), 3u);
}

// Before activation a process call still takes the host's values and hands over what the
// editor queued, on an in-process instance whose editor queue the test fills.
TEST(InactiveInstance, StillExchangesEventsInProcess) {
    host::Host host;
    host::Instance inst(&FACTORY, host);
    ASSERT_TRUE(inst.ok());
    Plugin& pl = self(inst.plugin);
    gesture(pl, P_OUTPUT, true);
    setParam(pl, P_OUTPUT, -6);
    setParam(pl, P_BASS, 7);
    host::AudioPort in(2, 64, false), out(2, 64, false);
    out.fill(0.5);
    host::InputEvents ev;
    ev.paramValue(0, 9);
    host::OutputEvents oe;
    EXPECT_EQ(inst.process(64, &in, &out, &ev, &oe), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(inst.value(0), 9);
    expectEvents(oe, {{BEGIN, P_OUTPUT, 0},
                      {VALUE, P_OUTPUT, 0},
                      {VALUE, P_OUTPUT, -6},
                      {BEGIN, P_BASS, 0},
                      {VALUE, P_BASS, 7},
                      {END, P_BASS, 0}});
    EXPECT_EQ(pl.editorEvents.queued(), 0u);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(out.sample(c, i), 0.0);
}

// A host that neither processes nor flushes while the editor keeps going fills the queue. What
// does not fit is never a half gesture: every begin that reaches the host has its end, and the
// last value of every parameter the editor touched arrives, whatever was dropped before it.
TEST_F(EditorQueue, FullQueueKeepsGesturesPairedAndTheLastValues) {
    const auto lastValues = [](const host::OutputEvents& o) {
        std::map<clap_id, double> last;
        std::map<clap_id, int> open;
        for (const Ev& e : o.events) {
            if (e.type == BEGIN) {
                EXPECT_EQ(open[e.param]++, 0) << "a begin inside an open gesture of " << e.param;
            }
            if (e.type == END) {
                EXPECT_EQ(--open[e.param], 0) << "an end without its begin for " << e.param;
            }
            if (e.type == VALUE) last[e.param] = e.value;
        }
        for (const auto& [param, n] : open) EXPECT_EQ(n, 0) << "gesture of " << param << " left open";
        return last;
    };
    for (int round = 0; round < 3; ++round) {
        // Gestures and framed values far past the ring's size, ending inside an open gesture.
        for (int k = 0; k < 3 * int(EditorEventQueue::CAPACITY); ++k) {
            const int32_t id = k % 7;
            if (k % 5 == 0) gesture(pl, id, true);
            setParam(pl, id, PARAM_TABLE[id].min + (k % 9) * (PARAM_TABLE[id].max - PARAM_TABLE[id].min) / 9);
            setParam(pl, P_WOBBLE, k % 10);
            if (k % 5 == 3) gesture(pl, id, false);
        }
        EXPECT_LE(pl.editorEvents.queued(), EditorEventQueue::CAPACITY);
        gesture(pl, pl.editorEvents.openGesture(), false);
        out.events.clear();
        drain();
        const std::map<clap_id, double> last = lastValues(out);
        for (const clap_id id : {0u, 1u, 2u, 3u, 4u, 5u, 6u, uint32_t(P_WOBBLE)}) {
            ASSERT_EQ(last.count(id), 1u) << id;
            EXPECT_EQ(last.at(id), pl.params[id].load()) << id;
        }
        EXPECT_EQ(pl.editorEvents.queued(), 0u);
    }
}
