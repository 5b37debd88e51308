// The CLAP 1.2.2 binary interface as this plug-in speaks it (x86-64 Linux, LP64).
// Written from the measured member offsets; every structure is checked below,
// because a wrong offset is a crash inside a real host.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using clap_id = uint32_t;
using clap_process_status = int32_t;
using clap_param_info_flags = uint32_t;
using clap_param_rescan_flags = uint32_t;
using clap_param_clear_flags = uint32_t;
using clap_xwnd = unsigned long;
using clap_beattime = int64_t;
using clap_sectime = int64_t;

// These numbers describe the layouts checked at the end of the header, so raising one without
// measuring the offsets again would announce an interface the structures may not match.
inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 2;
// Both sizes are array lengths inside structures shared with the host and include the terminating
// null. A parameter name can thus hold at most 255 bytes of text, and changing either constant
// moves the fields behind the arrays.
inline constexpr int CLAP_NAME_SIZE = 256;
inline constexpr int CLAP_PATH_SIZE = 1024;
// The value has all 32 bits set, which leaves 0 free as an ordinary id. Code that looks for "no
// id" must compare with this constant and not test for zero.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// An event type has meaning only within its space: type 5 is a parameter value here but may be
// something else in another space. Compare space_id first, then type.
inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
// The underlying type matches the 16-bit type field of the event header. The type decides which
// structure the header pointer may be cast to: 0 to 3 share clap_event_note_t, while 7 and 8 share
// clap_event_param_gesture_t.
enum : uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};
// These are bits for the flags field of the event header and may be combined, so test them with a
// mask: a live event that should not be recorded carries 1 | 2 = 3.
inline constexpr uint32_t CLAP_EVENT_IS_LIVE = 1;
inline constexpr uint32_t CLAP_EVENT_DONT_RECORD = 2;

