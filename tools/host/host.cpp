/*
 * Plays the host side of CLAP: it loads a plug-in library, creates an instance and hands it
 * events, streams and audio buffers that record or limit what passes through. The callbacks are
 * captureless lambdas that find their C++ object again through host_data or ctx, so those objects
 * must keep their address while a plug-in can call them. A Library has to be opened before an
 * Instance is built from its factory, and has to outlive it.
 */
#include "tools/host/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace host {

// deinit runs only after a successful init, and before dlclose can unmap its code.
Library::~Library() {
    if (inited_ && entry) entry->deinit();
    if (handle_) dlclose(handle_);
}

// An empty string means success. A failure after dlopen leaves the handle set, and the destructor
// closes it.
std::string Library::open(const std::string& path) {
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifdef KORVEL_HOST_KEEP_LOADED
    // Under LeakSanitizer the .clap stays loaded: a library it pulls in (pixman) allocates at
    // load and frees nothing at unload, and once unloaded nobody can tell whose blocks those are.
    flags |= RTLD_NODELETE;
#endif
    handle_ = dlopen(path.c_str(), flags);
    if (!handle_) return std::string("cannot load ") + path + ": " + dlerror();
    entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    if (!entry) return path + " has no clap_entry";
    if (!clap_version_is_compatible(entry->clap_version)) return path + " speaks an incompatible CLAP version";
    if (!entry->init(path.c_str())) return path + ": entry init failed";
    // Set before the factory lookup, so a library without a factory still gets its deinit.
    inited_ = true;
    factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory) return path + " offers no plug-in factory";
    return {};
}

namespace {

Host& hostOf(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }

// The offer flags are read at each query, so a change affects only later queries. The returned
// tables are members of the Host and live as long as it does.
const void* hostExtension(const clap_host_t* h, const char* id) {
    Host& self = hostOf(h);
    if (self.offerParams && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self.params;
    if (self.offerTimers && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &self.timers;
    if (self.offerPresetLoad && std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0) return &self.presetLoad;
    return nullptr;
}

}  // namespace

Host::Host() {
    clap.clap_version = CLAP_VERSION;
    clap.host_data = this;
    clap.name = "korvel test host";
    clap.vendor = "quimbelor";
    clap.url = "";
    clap.version = "1.0";
    clap.get_extension = hostExtension;
    clap.request_restart = [](const clap_host_t* h) { ++hostOf(h).restartRequests; };
    clap.request_process = [](const clap_host_t*) {};
    clap.request_callback = [](const clap_host_t*) {};
    params.rescan = [](const clap_host_t* h, clap_param_rescan_flags f) { hostOf(h).rescans.push_back(f); };
    params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [](const clap_host_t* h) { ++hostOf(h).flushRequests; };
    // The period is ignored; the id is recorded so that timerIds lists what is still registered.
    timers.register_timer = [](const clap_host_t* h, uint32_t, clap_id* id) {
        Host& self = hostOf(h);
        *id = self.nextTimer++;
        self.timerIds.push_back(*id);
        return true;
    };
    // Null strings become empty ones, because a std::string must not be built from a null pointer.
    presetLoad.on_error = [](const clap_host_t* h, uint32_t kind, const char* location, const char* key,
                             int32_t osError, const char* msg) {
        hostOf(h).presetErrors.push_back({kind, location ? location : "", key ? key : "", osError, msg ? msg : ""});
    };
    presetLoad.loaded = [](const clap_host_t* h, uint32_t kind, const char* location, const char* key) {
        hostOf(h).presetsLoaded.push_back({kind, location ? location : "", key ? key : "", 0, ""});
    };
    timers.unregister_timer = [](const clap_host_t* h, clap_id id) {
        auto& ids = hostOf(h).timerIds;
        auto it = std::find(ids.begin(), ids.end(), id);
        if (it == ids.end()) return false;
        ids.erase(it);
        return true;
    };
}

InputEvents::InputEvents() {
    list.ctx = this;
    list.size = [](const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const InputEvents*>(l->ctx)->events.size());
    };
    // An index past the end gives null. Adding events leaves earlier pointers valid, since moving
    // a block keeps its heap storage.
    list.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
        const auto& evs = static_cast<const InputEvents*>(l->ctx)->events;
        return i < evs.size() ? reinterpret_cast<const clap_event_header_t*>(evs[i].data()) : nullptr;
    };
}

