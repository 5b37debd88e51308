// Fuzz target: value texts both ways through the params extension. Any id, value, buffer
// capacity and text: no fault, no write past the host's buffer, a terminated text, and a
// value written as text reads back as that value to the precision it was written with.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/check.h"

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY fuzzText
#endif

namespace {

// Half a unit of the last digit each row's text keeps.
double textPrecision(uint32_t id) {
    if (id == P_LEVEL) return 0.5;
    if (id == P_VARISPEED) return 0.005;
    return 0.05;
}

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    static host::Host h;
    static host::Instance inst(&FACTORY, h);
    static const clap_plugin_t* p = fuzz::made(inst);
    static const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));

    fuzz::Bytes in{data, size};
    const uint32_t id = in.u8() % 32;  // a few ids past the last row too
    const double value = in.f64();
    const uint32_t capacity = in.u8();
    const std::string text(reinterpret_cast<const char*>(data) + in.pos, in.left());

    // Exactly the capacity the host names, so ASan sees the first byte written past it.
    std::unique_ptr<char[]> buf(new char[capacity]);
    const bool wrote = params->value_to_text(p, id, value, buf.get(), capacity);
    FUZZ_CHECK(wrote == (id < PARAM_COUNT));
    if (wrote && capacity) FUZZ_CHECK(std::memchr(buf.get(), '\0', capacity) != nullptr);

    double parsed = 0;
    FUZZ_CHECK(params->text_to_value(p, id, text.c_str(), &parsed) == (id < PARAM_COUNT));

    clap_param_info_t info;
    FUZZ_CHECK(params->get_info(p, id, &info) == (id < PARAM_COUNT));

    // Round trip through a roomy buffer.
    if (id >= PARAM_COUNT || !std::isfinite(value) || std::fabs(value) > 1e12) return 0;
    char full[512];
    params->value_to_text(p, id, value, full, sizeof full);
    double back = 0;
    params->text_to_value(p, id, full, &back);
    const ParamDesc& d = PARAM_TABLE[id];
    if (d.names) {
        const double r = std::fmin(std::fmax(std::round(value), 0.0), d.count - 1.0);
        FUZZ_CHECK(back == r);
    } else {
        FUZZ_CHECK(std::fabs(back - value) <= textPrecision(id) * (1 + 1e-9) + std::fabs(value) * 1e-15);
    }
    return 0;
}
