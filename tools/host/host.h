// A small CLAP host: loads a .clap with dlopen and drives it through its function
// tables exactly as a DAW does. Shared by the tests, the demo and the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/clap/clap.h"

namespace host {

// The loaded shared object, its entry and its plug-in factory.
class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Empty on success, otherwise what went wrong.
    std::string open(const std::string& path);

    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

private:
    void* handle_ = nullptr;
    bool inited_ = false;
};

// The host object handed to the plug-in, offering "clap.params" and "clap.timer-support".
struct Host {
    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    clap_host_t clap{};
    clap_host_params_t params{};
    clap_host_timer_support_t timers{};
    bool offerParams = true;
    bool offerTimers = true;

    int flushRequests = 0;
    std::vector<uint32_t> rescans;  // flags of every rescan call
    std::vector<clap_id> timerIds;  // registered and not yet unregistered
    clap_id nextTimer = 1;
};

// Events for the plug-in: each stored whole, handed out by index.
struct InputEvents {
    InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    void paramValue(clap_id id, double value, uint32_t time = 0, uint16_t space = CLAP_CORE_EVENT_SPACE_ID);
    void raw(const void* event, uint32_t size);
    void clear() { events.clear(); }

    std::vector<std::vector<unsigned char>> events;
    clap_input_events_t list{};
};

// Events from the plug-in, copied as pushed.
struct OutputEvents {
    OutputEvents();
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    struct Event {
        uint16_t type;
        uint32_t size;
        uint32_t time;
        clap_id param;
        double value;  // param value events only
    };
    std::vector<Event> events;
    bool refuse = false;  // answer every try_push with false
    clap_output_events_t list{};
};

// A state stream reading a text in pieces of at most `chunk` bytes; `failAt` >= 0 makes
// the read that would start at that offset return -1.
struct IStream {
    explicit IStream(std::string text, uint64_t chunk = UINT64_MAX);
    IStream(const IStream&) = delete;
    IStream& operator=(const IStream&) = delete;

    std::string data;
    uint64_t pos = 0;
    uint64_t chunk;
    int64_t failAt = -1;
    clap_istream_t stream{};
};

// A state stream collecting what is written, at most `chunk` bytes per call; after
// `failAfter` successful writes (when >= 0) every write returns -1.
struct OStream {
    explicit OStream(uint64_t chunk = UINT64_MAX);
    OStream(const OStream&) = delete;
    OStream& operator=(const OStream&) = delete;

    std::string data;
    uint64_t chunk;
    int64_t failAfter = -1;
    int64_t writes = 0;
    clap_ostream_t stream{};
};

// One audio port's buffers, 32- or 64-bit.
struct AudioPort {
    AudioPort(uint32_t channels, uint32_t frames, bool is64);
    AudioPort(const AudioPort&) = delete;
    AudioPort& operator=(const AudioPort&) = delete;

    std::vector<std::vector<float>> ch32;
    std::vector<std::vector<double>> ch64;
    std::vector<float*> ptr32;
    std::vector<double*> ptr64;
    clap_audio_buffer_t buffer{};

    double sample(uint32_t channel, uint32_t frame) const;
    void set(uint32_t channel, uint32_t frame, double v);
    void fill(double v);
};

// One plug-in instance and the extensions it offers.
class Instance {
public:
    Instance(const Library& lib, Host& host, const char* pluginId = nullptr);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return plugin != nullptr; }
    template <class T>
    const T* ext(const char* id) const {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }

    // One process call over the given ports (either may be null) and event lists.
    clap_process_status process(uint32_t frames, AudioPort* in, AudioPort* out, const InputEvents* ev = nullptr,
                                OutputEvents* outEv = nullptr);

    double value(clap_id id) const;
    std::string text(clap_id id, double value) const;
    std::string save() const;  // empty when save fails
    bool load(const std::string& text) const;

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    int64_t steadyTime = 0;
};

}  // namespace host
