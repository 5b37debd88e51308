/*
 * Holds the parameter table and converts values to and from text. A parameter's id is its row in
 * PD, so the row order must match ParamId and the order of the store. Rows with value names are
 * stepped: their value is an index into the names, and text is looked up there first. The other
 * rows are shown as numbers, some with a unit.
 */
#include "plugin/params.h"

#include <cmath>
#include <cstring>

#include "plugin/ctext.h"

namespace {
// The position in each list is the parameter's value: Repeat is 1, which is also the default in
// the Mode row.
const char* const N_MODE[] = {"Echo", "Repeat", "Swell"};
const char* const N_ONOFF[] = {"Off", "On"};
const char* const N_MAINS[] = {"50 Hz", "60 Hz"};
}  // namespace

// Head defaults are 1 to 4 drum units: 34/457 s, one head spacing at 50 Hz.
const ParamDesc PD[PARAM_COUNT] = {
    {"Input", 0, 10, 2.5, nullptr, 0},
    {"Length of swell", 0, 10, 5, nullptr, 0},
    {"Volume", 0, 10, 10, nullptr, 0},
    {"Bass", 0, 10, 5, nullptr, 0},
    {"Treble", 0, 10, 5, nullptr, 0},
    {"Mode", 0, 2, 1, N_MODE, 3},
    {"Playback head 1", 0, 1, 0, N_ONOFF, 2},
    {"Playback head 2", 0, 1, 1, N_ONOFF, 2},
    {"Playback head 3", 0, 1, 0, N_ONOFF, 2},
    {"Playback head 4", 0, 1, 0, N_ONOFF, 2},
    {"Feedback head 1", 0, 1, 0, N_ONOFF, 2},
    {"Feedback head 2", 0, 1, 1, N_ONOFF, 2},
    {"Feedback head 3", 0, 1, 0, N_ONOFF, 2},
    {"Feedback head 4", 0, 1, 0, N_ONOFF, 2},
    {"Level (mV at 0 dBFS)", 20, 2000, 200, nullptr, 0},
    {"Output (dB)", -24, 24, 0, nullptr, 0},
    {"Mains (drum speed)", 0, 1, 0, N_MAINS, 2},
    {"Dry (trimmer TD)", 0, 10, 6.7, nullptr, 0},
    {"Varispeed (mod)", 0.25, 2, 1, nullptr, 0},
    {"Wobble (worn drum)", 0, 10, 0, nullptr, 0},
    {"Head 1 position (ms at 50 Hz)", 20, 770, 74.39824945295405, nullptr, 0},
    {"Head 2 position (ms at 50 Hz)", 20, 770, 148.7964989059081, nullptr, 0},
    {"Head 3 position (ms at 50 Hz)", 20, 770, 223.19474835886214, nullptr, 0},
    {"Head 4 position (ms at 50 Hz)", 20, 770, 297.5929978118162, nullptr, 0},
    {"Head link (heads move together)", 0, 1, 0, N_ONOFF, 2},
};

double clampParam(uint32_t index, double v) {
    const ParamDesc& d = PD[index];
    // For Input, with its range 0 to 10, 12 becomes 10 here and -3 passes through, to be raised to
    // 0 by the next line.
    double c = v < d.max ? v : d.max;  // min(v, max)
    return d.min > c ? d.min : c;      // max(that, min)
}

namespace {

// Nearest name, halves away from zero; NaN has no integer, it shows the first name.
int32_t nameIndex(const ParamDesc& d, double value) {
    if (std::isnan(value)) return 0;
    double r = std::round(value);
    // Both ends are settled while r is still a double, so infinities and huge values never reach
    // the integer cast. For Mode, 1.5 rounds to 2 and shows Swell, and so does 7.
    if (r <= 0) return 0;
    if (r >= d.count - 1) return d.count - 1;
    return static_cast<int32_t>(r);
}

void copyText(const char* text, char* buffer, uint32_t capacity) {
    // With no capacity there is no room even for the terminator. Otherwise the text is cut to fit:
    // a capacity of 4 turns Repeat into Rep.
    if (capacity == 0) return;
    size_t n = std::strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

void paramValueText(uint32_t index, double value, char* buffer, uint32_t capacity) {
    const ParamDesc& d = PD[index];
    if (d.names) {
        copyText(d.names[nameIndex(d, value)], buffer, capacity);
        return;
    }
    // The 400 given to ctext::fixed leaves 20 bytes over for the unit.
    char text[420];
    size_t n;
    switch (index) {
        case P_LEVEL:
            n = ctext::fixed(text, 400, value, 0);
            // Four bytes are the three characters and the terminator, so the text ends properly
            // after the unit.
            std::memcpy(text + n, " mV", 4);
            break;
        case P_OUTPUT:
            n = ctext::fixed(text, 400, value, 1, true);
            std::memcpy(text + n, " dB", 4);
            break;
        case P_VARISPEED:
            n = ctext::fixed(text, 400, value, 2);
            std::memcpy(text + n, "x", 2);
            break;
        default: ctext::fixed(text, 400, value, 1); break;
    }
    copyText(text, buffer, capacity);
}

double paramTextValue(uint32_t index, const char* text) {
    const ParamDesc& d = PD[index];
    // Matching is case-sensitive and ignores what follows the name. For Mode, Swell gives 2, while
    // the text 2 matches no name and is read as a number. The result is not clamped.
    for (int32_t k = 0; d.names && k < d.count; ++k)
        if (std::strncmp(text, d.names[k], std::strlen(d.names[k])) == 0) return k;
    return ctext::toDouble(text);
}