// Events stay in call order and are not sorted, so add them by ascending time. The -1 fields are
// CLAP wildcards: the value is not tied to one note, port, channel or key.
void InputEvents::paramValue(clap_id id, double value, uint32_t time, uint16_t space) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, space, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = value;
    raw(&e, sizeof e);
}

// Copies the event into a block rounded up to a multiple of 8, plus 8 spare zero bytes: 13 bytes
// take 16 + 8 = 24.
void InputEvents::raw(const void* event, uint32_t size) {
    // Stored in 8-byte aligned blocks, as hosts keep their events.
    std::vector<unsigned char> block((size + 7) / 8 * 8 + 8);
    std::memcpy(block.data(), event, size);
    events.push_back(std::move(block));
}

OutputEvents::OutputEvents() {
    list.ctx = this;
    // Copies the fields out, since the event belongs to the plug-in and may be gone after the
    // call. Types that carry no parameter here keep CLAP_INVALID_ID and 0.
    list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* h) {
        auto* self = static_cast<OutputEvents*>(l->ctx);
        if (self->refuse) return false;
        Event e{h->type, h->size, h->time, CLAP_INVALID_ID, 0};
        if (h->type == CLAP_EVENT_PARAM_VALUE) {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
            e.param = v->param_id;
            e.value = v->value;
        } else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) {
            e.param = reinterpret_cast<const clap_event_param_gesture_t*>(h)->param_id;
        }
        self->events.push_back(e);
        return true;
    };
}

IStream::IStream(std::string text, uint64_t chunkSize) : data(std::move(text)), chunk(chunkSize) {
    stream.ctx = this;
    // Returns at most chunk bytes, so the reader has to loop: 10 bytes with chunk 4 arrive as 4,
    // 4, 2, then 0 for the end. failAt is checked where a read starts: with failAt 5 and chunk 4,
    // full reads at 0 and 4 succeed and the one at 8 fails. A negative failAt turns this off.
    stream.read = [](const clap_istream_t* s, void* buf, uint64_t size) -> int64_t {
        auto* self = static_cast<IStream*>(s->ctx);
        if (self->failAt >= 0 && self->pos >= static_cast<uint64_t>(self->failAt)) return -1;
        const uint64_t n = std::min({size, self->chunk, self->data.size() - self->pos});
        std::memcpy(buf, self->data.data() + self->pos, n);
        self->pos += n;
        return static_cast<int64_t>(n);
    };
}

OStream::OStream(uint64_t chunkSize) : chunk(chunkSize) {
    stream.ctx = this;
    // failAfter counts calls, not bytes: with 2, two writes succeed and the third returns -1. A
    // write may be short, and the plug-in then has to send the rest again.
    stream.write = [](const clap_ostream_t* s, const void* buf, uint64_t size) -> int64_t {
        auto* self = static_cast<OStream*>(s->ctx);
        if (self->failAfter >= 0 && self->writes >= self->failAfter) return -1;
        ++self->writes;
        const uint64_t n = std::min(size, self->chunk);
        self->data.append(static_cast<const char*>(buf), n);
        return static_cast<int64_t>(n);
    };
}

AudioPort::AudioPort(uint32_t channels, uint32_t frames, bool is64) : AudioPort(channels, frames, !is64, is64) {}

// Channel storage is complete before its pointers are taken, and the pointer lists before buffer
// refers to them; growing either later could leave stale addresses.
AudioPort::AudioPort(uint32_t channels, uint32_t frameCount, bool offer32, bool offer64) : frames(frameCount) {
    if (offer32) ch32.assign(channels, std::vector<float>(frames, 0.0f));
    if (offer64) ch64.assign(channels, std::vector<double>(frames, 0.0));
    for (auto& c : ch32) ptr32.push_back(c.data());
    for (auto& c : ch64) ptr64.push_back(c.data());
    buffer.data32 = offer32 ? ptr32.data() : nullptr;
    buffer.data64 = offer64 ? ptr64.data() : nullptr;
    buffer.channel_count = channels;
}

