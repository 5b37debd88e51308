// Fuzz target: the input event list and the editor queue. Events of any size, type,
// space, time and contents, gaps in the list, and editor values and gestures in between,
// through flush or process on an inactive instance or one activated at one of five rates
// (restored between inputs): no fault, no read past an event, and a store that holds only
// numbers inside their ranges.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/live.h"
#include "plugin/events.h"

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY fuzzEvents
#endif

namespace {

// Each event lives in an allocation of exactly its declared size; a null entry is a gap.
struct List {
    std::vector<std::unique_ptr<unsigned char[]>> events;
    clap_input_events_t list{this,
                             [](const clap_input_events_t* l) {
                                 return static_cast<uint32_t>(static_cast<const List*>(l->ctx)->events.size());
                             },
                             [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
                                 const auto& e = static_cast<const List*>(l->ctx)->events;
                                 return i < e.size() ? reinterpret_cast<const clap_event_header_t*>(e[i].get())
                                                     : nullptr;
                             }};
};

// Output events, kept or refused as the input says.
struct Out {
    bool refuse = false;
    uint32_t pushed = 0;
    clap_output_events_t list{this, [](const clap_output_events_t* l, const clap_event_header_t* h) {
                                  auto* self = static_cast<Out*>(l->ctx);
                                  FUZZ_CHECK(h && h->size >= sizeof(clap_event_header_t));
                                  ++self->pushed;
                                  return !self->refuse;
                              }};
};

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    static host::Host h;
    static host::Instance idleInstance(&FACTORY, h);
    static const clap_plugin_t* idle = fuzz::made(idleInstance);

    fuzz::Bytes in{data, size};
    List events;
    Out out;
    const uint8_t mode = in.u8();
    out.refuse = mode & 1;
    fuzz::Live* live = mode & 2 ? &fuzz::live(in.u8()) : nullptr;
    const clap_plugin_t* p = live ? live->fresh() : idle;
    Plugin& pl = self(p);
    if (!live) {  // nothing of the last input stays on the inactive instance either
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) pl.params[i].store(PARAM_TABLE[i].def);
        fuzz::dropEditorEvents(pl);
    }

    while (in.left() && events.events.size() < 64) {
        const uint8_t op = in.u8();
        if (op < 16) {  // a gap in the list
            events.events.emplace_back();
        } else if (op < 40) {  // the editor turns a knob or opens or closes a gesture
            const int32_t index = static_cast<int32_t>(in.u8()) - 2;
            if (op & 1)
                setParam(pl, index, in.f64());
            else
                gesture(pl, index, op & 2);
        } else {  // an event: a header, then its declared size worth of bytes
            clap_event_header_t hd{};
            hd.size = static_cast<uint32_t>(sizeof hd) + in.u8();
            hd.time = in.u8();
            hd.space_id = in.u8() < 200 ? CLAP_CORE_EVENT_SPACE_ID : static_cast<uint16_t>(in.u32());
            hd.type = in.u8() % 20;
            hd.flags = in.u32();
            auto e = std::make_unique<unsigned char[]>(hd.size);
            std::memcpy(e.get(), &hd, sizeof hd);
            for (uint32_t k = sizeof hd; k < hd.size; ++k) e[k] = in.u8();
            events.events.push_back(std::move(e));
        }
    }

    const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    if (mode & 4) {
        params->flush(p, &events.list, mode & 8 ? nullptr : &out.list);
    } else {
        host::AudioPort a(2, 64, false), b(2, 64, false);
        clap_process_t proc{};
        proc.frames_count = 1 + (mode >> 4) * 4;
        proc.audio_inputs = &a.buffer;
        proc.audio_outputs = &b.buffer;
        proc.audio_inputs_count = proc.audio_outputs_count = 1;
        proc.in_events = &events.list;
        proc.out_events = mode & 8 ? nullptr : &out.list;
        FUZZ_CHECK((live ? live->process(proc) : p->process(p, &proc)) == CLAP_PROCESS_CONTINUE);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < proc.frames_count; ++i) FUZZ_CHECK(std::isfinite(b.sample(c, i)));
    }
    FUZZ_CHECK(fuzz::storeInRange(pl));
    // Whatever was queued has gone out or been dropped: the queue never grows.
    FUZZ_CHECK(pl.editorEvents.queued() == 0);
    return 0;
}