// These are distinct results, not bits. Error is 0, so a status left zero-initialised reports a
// failure and not "continue".
enum : clap_process_status {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// The bits are combined with OR: a stepped, automatable enum is 1 + 32 + 65536 = 65569. The list
// jumps from bit 10 to bit 15, so the shifts must stay explicit; counting on from the previous
// entry would give wrong values.
enum : clap_param_info_flags {
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};
// RESCAN_ALL is a bit of its own and not the union of the others, which would be 1 | 2 | 4 = 7.
// Setting the three smaller flags therefore does not request it.
enum : clap_param_rescan_flags {
    CLAP_PARAM_RESCAN_VALUES = 1,
    CLAP_PARAM_RESCAN_TEXT = 2,
    CLAP_PARAM_RESCAN_INFO = 4,
    CLAP_PARAM_RESCAN_ALL = 8,
};
// Here the "all" flag is the lowest bit, unlike in the rescan flags where it is the highest, so
// the two sets cannot be exchanged although both travel as uint32_t.
enum : clap_param_clear_flags {
    CLAP_PARAM_CLEAR_ALL = 1,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 2,
    CLAP_PARAM_CLEAR_MODULATIONS = 4,
};
using clap_plugin_render_mode = int32_t;
// A render mode is one plain number, to be compared for equality and not tested as a bit; real
// time is 0, so a mask test could not detect it.
enum : clap_plugin_render_mode {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
// These bits go into the flags field of clap_audio_port_info_t. A main port that also accepts
// double samples reports 1 | 2 = 3.
enum : uint32_t {
    CLAP_AUDIO_PORT_IS_MAIN = 1,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 2,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 4,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 8,
};

// Host and plug-in are separate binaries with their own copies of these strings, so an id must be
// compared by its characters and not by its address. The spelling is part of the interface.
inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";
inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";
inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";
inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";
inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
// Two ids stand for the one table clap_plugin_configurable_audio_ports_t below. The endings belong
// to the ids, so a lookup that matches just one of them misses hosts that ask with the other.
inline constexpr char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS[] = "clap.configurable-audio-ports/1";
inline constexpr char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT[] = "clap.configurable-audio-ports.draft1";
inline constexpr char CLAP_EXT_STATE[] = "clap.state";
inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";
inline constexpr char CLAP_EXT_RENDER[] = "clap.render";
inline constexpr char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";
inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";
inline constexpr char CLAP_EXT_LOG[] = "clap.log";
// The same text appears in the api field of clap_window_t, where it tells that the x11 member of
// the union is the one to read.
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";
inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
inline constexpr char CLAP_PLUGIN_FEATURE_DELAY[] = "delay";
// This has the same text as CLAP_PORT_MONO but another role: it goes into the feature list of the
// descriptor, whereas the port constant goes into port_type.
inline constexpr char CLAP_PLUGIN_FEATURE_MONO[] = "mono";

// Three 4-byte fields make 12 bytes with alignment 4. Where a pointer follows this structure, the
// compiler inserts 4 bytes of padding, which is why the next field of the entry, the descriptor
// and the host starts at 16.
struct clap_version_t {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};
// The initialiser is positional, so it relies on the field order major, minor, revision.
inline constexpr clap_version_t CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};

// Hosts of any 1.x version are compatible with a 1.2 plug-in.
inline bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

// The factory table refers to these types before they are defined. Incomplete types suffice
// because the function signatures mention them just through pointers.
struct clap_plugin_descriptor_t;
struct clap_plugin_t;
struct clap_host_t;
struct clap_process_t;

// The host reaches this table first after loading the library. It calls init before it asks for a
// factory and deinit when it is done. The result of get_factory is untyped, so the id alone tells
// the caller what to cast it to.
struct clap_plugin_entry_t {
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    const void* (*get_factory)(const char* factory_id);
};

// The functions receive the factory itself as first argument. Indices run from 0 to
// get_plugin_count() - 1, while create_plugin selects by the id text found in a descriptor.
struct clap_plugin_factory_t {
    uint32_t (*get_plugin_count)(const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const clap_plugin_factory_t* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin)(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                          const char* plugin_id);
};

// The strings are plain pointers that the host reads, so their memory must stay valid as long as
// the descriptor is in use.
struct clap_plugin_descriptor_t {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // There is no count beside this array; a null pointer ends it. Without that last entry a
    // reader would run past the end.
    const char* const* features;
};

// This is a hand-made virtual table: the callbacks get the structure back and reach the plug-in's
// own object through plugin_data. The life cycle is init, activate, start_processing, process
// calls, stop_processing, deactivate and destroy, and activation may be repeated in between.
struct clap_plugin_t {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool (*init)(const clap_plugin_t* plugin);
    void (*destroy)(const clap_plugin_t* plugin);
    // The two frame counts bound frames_count in the process calls until deactivate, so buffers
    // can be sized for the maximum here instead of allocating on the audio thread.
    bool (*activate)(const clap_plugin_t* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const clap_plugin_t* plugin);
    bool (*start_processing)(const clap_plugin_t* plugin);
    void (*stop_processing)(const clap_plugin_t* plugin);
    void (*reset)(const clap_plugin_t* plugin);
    clap_process_status (*process)(const clap_plugin_t* plugin, const clap_process_t* process);
    // The pointer returned loses its type, so a table that does not belong to the id still
    // compiles and fails when the host calls through it. Null means the extension is not
    // supported.
    const void* (*get_extension)(const clap_plugin_t* plugin, const char* id);
    // This is the host's answer to request_callback, and so the way for work noticed on the audio
    // thread to reach the main thread.
    void (*on_main_thread)(const clap_plugin_t* plugin);
};

// The host's mirror of clap_plugin_t: host_data belongs to the host, and the plug-in passes the
// structure back as first argument. The three request functions merely ask; the matching action
// follows later through the plug-in's own table.
struct clap_host_t {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension)(const clap_host_t* host, const char* extension_id);
    void (*request_restart)(const clap_host_t* host);
    void (*request_process)(const clap_host_t* host);
    void (*request_callback)(const clap_host_t* host);
};

