// A small CLAP host: loads a .clap with dlopen, or takes a factory linked into the program,
// and drives the plug-in through its function tables exactly as a DAW does. Shared by the
// tests, the fuzz targets, the benchmarks and the tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/clap/clap.h"
#include "plugin/clap/preset_discovery.h"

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

// The host object handed to the plug-in, offering "clap.params", "clap.timer-support" and
// "clap.preset-load/2".
struct Host {
    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    clap_host_t clap{};
    clap_host_params_t params{};
    clap_host_timer_support_t timers{};
    clap_host_preset_load_t presetLoad{};
    bool offerParams = true;
    bool offerTimers = true;
    bool offerPresetLoad = true;

    // One call of the preset-load extension's loaded or on_error.
    struct PresetCall {
        uint32_t kind;
        std::string location, loadKey;  // empty for null
        int32_t osError;
        std::string message;
    };
    std::vector<PresetCall> presetsLoaded, presetErrors;

    int flushRequests = 0;
    int restartRequests = 0;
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

// One audio port's buffers as a host hands them over: channels of 32- or 64-bit samples,
// owned by the port or borrowed from another one. The fields stay open so a test can hand
// over what a careless host would: null channel pointers, both sample formats at once.
struct AudioPort {
    AudioPort(uint32_t channels, uint32_t frames, bool is64);
    // Channels of both formats, offered as the flags say.
    AudioPort(uint32_t channels, uint32_t frames, bool offer32, bool offer64);
    // `count` channels of another port's memory from channel `first` on; `memory` must
    // outlive this port.
    AudioPort(const AudioPort& memory, uint32_t first, uint32_t count);
    AudioPort(const AudioPort&) = delete;
    AudioPort& operator=(const AudioPort&) = delete;

    uint32_t frames;
    std::vector<std::vector<float>> ch32;  // empty for a borrowed port
    std::vector<std::vector<double>> ch64;
    std::vector<float*> ptr32;
    std::vector<double*> ptr64;
    clap_audio_buffer_t buffer{};

    // Through the buffer the plug-in sees, its 32-bit channels first as a plug-in reads them.
    double sample(uint32_t channel, uint32_t frame) const;
    // Into every format offered; null channels are skipped.
    void set(uint32_t channel, uint32_t frame, double v);
    void fill(double v);
};

// The main input and output port of a process call over one block of memory: side by
// side, or in place, where the output's channels are the input's.
struct MainPorts {
    MainPorts(uint32_t inChannels, uint32_t outChannels, uint32_t frames, bool is64, bool inPlace = false);

    AudioPort memory;
    AudioPort in;
    AudioPort out;
};

// One process call over the given ports (either may be null) and event lists, without a
// transport; a steady time of -1 says the host keeps no sample clock.
clap_process_status processBlock(const clap_plugin_t* plugin, uint32_t frames, AudioPort* in, AudioPort* out,
                                 const clap_input_events_t* inEvents = nullptr,
                                 const clap_output_events_t* outEvents = nullptr, int64_t steadyTime = -1);

// One plug-in instance and the extensions it offers, made and initialised by the factory
// of a loaded library or by one linked into the program (an in-process instance).
class Instance {
public:
    Instance(const Library& lib, Host& host, const char* pluginId = nullptr);
    Instance(const clap_plugin_factory_t* factory, Host& host, const char* pluginId = nullptr);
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