// A view of count channels starting at first. It owns no samples, so memory must outlive it and
// must have at least first + count channels.
AudioPort::AudioPort(const AudioPort& memory, uint32_t first, uint32_t count) : frames(memory.frames) {
    if (memory.buffer.data32) ptr32.assign(memory.ptr32.begin() + first, memory.ptr32.begin() + first + count);
    if (memory.buffer.data64) ptr64.assign(memory.ptr64.begin() + first, memory.ptr64.begin() + first + count);
    buffer.data32 = memory.buffer.data32 ? ptr32.data() : nullptr;
    buffer.data64 = memory.buffer.data64 ? ptr64.data() : nullptr;
    buffer.channel_count = count;
}

// With both formats offered, the 32-bit one is read, while set writes both.
double AudioPort::sample(uint32_t channel, uint32_t frame) const {
    return buffer.data32 ? buffer.data32[channel][frame] : buffer.data64[channel][frame];
}

void AudioPort::set(uint32_t channel, uint32_t frame, double v) {
    if (buffer.data32 && buffer.data32[channel]) buffer.data32[channel][frame] = static_cast<float>(v);
    if (buffer.data64 && buffer.data64[channel]) buffer.data64[channel][frame] = v;
}

void AudioPort::fill(double v) {
    for (uint32_t c = 0; c < buffer.channel_count; ++c)
        for (uint32_t i = 0; i < frames; ++i) set(c, i, v);
}

// In place, both ports start at channel 0 and share samples: 1 in and 2 out need 2 channels.
// Otherwise they need 3, and the output starts at channel 1.
MainPorts::MainPorts(uint32_t inChannels, uint32_t outChannels, uint32_t frames, bool is64, bool inPlace)
    : memory(inPlace ? std::max(inChannels, outChannels) : inChannels + outChannels, frames, is64),
      in(memory, 0, inChannels),
      out(memory, inPlace ? 0 : inChannels, outChannels) {}

// A null port is passed as a count of zero. The null transport tells the plug-in that the host has
// no timeline.
clap_process_status processBlock(const clap_plugin_t* plugin, uint32_t frames, AudioPort* in, AudioPort* out,
                                 const clap_input_events_t* inEvents, const clap_output_events_t* outEvents,
                                 int64_t steadyTime) {
    clap_process_t p{};
    p.steady_time = steadyTime;
    p.frames_count = frames;
    p.transport = nullptr;
    p.audio_inputs = in ? &in->buffer : nullptr;
    p.audio_inputs_count = in ? 1 : 0;
    p.audio_outputs = out ? &out->buffer : nullptr;
    p.audio_outputs_count = out ? 1 : 0;
    p.in_events = inEvents;
    p.out_events = outEvents;
    return plugin->process(plugin, &p);
}

Instance::Instance(const Library& lib, Host& host, const char* pluginId) : Instance(lib.factory, host, pluginId) {}

// A null pluginId picks the first descriptor, which must exist even when an id is given.
Instance::Instance(const clap_plugin_factory_t* factory, Host& host, const char* pluginId) {
    if (!factory) return;
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    if (!d) return;
    plugin = factory->create_plugin(factory, &host.clap, pluginId ? pluginId : d->id);
    if (!plugin) return;
    // CLAP wants destroy even after a failed init; clearing plugin keeps the destructor from
    // repeating it.
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        plugin = nullptr;
        return;
    }
    params = ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    state = ext<clap_plugin_state_t>(CLAP_EXT_STATE);
}

Instance::~Instance() {
    if (plugin) plugin->destroy(plugin);
}

clap_process_status Instance::process(uint32_t frames, AudioPort* in, AudioPort* out, const InputEvents* ev,
                                      OutputEvents* outEv) {
    // The block is stamped before the clock advances, so successive 256-frame blocks are 256
    // apart.
    const int64_t now = steadyTime;
    steadyTime += frames;
    return processBlock(plugin, frames, in, out, ev ? &ev->list : nullptr, outEv ? &outEv->list : nullptr, now);
}

double Instance::value(clap_id id) const {
    double v = 0;
    params->get_value(plugin, id, &v);
    return v;
}

std::string Instance::text(clap_id id, double v) const {
    char buf[256] = {};
    if (!params->value_to_text(plugin, id, v, buf, sizeof buf)) return "<error>";
    return buf;
}

// A failed save drops partial data and returns an empty string, just as a state of zero bytes
// would.
std::string Instance::save() const {
    OStream os;
    return state->save(plugin, &os.stream) ? os.data : std::string();
}

bool Instance::load(const std::string& text) const {
    IStream is(text);
    return state->load(plugin, &is.stream);
}

}  // namespace host
