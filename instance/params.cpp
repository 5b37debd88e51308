#include "instance/params.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "instance/ctext.h"

namespace {

const char* const N_MODE[] = {"Echo", "Repeat", "Swell"};
const char* const N_ONOFF[] = {"Off", "On"};
const char* const N_MAINS[] = {"50 Hz", "60 Hz"};

// A continuous row, turned by a knob.
constexpr ParamDesc knob(const char* name, double min, double max, double def, Taper taper = Taper::LINEAR,
                         double step = 0.1, int32_t decimals = 1, const char* unit = "", bool plusSign = false) {
    return {name, min, max, def, nullptr, 0, decimals, plusSign, unit, taper, step};
}

// A stepped row: 0 to count - 1, one value name each.
template <int32_t N>
constexpr ParamDesc choice(const char* name, const char* const (&names)[N], double def) {
    return {name, 0, N - 1, def, names, N, 0, false, "", Taper::LINEAR, 1};
}

}  // namespace

// A row's index is the parameter's CLAP id, its slot in the store and its key in saved states
// and presets. Rows are only ever appended, never moved or removed: hosts keep automation and
// projects by id, so a moved row would load every saved session into the wrong parameters.
const ParamDesc PARAM_TABLE[PARAM_COUNT] = {
    knob("Input", 0, 10, 2.5),
    knob("Length of swell", 0, 10, 5),
    knob("Volume", 0, 10, 10),
    knob("Bass", 0, 10, 5),
    knob("Treble", 0, 10, 5),
    choice("Mode", N_MODE, 1),
    choice("Playback head 1", N_ONOFF, 0),
    choice("Playback head 2", N_ONOFF, 1),
    choice("Playback head 3", N_ONOFF, 0),
    choice("Playback head 4", N_ONOFF, 0),
    choice("Feedback head 1", N_ONOFF, 0),
    choice("Feedback head 2", N_ONOFF, 1),
    choice("Feedback head 3", N_ONOFF, 0),
    choice("Feedback head 4", N_ONOFF, 0),
    // Two decades, whole millivolts.
    knob("Level (mV at 0 dBFS)", 20, 2000, 200, Taper::LOG, 1, 0, " mV"),
    knob("Output (dB)", -24, 24, 0, Taper::LINEAR, 0.5, 1, " dB", true),
    choice("Mains (drum speed)", N_MAINS, 0),
    knob("Dry (trimmer TD)", 0, 10, 6.7),
    // Three octaves of drum speed.
    knob("Varispeed (mod)", 0.25, 2, 1, Taper::LOG, 0.01, 2, "x"),
    knob("Wobble (worn drum)", 0, 10, 0),
    knob("Head 1 position (ms at 50 Hz)", HEAD_MIN_MS, HEAD_MAX_MS, 1 * DRUM_UNIT_MS, Taper::LINEAR, 0.5),
    knob("Head 2 position (ms at 50 Hz)", HEAD_MIN_MS, HEAD_MAX_MS, 2 * DRUM_UNIT_MS, Taper::LINEAR, 0.5),
    knob("Head 3 position (ms at 50 Hz)", HEAD_MIN_MS, HEAD_MAX_MS, 3 * DRUM_UNIT_MS, Taper::LINEAR, 0.5),
    knob("Head 4 position (ms at 50 Hz)", HEAD_MIN_MS, HEAD_MAX_MS, 4 * DRUM_UNIT_MS, Taper::LINEAR, 0.5),
    choice("Head link (heads move together)", N_ONOFF, 0),
};

double clampParam(uint32_t index, double v) {
    const ParamDesc& d = PARAM_TABLE[index];
    // The audio thread compares with denormals taken as zero, where a negative subnormal
    // passes a minimum of zero: it is stored as the zero it counts as.
    if (std::fabs(v) < std::numeric_limits<double>::min()) v = 0;
    double c = v < d.max ? v : d.max;  // min(v, max)
    return d.min > c ? d.min : c;      // max(that, min)
}

int32_t steppedIndex(uint32_t index, double value) {
    const ParamDesc& d = PARAM_TABLE[index];
    if (std::isnan(value)) return 0;
    double r = std::round(value);
    if (r <= 0) return 0;
    if (r >= d.count - 1) return d.count - 1;
    return static_cast<int32_t>(r);
}

namespace {

void copyText(const char* text, char* buffer, uint32_t capacity) {
    if (capacity == 0) return;
    size_t n = std::strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

void paramValueText(uint32_t index, double value, char* buffer, uint32_t capacity) {
    const ParamDesc& d = PARAM_TABLE[index];
    if (d.names) {
        copyText(d.names[steppedIndex(index, value)], buffer, capacity);
        return;
    }
    // Any double's fixed text is shorter than 400 bytes, and the longest unit follows it.
    char text[420];
    const size_t n = ctext::fixed(text, 400, value, d.decimals, d.plusSign);
    std::memcpy(text + n, d.unit, std::strlen(d.unit) + 1);
    copyText(text, buffer, capacity);
}

double paramTextValue(uint32_t index, const char* text) {
    const ParamDesc& d = PARAM_TABLE[index];
    for (int32_t k = 0; d.names && k < d.count; ++k)
        if (std::strncmp(text, d.names[k], std::strlen(d.names[k])) == 0) return k;
    return ctext::toDouble(text);
}

double knobPosition(uint32_t index, double value) {
    const ParamDesc& d = PARAM_TABLE[index];
    if (d.taper == Taper::LOG) return value <= d.min ? 0.0 : std::log(value / d.min) / std::log(d.max / d.min);
    return (value - d.min) / (d.max - d.min);
}

double knobValue(uint32_t index, double position) {
    const ParamDesc& d = PARAM_TABLE[index];
    const double perUnit = 1 / d.step;
    // Scaled to steps before rounding, with the scale folded into the constants.
    if (d.taper == Taper::LOG) return std::round(d.min * perUnit * std::pow(d.max / d.min, position)) / perUnit;
    return std::round((d.max - d.min) * perUnit * position + d.min * perUnit) / perUnit;
}
