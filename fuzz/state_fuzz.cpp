// Fuzz target: the state loader. Any byte string, delivered in pieces of any size, loads
// without a fault and leaves every parameter a number inside its range; it fails, changing
// nothing, exactly when it is longer than 64 KiB or holds a byte no state text has (NUL,
// 0x80 and above, a control character but line feed, carriage return and tab); what is
// saved afterwards loads back to the same values.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "plugin/state.h"

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY fuzzState
#endif

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    static host::Host h;
    static host::Instance inst(&FACTORY, h);
    static const clap_plugin_t* p = fuzz::made(inst);
    Plugin& pl = self(p);
    h.rescans.clear();

    // The first byte sets the stream's piece size: 1 to 192 bytes, or all at once.
    const uint64_t chunk = size == 0 || data[0] >= 192 ? UINT64_MAX : data[0] + 1u;
    const std::string text = size ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    bool stateBytes = true;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        stateBytes = stateBytes && (b >= 0x20 || b == '\n' || b == '\r' || b == '\t') && b < 0x7F;
    }
    double before[PARAM_COUNT];
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) before[i] = pl.params[i].load();
    host::IStream in(text, chunk);
    const bool loaded = st_load(p, &in.stream);
    FUZZ_CHECK(loaded == (text.size() <= STATE_MAX_BYTES && stateBytes));
    if (!loaded)
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
            const double now = pl.params[i].load();
            FUZZ_CHECK(std::memcmp(&now, &before[i], sizeof now) == 0);
        }
    FUZZ_CHECK(fuzz::storeInRange(pl));

    for (uint32_t i = 0; i < PARAM_COUNT; ++i) before[i] = pl.params[i].load();
    host::OStream out(1 + text.size() % 7);
    FUZZ_CHECK(st_save(p, &out.stream));
    host::IStream back(out.data);
    FUZZ_CHECK(st_load(p, &back.stream));
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        const double now = pl.params[i].load();
        FUZZ_CHECK(std::memcmp(&now, &before[i], sizeof now) == 0);  // bit for bit, signed zeros too
    }
    return 0;
}
