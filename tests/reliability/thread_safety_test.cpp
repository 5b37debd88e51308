// One instance shared by two threads as a host shares it: an audio thread that processes
// and flushes, and a main thread that saves and loads the state, turns the editor's knobs
// (setParam, gesture), queries parameters, ports, latency and tail, and deactivates and
// reactivates between processing runs. Run under ThreadSanitizer this shows no data race;
// in every build it shows that no update is lost and that the editor's events reach the
// host complete and in order.
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "plugin/events.h"
#include "plugin/params_ext.h"
#include "plugin/ports.h"
#include "instance/setting_map.h"
#include "plugin/state.h"
#include "tests/reliability/fixture.h"

namespace {

struct Ev {
    uint16_t type;
    int32_t param;
    double value;
    bool operator==(const Ev& o) const { return type == o.type && param == o.param && value == o.value; }
};

// Output events as the host keeps them, in arrival order.
struct Collector {
    clap_output_events_t list{this, [](const clap_output_events_t* l, const clap_event_header_t* h) {
                                  auto* self = static_cast<Collector*>(l->ctx);
                                  if (h->type == CLAP_EVENT_PARAM_VALUE) {
                                      const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
                                      self->events.push_back({h->type, static_cast<int32_t>(v->param_id), v->value});
                                  } else {
                                      const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(h);
                                      self->events.push_back({h->type, static_cast<int32_t>(g->param_id), 0});
                                  }
                                  return true;
                              }};
    std::vector<Ev> events;
};

// What the editor's calls must produce, kept the way the plug-in keeps its open gesture.
struct Expected {
    std::vector<Ev> events;
    std::array<double, PARAM_COUNT> value{};
    int32_t open = -1;

    void set(int32_t i, double v) {
        if (v == value[i]) return;
        value[i] = v;
        if (i != open) events.push_back({CLAP_EVENT_PARAM_GESTURE_BEGIN, i, 0});
        events.push_back({CLAP_EVENT_PARAM_VALUE, i, v});
        if (i != open) events.push_back({CLAP_EVENT_PARAM_GESTURE_END, i, 0});
    }
    void gesture(int32_t i, bool begin) {
        if (begin) {
            if (open >= 0) events.push_back({CLAP_EVENT_PARAM_GESTURE_END, open, 0});
            open = i;
            events.push_back({CLAP_EVENT_PARAM_GESTURE_BEGIN, i, 0});
            events.push_back({CLAP_EVENT_PARAM_VALUE, i, value[i]});
        } else if (i == open) {
            open = -1;
            events.push_back({CLAP_EVENT_PARAM_GESTURE_END, i, 0});
        }
    }
};

// The audio thread: blocks of random size, a host event now and then, flushes and
// resets between blocks; it stops between runs when the main thread asks for it.
class AudioThread {
public:
    AudioThread(const clap_plugin_t* p, Collector& out) : p_(p), out_(out), thread_([this] { run(); }) {}
    ~AudioThread() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    // Returns once the audio thread is between blocks and waiting.
    void pause() {
        std::unique_lock<std::mutex> lock(m_);
        pauseReq_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return paused_; });
    }
    void resume() {
        {
            std::lock_guard<std::mutex> lock(m_);
            pauseReq_ = false;
        }
        cv_.notify_all();
    }
    // Relaxed, so that waiting for progress orders nothing else between the threads.
    long blocks() const { return blocks_.load(std::memory_order_relaxed); }

private:
    void run() {
        std::mt19937 rng(5);
        host::MainPorts b(2, 2, 256, false, false);
        host::InputEvents ev;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                if (pauseReq_) {
                    paused_ = true;
                    cv_.notify_all();
                    cv_.wait(lock, [this] { return !pauseReq_ || stop_; });
                    paused_ = false;
                }
                if (stop_) return;
            }
            const uint32_t n = std::uniform_int_distribution<uint32_t>(1, 256)(rng);
            for (uint32_t i = 0; i < n; ++i) b.in.set(0, i, 0.2 * std::sin(0.05 * i));
            ev.clear();
            if (rng() % 4 == 0) ev.paramValue(P_WOBBLE, rel::randomValue(rng, P_WOBBLE));
            if (rng() % 8 == 0) {
                par_flush(p_, &ev.list, &out_.list);
            } else {
                host::processBlock(p_, n, &b.in, &b.out, &ev.list, &out_.list);
            }
            if (rng() % 32 == 0) p_->reset(p_);
            blocks_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    const clap_plugin_t* p_;
    Collector& out_;
    std::mutex m_;
    std::condition_variable cv_;
    bool pauseReq_ = false, paused_ = false, stop_ = false;
    std::atomic<long> blocks_{0};
    std::thread thread_;
};

// Parameters only the main thread's editor writes: two that rebuild the circuits, two
// that do not, and a stepped one.
constexpr int32_t EDITOR_PARAMS[] = {P_INPUT, P_BASS, P_OUTPUT, P_HEAD1 + 1, P_MODE};

