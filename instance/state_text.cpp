/*
 * Writes the parameter store as index=value text and loads such text back. A load replaces the
 * whole store rather than merging into it, then compares the store with a copy taken beforehand.
 */
#include "instance/state_text.h"

#include <array>

#include "instance/ctext.h"
#include "instance/state_lines.h"

bool isStateText(const std::string& text) {
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b == 0x7F || (b < 0x20 && b != '\n' && b != '\r' && b != '\t')) return false;
    }
    return true;
}

std::string stateText(const ParamStore& params) {
    // Room for 25 lines of at most 28 bytes, 700 in all: two index digits, '=', up to 24
    // characters for a %.17g double and the line end.
    char buf[1024];
    size_t n = 0;
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        // "%d=" by hand: the index has at most two digits.
        if (i >= 10) buf[n++] = static_cast<char>('0' + i / 10);
        buf[n++] = static_cast<char>('0' + i % 10);
        buf[n++] = '=';
        n += ctext::exact(buf + n, sizeof buf - n, params[i].load());
        buf[n++] = '\n';
    }
    return std::string(buf, n);
}

bool applyStateText(Instance& inst, const std::string& text) {
    std::array<double, PARAM_COUNT> before;
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) before[i] = inst.params[i].load();

    StateLines read;
    std::string unused;
    readStateLines(text, StateReading::Lenient, read, unused);
    for (uint32_t i = 0; i < PARAM_COUNT; ++i)
        inst.params[i].store(read.seen[i] ? clampParam(i, read.value[i]) : PARAM_TABLE[i].def);
    // Raised after the stores, so a reader that clears the flag and then loads the values finds
    // the new ones.
    inst.dirty.store(true);

    bool changed = false;
    // Compared after clamping: an out-of-range value that clamps to what was already stored counts
    // as unchanged.
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) changed = changed || inst.params[i].load() != before[i];
    return changed;
}
