// Conversion for hosts at 2 or 4 times the engine rate: half-band decimation on the way into
// the engine, half-band interpolation on the way out. Host samples are gathered in blocks of
// `factor`, so a sample leaves one block after it entered, plus the filters' delay.
#pragma once

#include <array>

#include "engine/halfband.h"

namespace korvel {

struct HostRateConverter {
    int factor = 1;                   // host samples per engine sample: 1, 2 or 4
    Down2 outerDown;                  // host rate to half of it
    Down2 innerDown;                  // half to a quarter of the host rate (factor 4)
    Up2 outerUp;                      // half the host rate back to it
    Up2 innerUp;                      // a quarter back to half of it (factor 4)
    int pos = 0;                      // host samples of the present block taken so far
    std::array<double, 4> hostIn{};   // the present block's host samples, into the engine
    std::array<double, 4> hostOut{};  // the previous block's output, handed out one a sample

    // 4 from 352.8 kHz, 2 from 176.4 kHz, 1 below: the engine runs at 88.2 kHz or more
    // without wasting the circuits' time on rates far above that.
    static int factorFor(double hostRate) noexcept;

    // Host samples by which the conversion delays the audio band, for factor 2 or 4.
    int latency() const noexcept;

    // One host sample through the conversion; engineStep(x) runs one engine sample and is
    // called once per `factor` host samples.
    template <class EngineStep>
    double run(double x, EngineStep&& engineStep) noexcept;

    bool finite() const noexcept;
};

template <class EngineStep>
double HostRateConverter::run(double x, EngineStep&& engineStep) noexcept {
    if (factor == 1) return engineStep(x);
    const double y = hostOut[pos];
    hostIn[pos] = x;
    if (++pos < factor) return y;
    pos = 0;
    if (factor == 2) {
        const double e = engineStep(outerDown.run(hostIn[0], hostIn[1]));
        outerUp.run(e, hostOut[0], hostOut[1]);
    } else {
        const double a = outerDown.run(hostIn[0], hostIn[1]);
        const double b = outerDown.run(hostIn[2], hostIn[3]);
        const double e = engineStep(innerDown.run(a, b));
        double u0, u1;
        innerUp.run(e, u0, u1);
        outerUp.run(u0, hostOut[0], hostOut[1]);
        outerUp.run(u1, hostOut[2], hostOut[3]);
    }
    return y;
}

}  // namespace korvel
