// Renders a mono signal through an activated instance of the loaded .clap, block by block.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/plugin/fixture.h"

// Test signals go in and measurements come out: sine and burst make mono vectors, render pushes
// one through an instance in blocks, and peakTime, peak and rms each read a span of a vector.
// Times become indices by multiplying with the rate, so the signal, the activation and the
// measurement have to use the same one. A render is as long as its input, so a tail is captured
// only if silence follows the sound, as it does in burst.
struct Render {
    std::vector<double> left, right;
};

// The input goes to both input channels; the output's two channels come back.
inline Render render(host::Instance& inst, const std::vector<double>& input, uint32_t block = 256, bool out64 = false,
                     const host::InputEvents* firstEvents = nullptr) {
    Render r;
    host::AudioPort in(2, block, false), out(2, block, out64);
    host::InputEvents none;
    for (size_t start = 0; start < input.size(); start += block) {
        // The last block may be shorter: 600 samples in blocks of 256 run as 256, 256 and 88. Only
        // the first n frames are then set and read back.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, input.size() - start));
        for (uint32_t i = 0; i < n; ++i) {
            in.set(0, i, input[start + i]);
            in.set(1, i, input[start + i]);
        }
        inst.process(n, &in, &out, start == 0 && firstEvents ? firstEvents : &none, nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            r.left.push_back(out.sample(0, i));
            r.right.push_back(out.sample(1, i));
        }
    }
    return r;
}

inline std::vector<double> sine(double rate, double seconds, double freq, double amplitude) {
    std::vector<double> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = amplitude * std::sin(2 * std::numbers::pi * freq * i / rate);
    return s;
}

// A short Hann-windowed 2 kHz burst at the start, silence after.
inline std::vector<double> burst(double rate, double seconds, double amplitude = 0.3) {
    std::vector<double> s(static_cast<size_t>(seconds * rate), 0.0);
    // 4 ms, or 192 samples at 48 kHz, with the window's maximum at sample 96. The vector has to be
    // at least this long, since the loop writes all n samples.
    const size_t n = static_cast<size_t>(0.004 * rate);
    for (size_t i = 0; i < n; ++i)
        s[i] = amplitude * std::sin(2 * std::numbers::pi * 2000 * i / rate) *
               (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    return s;
}

// Time in seconds of the largest magnitude within [from, to) seconds.
inline double peakTime(const std::vector<double>& x, double rate, double from, double to) {
    // With strict comparison the earliest of equal peaks wins, and an empty span gives back its
    // start.
    size_t best = static_cast<size_t>(from * rate);
    const size_t end = std::min(x.size(), static_cast<size_t>(to * rate));
    for (size_t i = best; i < end; ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best / rate;
}

inline double peak(const std::vector<double>& x, double rate, double from, double to) {
    double m = 0;
    const size_t end = std::min(x.size(), static_cast<size_t>(to * rate));
    for (size_t i = static_cast<size_t>(from * rate); i < end; ++i) m = std::max(m, std::fabs(x[i]));
    return m;
}

inline double rms(const std::vector<double>& x, double rate, double from, double to) {
    double s = 0;
    const size_t a = static_cast<size_t>(from * rate), b = std::min(x.size(), static_cast<size_t>(to * rate));
    for (size_t i = a; i < b; ++i) s += x[i] * x[i];
    // The span has to hold at least one sample, as b - a is the divisor.
    return std::sqrt(s / (b - a));
}