TEST(ThreadSafety, AudioAndMainThreadShareAnInstanceWithoutRaceOrLostUpdate) {
    host::Host host;
    host::Instance inst{&FACTORY, host};
    const clap_plugin_t* p = inst.plugin;
    Plugin& pl = self(p);
    Expected want;
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) want.value[i] = pl.params[i].load();
    Collector got;
    ASSERT_TRUE(p->activate(p, 48000, 1, 256));
    p->start_processing(p);

    std::mt19937 rng(3);
    {
        AudioThread audio(p, got);
        for (int k = 0; k < 600; ++k) {
            const int32_t i = EDITOR_PARAMS[rng() % std::size(EDITOR_PARAMS)];
            switch (k % 6) {
                case 0: {  // a click: one framed value
                    const double v = clampParam(i, rel::randomValue(rng, i));
                    setParam(pl, i, v);
                    want.set(i, v);
                    break;
                }
                case 1: {  // a drag, sometimes cut short by a drag on another control
                    gesture(pl, i, true);
                    want.gesture(i, true);
                    for (int s = 0; s < 3; ++s) {
                        const double v = clampParam(i, rel::randomValue(rng, i));
                        setParam(pl, i, v);
                        want.set(i, v);
                    }
                    const int32_t j = EDITOR_PARAMS[rng() % std::size(EDITOR_PARAMS)];
                    if (rng() % 2) {
                        gesture(pl, j, true);
                        want.gesture(j, true);
                    }
                    gesture(pl, j, false);
                    want.gesture(j, false);
                    gesture(pl, i, false);
                    want.gesture(i, false);
                    break;
                }
                case 2: {  // the host saves the project and loads it back
                    host::OStream os;
                    ASSERT_TRUE(st_save(p, &os.stream));
                    host::IStream is(os.data, 7);
                    ASSERT_TRUE(st_load(p, &is.stream));
                    break;
                }
                case 3: {  // the host's generic editor and its port and latency displays
                    double v;
                    char text[64];
                    clap_param_info_t info;
                    for (uint32_t id = 0; id < PARAM_COUNT; ++id) {
                        par_value(p, id, &v);
                        par_info(p, id, &info);
                        par_v2t(p, id, v, text, sizeof text);
                        par_t2v(p, id, text, &v);
                    }
                    g_latency(p);
                    g_tail(p);
                    clap_audio_port_info_t port;
                    ap_get(p, 0, true, &port);
                    const clap_audio_port_configuration_request_t req{true, 0, 1 + static_cast<uint32_t>(rng() & 1),
                                                                      nullptr, nullptr};
                    cap_apply(p, &req, 1);
                    break;
                }
                default: break;
            }
            if (k % 100 == 99) {  // the host changes the rate between processing runs
                audio.pause();
                p->stop_processing(p);
                p->deactivate(p);
                par_flush(p, nullptr, &got.list);  // inactive: flush comes from the main thread
                ASSERT_TRUE(p->activate(p, k % 200 == 99 ? 44100 : 48000, 1, 256));
                p->start_processing(p);
                audio.resume();
            }
            // Each step of the main thread overlaps at least one block of the audio thread.
            for (const long seen = audio.blocks(); audio.blocks() == seen;) std::this_thread::yield();
        }
        audio.pause();
        EXPECT_GE(audio.blocks(), 600);
        p->stop_processing(p);
        p->deactivate(p);
        audio.resume();
    }
    par_flush(p, nullptr, &got.list);

    // The last value stored wins, and every editor event arrived once, in order.
    for (int32_t i : EDITOR_PARAMS) EXPECT_EQ(pl.params[i].load(), want.value[i]) << PARAM_TABLE[i].name;
    ASSERT_EQ(got.events.size(), want.events.size());
    for (size_t e = 0; e < want.events.size(); ++e)
        ASSERT_TRUE(got.events[e] == want.events[e])
            << "event " << e << ": type " << got.events[e].type << " param " << got.events[e].param << " value "
            << got.events[e].value << ", expected type " << want.events[e].type << " param " << want.events[e].param
            << " value " << want.events[e].value;

    // Nothing the main thread stored is lost to the engine: after the glides, the engine
    // holds exactly what the store says.
    ASSERT_TRUE(p->activate(p, 48000, 1, 256));
    p->start_processing(p);
    setParam(pl, P_OUTPUT, pl.params[P_OUTPUT].load() == 1 ? 2 : 1);
    host::MainPorts b(2, 2, 256, false, false);
    for (int n = 0; n < 120; ++n) host::processBlock(p, 256, &b.in, &b.out);
    const korvel::Setting target = settingFromParams(pl.params);
    EXPECT_EQ(pl.cur.input, target.input);
    EXPECT_EQ(pl.cur.bass, target.bass);
    EXPECT_EQ(pl.cur.mode, target.mode);
    EXPECT_EQ(pl.outGain.value(), std::pow(10.0, pl.params[P_OUTPUT].load() / 20));
    EXPECT_EQ(pl.core->level, pl.params[P_LEVEL].load() / 1000);
    EXPECT_EQ(pl.core->drum.headTarget[1], headUnits(pl.params[P_HEAD1 + 1].load()));
}

}  // namespace
