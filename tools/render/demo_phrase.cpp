#include "tools/render/demo_phrase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace render {

const char* const DEMO_SETTINGS =
    "0=5\n"                     // Input
    "1=5.6\n"                   // Length of swell
    "3=5.5\n"                   // Bass
    "4=6\n"                     // Treble
    "5=1\n"                     // Repeat
    "6=0\n7=1\n8=1\n9=0\n"      // playback heads 2 and 3
    "10=0\n11=0\n12=1\n13=0\n"  // feedback from head 3
    "17=5.5\n"                  // Dry
    "19=1.5\n";                 // Wobble

namespace {

// A fixed noise source, so the demo is the same on every run.
struct Noise {
    uint32_t s = 0x2545F491u;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    }
};

// Karplus-Strong: a noise burst circulating in a delay line of one period, averaged
// (a gentle low-pass) and damped on every pass, as a plucked string loses its highs first.
void pluck(std::vector<float>& out, int rate, double start, double freq, double gain, double seconds, Noise& noise) {
    const size_t period = static_cast<size_t>(std::lround(rate / freq));
    std::vector<float> line(period);
    float lp = 0;
    for (float& v : line) {
        lp = 0.6f * lp + 0.4f * noise.next();  // a softer attack than white noise
        v = lp;
    }
    // No offset: a string at rest sits at zero.
    float mean = 0;
    for (float v : line) mean += v;
    mean /= static_cast<float>(period);
    for (float& v : line) v -= mean;
    const size_t first = static_cast<size_t>(start * rate);
    const size_t n = static_cast<size_t>(seconds * rate);
    const float damp = 0.996f;
    for (size_t i = 0, k = 0; i < n && first + i < out.size(); ++i) {
        const size_t k1 = (k + 1) % period;
        const float y = line[k];
        line[k] = damp * 0.5f * (line[k] + line[k1]);
        k = k1;
        // The last 50 ms fade out, as a finger mutes the string.
        const double fade = std::min(1.0, (seconds - static_cast<double>(i) / rate) / 0.05);
        out[first + i] += static_cast<float>(gain * fade * y);
    }
}

// A tom-like drum: a sine falling from 180 Hz toward 60 Hz with a short noise click.
void drum(std::vector<float>& out, int rate, double start, double gain, Noise& noise) {
    const size_t first = static_cast<size_t>(start * rate);
    const size_t n = static_cast<size_t>(0.6 * rate);
    double phase = 0;
    for (size_t i = 0; i < n && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = 60 + 120 * std::exp(-t / 0.04);
        phase += 2 * std::numbers::pi * f / rate;
        const double body = std::sin(phase) * std::exp(-t / 0.18);
        const double click = noise.next() * std::exp(-t / 0.008);
        out[first + i] += static_cast<float>(gain * (body + 0.5 * click));
    }
}

}  // namespace

std::vector<float> demoPhrase(int rate) {
    std::vector<float> out(static_cast<size_t>(3.2 * rate), 0.0f);
    Noise noise;
    struct Note {
        double start, freq, length;
    };
    // A rising A minor figure, a drum hit, and a last high note into the echoes.
    const Note notes[] = {{0.00, 220.00, 0.45}, {0.30, 261.63, 0.45}, {0.60, 329.63, 0.45},
                          {0.90, 440.00, 0.70}, {2.05, 392.00, 0.25}, {2.20, 659.26, 0.90}};
    for (const Note& n : notes) pluck(out, rate, n.start, n.freq, 1.0, n.length, noise);
    drum(out, rate, 1.55, 1.2, noise);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    if (peak > 0)
        for (float& v : out) v *= 0.5f / peak;
    return out;
}

}  // namespace render