// Event structures below begin with this header, so a pointer to the header can be cast to the
// full event once space and type are known. For that reason the header must remain their first
// member.
struct clap_event_header_t {
    // The size covers the whole event including this header, for example 56 for a parameter value,
    // so an event of unknown type can still be copied or skipped.
    uint32_t size;
    // The time is a frame offset within the current block, not a position in the song: in a block
    // of 512 frames it lies between 0 and 511.
    uint32_t time;
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

// The cookie needs 8-byte alignment, so 4 bytes of padding follow param_id (16 to 20) and the
// cookie starts at 24. Another 6 bytes separate key, which ends at 42, from value at 48.
struct clap_event_param_value_t {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    // This and the next three fields are signed because -1 acts as a wildcard; with -1 in all four
    // the event addresses the parameter as a whole and not a single note.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
};

// With neither pointer nor double inside, the structure stays at alignment 4 and 20 bytes. Begin
// and end events differ just by the type in the header.
struct clap_event_param_gesture_t {
    clap_event_header_t header;
    clap_id param_id;
};

// The layout equals that of clap_event_param_value_t, but the last field is an offset and not a
// new value: with a value of 0.5 and an amount of 0.2 the parameter sounds like 0.7 while its
// stored value remains 0.5.
struct clap_event_param_mod_t {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
};

// There is no param_id or cookie here, so note_id follows the header directly at 16 and key sits
// at 24, not at 40 as in the parameter events. Reading one kind through the other's type would mix
// up the fields.
struct clap_event_note_t {
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double velocity;
};

// Beat and second positions are fixed-point integers, not doubles. Both aliases are the same
// int64_t, so the compiler does not notice when one is assigned to the other.
struct clap_event_transport_t {
    clap_event_header_t header;
    // These flags are separate from header.flags and tell among other things which of the
    // positions below hold valid data, so check them before using a field.
    uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

// Valid indices run from 0 to size() - 1. The list hands out header pointers, and the events still
// belong to the list, so copy what is needed after the call.
struct clap_input_events_t {
    void* ctx;
    uint32_t (*size)(const clap_input_events_t* list);
    const clap_event_header_t* (*get)(const clap_input_events_t* list, uint32_t index);
};

struct clap_output_events_t {
    void* ctx;
    // False means the event was not accepted, for instance because the list is full, so a sender
    // that must not lose it has to keep it for a later block.
    bool (*try_push)(const clap_output_events_t* list, const clap_event_header_t* event);
};

// Samples are addressed as data32[channel][frame] or data64[channel][frame], depending on the
// sample size in use; the unused pointer may be null.
struct clap_audio_buffer_t {
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // One bit stands for one channel, starting with bit 0. A stereo buffer whose two channels hold
    // a constant value has the mask 1 | 2 = 3.
    uint64_t constant_mask;
};

// The two audio pointers lead to arrays of ports with audio_inputs_count and audio_outputs_count
// entries. Input and output channels may share memory, so an input sample must be read before the
// output at the same frame is written.
struct clap_process_t {
    int64_t steady_time;
    uint32_t frames_count;
    // Null is possible when the host has no transport to offer, so test the pointer before reading
    // tempo or position.
    const clap_event_transport_t* transport;
    // The const protects the port structures but not the samples: data32 and data64 still point to
    // writable memory, so the compiler does not stop a write into an input.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

// The caller provides the memory and the plug-in fills it. Both texts are stored in place, so they
// must be cut to the array size and terminated.
struct clap_param_info_t {
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

// get_info takes a position from 0 to count() - 1, whereas the other functions take the id
// reported there. The two are both 32-bit numbers, so mixing them up compiles.
struct clap_plugin_params_t {
    uint32_t (*count)(const clap_plugin_t* plugin);
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // The capacity includes the terminating null: a buffer of 8 holds at most 7 characters.
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value);
    // This carries parameter events while no process call does so. It must not run at the same
    // time as process, and it needs the same event handling so that both paths leave the same
    // values.
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};

// The plug-in calls these to announce changes it made itself. After request_flush the host answers
// with either flush or process, so pending output events must be sent from both.
struct clap_host_params_t {
    void (*rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void (*clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void (*request_flush)(const clap_host_t* host);
};

// The api string selects the union member. The members overlap at offset 8, so reading another one
// reinterprets the same bytes, for example an X11 window number as a pointer.
struct clap_window_t {
    const char* api;
    union {
        void* cocoa;
        clap_xwnd x11;
        void* win32;
        void* ptr;
    };
};

// The ratio is a pair of integers, such as 16 and 9, which avoids rounding, and it counts just
// when preserve_aspect_ratio is set. One padding byte after the three bools brings the width to
// offset 4.
struct clap_gui_resize_hints_t {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

// After create succeeds, the host may scale, size and attach the window and then show it; destroy
// ends this sequence. An embedded window is attached with set_parent, a floating one uses
// set_transient and suggest_title.
struct clap_plugin_gui_t {
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin_t* plugin);
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin_t* plugin);
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Width and height go in and out: the host proposes a size and the plug-in writes back the one
    // it can use. set_size then receives its numbers by value and cannot correct them.
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool (*show)(const clap_plugin_t* plugin);
    bool (*hide)(const clap_plugin_t* plugin);
};

struct clap_host_gui_t {
    void (*resize_hints_changed)(const clap_host_t* host);
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host_t* host);
    bool (*request_hide)(const clap_host_t* host);
    // When was_destroyed is true, the host must still call the plug-in's gui destroy to
    // acknowledge it, so destroy has to cope with a window that is already gone.
    void (*closed)(const clap_host_t* host, bool was_destroyed);
};

// The id received here is the one that register_timer wrote, so a plug-in with several timers has
// to compare it.
struct clap_plugin_timer_support_t {
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
};

// Store the id just when register_timer returns true; the same id is needed to unregister the
// timer.
struct clap_host_timer_support_t {
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
};

struct clap_plugin_latency_t {
    uint32_t (*get)(const clap_plugin_t* plugin);
};

// This has the same shape as clap_plugin_latency_t, and both count in samples. Once returned as an
// untyped pointer, the two tables can be told apart by the extension id alone.
struct clap_plugin_tail_t {
    uint32_t (*get)(const clap_plugin_t* plugin);
};

struct clap_plugin_render_t {
    bool (*has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    bool (*set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};

// The name has alignment 1 and follows the id without a gap, so flags start at 4 + 256 = 260.
// Channel count and port type must agree: 1 goes with mono, 2 with stereo.
struct clap_audio_port_info_t {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // This holds the id of the opposite port that may share its buffer, or CLAP_INVALID_ID for
    // none. Leaving it at 0 could name a real port.
    clap_id in_place_pair;
};

// Inputs and outputs are numbered separately, so index 0 with is_input true and index 0 with false
// are different ports.
struct clap_plugin_audio_ports_t {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
};

// One request describes the wanted layout of one port, addressed by direction and index as in
// clap_plugin_audio_ports_t, not by port id.
struct clap_audio_port_configuration_request_t {
    bool is_input;
    uint32_t port_index;
    uint32_t channel_count;
    const char* port_type;
    const void* port_details;
};

// The requests form an array that is accepted or refused as a whole: can_apply_configuration
// answers without changing anything, and apply_configuration must not leave some ports changed
// when it returns false.
struct clap_plugin_configurable_audio_ports_t {
    bool (*can_apply_configuration)(const clap_plugin_t* plugin,
                                    const clap_audio_port_configuration_request_t* requests, uint32_t request_count);
    bool (*apply_configuration)(const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests,
                                uint32_t request_count);
};

// A read may deliver fewer bytes than asked, so callers must loop: of 100 bytes, 64 may come first
// and 36 next. Zero means the end of the stream and a negative result an error, which is why the
// result is signed.
struct clap_istream_t {
    void* ctx;
    int64_t (*read)(const clap_istream_t* stream, void* buffer, uint64_t size);
};

// Writing can be partial too. Go on from the first unwritten byte until the whole size is stored,
// and stop on a negative result.
struct clap_ostream_t {
    void* ctx;
    int64_t (*write)(const clap_ostream_t* stream, const void* buffer, uint64_t size);
};

// What save writes comes back through load, possibly in a later session, so the byte format has to
// stay readable.
struct clap_plugin_state_t {
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
};

}  // extern "C"

// Layout checks against the measured 1.2.2 interface.
#define KV_CHECK(T, size_, align_) \
    static_assert(sizeof(T) == (size_) && alignof(T) == (align_), #T " has the wrong size or alignment")
// Size and offsets are both needed: swapping two pointers leaves the size unchanged, and a field
// added at the end leaves the old offsets unchanged.
#define KV_AT(T, m, off) static_assert(offsetof(T, m) == (off), #T "." #m " is at the wrong offset")

// The clap_xwnd test stops the build on 64-bit Windows, where unsigned long has 4 bytes.
static_assert(sizeof(bool) == 1 && sizeof(clap_xwnd) == 8 && sizeof(clap_id) == 4, "LP64 scalar sizes");

KV_CHECK(clap_version_t, 12, 4);
KV_AT(clap_version_t, major, 0);
KV_AT(clap_version_t, minor, 4);
KV_AT(clap_version_t, revision, 8);

KV_CHECK(clap_plugin_entry_t, 40, 8);
KV_AT(clap_plugin_entry_t, clap_version, 0);
KV_AT(clap_plugin_entry_t, init, 16);
KV_AT(clap_plugin_entry_t, deinit, 24);
KV_AT(clap_plugin_entry_t, get_factory, 32);

KV_CHECK(clap_plugin_factory_t, 24, 8);
KV_AT(clap_plugin_factory_t, get_plugin_count, 0);
KV_AT(clap_plugin_factory_t, get_plugin_descriptor, 8);
KV_AT(clap_plugin_factory_t, create_plugin, 16);

// The sum is 12 bytes of version, 4 of padding and nine pointers of 8: 16 + 72 = 88.
KV_CHECK(clap_plugin_descriptor_t, 88, 8);
KV_AT(clap_plugin_descriptor_t, clap_version, 0);
KV_AT(clap_plugin_descriptor_t, id, 16);
KV_AT(clap_plugin_descriptor_t, name, 24);
KV_AT(clap_plugin_descriptor_t, vendor, 32);
KV_AT(clap_plugin_descriptor_t, url, 40);
KV_AT(clap_plugin_descriptor_t, manual_url, 48);
KV_AT(clap_plugin_descriptor_t, support_url, 56);
KV_AT(clap_plugin_descriptor_t, version, 64);
KV_AT(clap_plugin_descriptor_t, description, 72);
KV_AT(clap_plugin_descriptor_t, features, 80);

KV_CHECK(clap_plugin_t, 96, 8);
KV_AT(clap_plugin_t, desc, 0);
KV_AT(clap_plugin_t, plugin_data, 8);
KV_AT(clap_plugin_t, init, 16);
KV_AT(clap_plugin_t, destroy, 24);
KV_AT(clap_plugin_t, activate, 32);
KV_AT(clap_plugin_t, deactivate, 40);
KV_AT(clap_plugin_t, start_processing, 48);
KV_AT(clap_plugin_t, stop_processing, 56);
KV_AT(clap_plugin_t, reset, 64);
KV_AT(clap_plugin_t, process, 72);
KV_AT(clap_plugin_t, get_extension, 80);
KV_AT(clap_plugin_t, on_main_thread, 88);

KV_CHECK(clap_host_t, 88, 8);
KV_AT(clap_host_t, clap_version, 0);
KV_AT(clap_host_t, host_data, 16);
KV_AT(clap_host_t, name, 24);
KV_AT(clap_host_t, vendor, 32);
KV_AT(clap_host_t, url, 40);
KV_AT(clap_host_t, version, 48);
KV_AT(clap_host_t, get_extension, 56);
KV_AT(clap_host_t, request_restart, 64);
KV_AT(clap_host_t, request_process, 72);
KV_AT(clap_host_t, request_callback, 80);

// Padding appears once, after frames_count (12 to 16); the two port counts fill 40 to 48 together.
KV_CHECK(clap_process_t, 64, 8);
KV_AT(clap_process_t, steady_time, 0);
KV_AT(clap_process_t, frames_count, 8);
KV_AT(clap_process_t, transport, 16);
KV_AT(clap_process_t, audio_inputs, 24);
KV_AT(clap_process_t, audio_outputs, 32);
KV_AT(clap_process_t, audio_inputs_count, 40);
KV_AT(clap_process_t, audio_outputs_count, 44);
KV_AT(clap_process_t, in_events, 48);
KV_AT(clap_process_t, out_events, 56);

KV_CHECK(clap_audio_buffer_t, 32, 8);
KV_AT(clap_audio_buffer_t, data32, 0);
KV_AT(clap_audio_buffer_t, data64, 8);
KV_AT(clap_audio_buffer_t, channel_count, 16);
KV_AT(clap_audio_buffer_t, latency, 20);
KV_AT(clap_audio_buffer_t, constant_mask, 24);

KV_CHECK(clap_input_events_t, 24, 8);
KV_AT(clap_input_events_t, ctx, 0);
KV_AT(clap_input_events_t, size, 8);
KV_AT(clap_input_events_t, get, 16);
KV_CHECK(clap_output_events_t, 16, 8);
KV_AT(clap_output_events_t, ctx, 0);
KV_AT(clap_output_events_t, try_push, 8);

KV_CHECK(clap_event_header_t, 16, 4);
KV_AT(clap_event_header_t, size, 0);
KV_AT(clap_event_header_t, time, 4);
KV_AT(clap_event_header_t, space_id, 8);
KV_AT(clap_event_header_t, type, 10);
KV_AT(clap_event_header_t, flags, 12);

KV_CHECK(clap_event_param_value_t, 56, 8);
KV_AT(clap_event_param_value_t, header, 0);
KV_AT(clap_event_param_value_t, param_id, 16);
KV_AT(clap_event_param_value_t, cookie, 24);
KV_AT(clap_event_param_value_t, note_id, 32);
KV_AT(clap_event_param_value_t, port_index, 36);
KV_AT(clap_event_param_value_t, channel, 38);
KV_AT(clap_event_param_value_t, key, 40);
KV_AT(clap_event_param_value_t, value, 48);

KV_CHECK(clap_event_param_gesture_t, 20, 4);
KV_AT(clap_event_param_gesture_t, header, 0);
KV_AT(clap_event_param_gesture_t, param_id, 16);

KV_CHECK(clap_event_param_mod_t, 56, 8);
KV_AT(clap_event_param_mod_t, header, 0);
KV_AT(clap_event_param_mod_t, param_id, 16);
KV_AT(clap_event_param_mod_t, cookie, 24);
KV_AT(clap_event_param_mod_t, note_id, 32);
KV_AT(clap_event_param_mod_t, port_index, 36);
KV_AT(clap_event_param_mod_t, channel, 38);
KV_AT(clap_event_param_mod_t, key, 40);
KV_AT(clap_event_param_mod_t, amount, 48);

KV_CHECK(clap_event_note_t, 40, 8);
KV_AT(clap_event_note_t, header, 0);
KV_AT(clap_event_note_t, note_id, 16);
KV_AT(clap_event_note_t, port_index, 20);
KV_AT(clap_event_note_t, channel, 22);
KV_AT(clap_event_note_t, key, 24);
KV_AT(clap_event_note_t, velocity, 32);

// The last three fields take 4 + 2 + 2 bytes from 96 on and end exactly at 104, so there is no
// padding at the end.
KV_CHECK(clap_event_transport_t, 104, 8);
KV_AT(clap_event_transport_t, header, 0);
KV_AT(clap_event_transport_t, flags, 16);
KV_AT(clap_event_transport_t, song_pos_beats, 24);
KV_AT(clap_event_transport_t, song_pos_seconds, 32);
KV_AT(clap_event_transport_t, tempo, 40);
KV_AT(clap_event_transport_t, tempo_inc, 48);
KV_AT(clap_event_transport_t, loop_start_beats, 56);
KV_AT(clap_event_transport_t, loop_end_beats, 64);
KV_AT(clap_event_transport_t, loop_start_seconds, 72);
KV_AT(clap_event_transport_t, loop_end_seconds, 80);
KV_AT(clap_event_transport_t, bar_start, 88);
KV_AT(clap_event_transport_t, bar_number, 96);
KV_AT(clap_event_transport_t, tsig_num, 100);
KV_AT(clap_event_transport_t, tsig_denom, 102);

// The arrays set the pace: name covers 16 to 272, module covers 272 to 1296, and three doubles
// bring the total to 1320.
KV_CHECK(clap_param_info_t, 1320, 8);
KV_AT(clap_param_info_t, id, 0);
KV_AT(clap_param_info_t, flags, 4);
KV_AT(clap_param_info_t, cookie, 8);
KV_AT(clap_param_info_t, name, 16);
KV_AT(clap_param_info_t, module, 272);
KV_AT(clap_param_info_t, min_value, 1296);
KV_AT(clap_param_info_t, max_value, 1304);
KV_AT(clap_param_info_t, default_value, 1312);

KV_CHECK(clap_plugin_params_t, 48, 8);
KV_AT(clap_plugin_params_t, count, 0);
KV_AT(clap_plugin_params_t, get_info, 8);
KV_AT(clap_plugin_params_t, get_value, 16);
KV_AT(clap_plugin_params_t, value_to_text, 24);
KV_AT(clap_plugin_params_t, text_to_value, 32);
KV_AT(clap_plugin_params_t, flush, 40);

KV_CHECK(clap_host_params_t, 24, 8);
KV_AT(clap_host_params_t, rescan, 0);
KV_AT(clap_host_params_t, clear, 8);
KV_AT(clap_host_params_t, request_flush, 16);

KV_CHECK(clap_window_t, 16, 8);
KV_AT(clap_window_t, api, 0);
KV_AT(clap_window_t, cocoa, 8);
KV_AT(clap_window_t, x11, 8);
KV_AT(clap_window_t, win32, 8);
KV_AT(clap_window_t, ptr, 8);

KV_CHECK(clap_gui_resize_hints_t, 12, 4);
KV_AT(clap_gui_resize_hints_t, can_resize_horizontally, 0);
KV_AT(clap_gui_resize_hints_t, can_resize_vertically, 1);
KV_AT(clap_gui_resize_hints_t, preserve_aspect_ratio, 2);
KV_AT(clap_gui_resize_hints_t, aspect_ratio_width, 4);
KV_AT(clap_gui_resize_hints_t, aspect_ratio_height, 8);

KV_CHECK(clap_plugin_gui_t, 120, 8);
KV_AT(clap_plugin_gui_t, is_api_supported, 0);
KV_AT(clap_plugin_gui_t, get_preferred_api, 8);
KV_AT(clap_plugin_gui_t, create, 16);
KV_AT(clap_plugin_gui_t, destroy, 24);
KV_AT(clap_plugin_gui_t, set_scale, 32);
KV_AT(clap_plugin_gui_t, get_size, 40);
KV_AT(clap_plugin_gui_t, can_resize, 48);
KV_AT(clap_plugin_gui_t, get_resize_hints, 56);
KV_AT(clap_plugin_gui_t, adjust_size, 64);
KV_AT(clap_plugin_gui_t, set_size, 72);
KV_AT(clap_plugin_gui_t, set_parent, 80);
KV_AT(clap_plugin_gui_t, set_transient, 88);
KV_AT(clap_plugin_gui_t, suggest_title, 96);
KV_AT(clap_plugin_gui_t, show, 104);
KV_AT(clap_plugin_gui_t, hide, 112);

KV_CHECK(clap_host_gui_t, 40, 8);
KV_AT(clap_host_gui_t, resize_hints_changed, 0);
KV_AT(clap_host_gui_t, request_resize, 8);
KV_AT(clap_host_gui_t, request_show, 16);
KV_AT(clap_host_gui_t, request_hide, 24);
KV_AT(clap_host_gui_t, closed, 32);

KV_CHECK(clap_plugin_timer_support_t, 8, 8);
KV_AT(clap_plugin_timer_support_t, on_timer, 0);
KV_CHECK(clap_host_timer_support_t, 16, 8);
KV_AT(clap_host_timer_support_t, register_timer, 0);
KV_AT(clap_host_timer_support_t, unregister_timer, 8);

KV_CHECK(clap_plugin_latency_t, 8, 8);
KV_AT(clap_plugin_latency_t, get, 0);
KV_CHECK(clap_plugin_tail_t, 8, 8);
KV_AT(clap_plugin_tail_t, get, 0);

KV_CHECK(clap_plugin_render_t, 16, 8);
KV_AT(clap_plugin_render_t, has_hard_realtime_requirement, 0);
KV_AT(clap_plugin_render_t, set, 8);
static_assert(sizeof(clap_plugin_render_mode) == 4, "the render mode is an int32_t");

KV_CHECK(clap_plugin_audio_ports_t, 16, 8);
KV_AT(clap_plugin_audio_ports_t, count, 0);
KV_AT(clap_plugin_audio_ports_t, get, 8);

// The last id ends at 284; 4 bytes of tail padding round the size up to 288, a multiple of the
// pointer alignment.
KV_CHECK(clap_audio_port_info_t, 288, 8);
KV_AT(clap_audio_port_info_t, id, 0);
KV_AT(clap_audio_port_info_t, name, 4);
KV_AT(clap_audio_port_info_t, flags, 260);
KV_AT(clap_audio_port_info_t, channel_count, 264);
KV_AT(clap_audio_port_info_t, port_type, 272);
KV_AT(clap_audio_port_info_t, in_place_pair, 280);

KV_CHECK(clap_plugin_configurable_audio_ports_t, 16, 8);
KV_AT(clap_plugin_configurable_audio_ports_t, can_apply_configuration, 0);
KV_AT(clap_plugin_configurable_audio_ports_t, apply_configuration, 8);

KV_CHECK(clap_audio_port_configuration_request_t, 32, 8);
KV_AT(clap_audio_port_configuration_request_t, is_input, 0);
KV_AT(clap_audio_port_configuration_request_t, port_index, 4);
KV_AT(clap_audio_port_configuration_request_t, channel_count, 8);
KV_AT(clap_audio_port_configuration_request_t, port_type, 16);
KV_AT(clap_audio_port_configuration_request_t, port_details, 24);

KV_CHECK(clap_plugin_state_t, 16, 8);
KV_AT(clap_plugin_state_t, save, 0);
KV_AT(clap_plugin_state_t, load, 8);
KV_CHECK(clap_istream_t, 16, 8);
KV_AT(clap_istream_t, ctx, 0);
KV_AT(clap_istream_t, read, 8);
KV_CHECK(clap_ostream_t, 16, 8);
KV_AT(clap_ostream_t, ctx, 0);
KV_AT(clap_ostream_t, write, 8);

#undef KV_CHECK
#undef KV_AT
