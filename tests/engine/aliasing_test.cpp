// Treble driven hot into the echo: what the record circuit, the wire saturation and the head
// reads make of a 15 kHz tone must be its harmonics (above the audio band here), not products
// folded back into the band, where the playback head passes them far louder than the tone.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/core.h"

namespace {

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, -2 * M_PI * double(k) / double(len));
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
}

// Power between 20 Hz and 20 kHz that is neither the tone nor one of its harmonics, against
// the tone, in dB. Flutter spreads each line by a few hertz; 25 Hz either side (times the
// harmonic's number) count as the line.
double nonHarmonicDb(const std::vector<double>& y, double rate, double tone) {
    const size_t n = y.size();
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = 2 * M_PI * double(i) / double(n);  // Blackman-Harris window
        a[i] = y[i] * (0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x));
    }
    fft(a);
    const double binHz = rate / double(n);
    double toneP = 0, rest = 0;
    for (size_t k = 1; k < n / 2; ++k) {
        const double f = k * binHz, p = std::norm(a[k]);
        const double h = std::round(f / tone);
        const bool line = h >= 1 && std::fabs(f - h * tone) <= 25 * h + 6 * binHz;
        if (line && h == 1)
            toneP += p;
        else if (!line && f >= 20 && f <= 20000)
            rest += p;
    }
    return 10 * std::log10(rest / toneP);
}

TEST(Aliasing, HotTrebleEchoesWithoutFoldedProducts) {
    // Echo, Dry 0, playback head 2 alone, a 15 kHz tone at -6 dBFS at 48 kHz.
    struct Case {
        const char* what;
        korvel::Core::Quality quality;
        double input;    // knob 0..1
        double belowDb;  // the least distance of the folded products under the tone
    } cases[] = {
        {"real time, Input 2.5", korvel::Core::Quality::RealTime, 0.25, 40},
        {"render, Input 10", korvel::Core::Quality::Render, 1.0, 20},
    };
    const double rate = 48000, tone = 15000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korvel::Setting s;
        s.mode = 0;
        s.dry = 0;
        s.input = c.input;
        korvel::Core core;
        core.quality = c.quality;
        core.init(rate, s, 50, 0.2, 1);
        // The echo arrives after 0.15 s; a third of a second of it, once the filters have settled.
        const size_t n = 16384, start = static_cast<size_t>(0.25 * rate);
        std::vector<double> y;
        for (size_t i = 0; i < start + n; ++i) {
            const double out = core.step(0.5 * std::sin(2 * M_PI * tone * double(i) / rate));
            if (i >= start) y.push_back(out);
        }
        EXPECT_LT(nonHarmonicDb(y, rate, tone), -c.belowDb);
    }
}

}  // namespace
