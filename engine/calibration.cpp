#include "engine/calibration.h"

#include <cmath>
#include <complex>

namespace korvel {
namespace {

constexpr double PI = 3.141592653589793;

}  // namespace

Calibration calibrate(const Circuit& record, const Circuit& playback, double recordLowPassHz) {
    const std::complex<double> inToHeadCurrent = record.response(1000, 0, "trs");
    const std::complex<double> inToRecordPlate = record.response(1000, 0, "p6");
    const std::complex<double> headToPreamp = playback.response(1000, 1, "h0");
    const std::complex<double> dryToOut = playback.response(1000, 0, "out");
    const std::complex<double> inToDry = record.response(1000, 0, "dry");
    // Record-head current per volt at the record plate.
    const double headPerPlate = std::abs(inToHeadCurrent / inToRecordPlate);
    // Makes up for the record low-pass at 1 kHz: |1 + j f / fc|.
    const double lowPassLoss = std::sqrt((1000 / recordLowPassHz) * (1000 / recordLowPassHz) + 1);

    Calibration c;
    c.drum.saturation = 4.242640687119286 * headPerPlate;  // head current of 3 V rms at the record plate
    c.drum.hiss = 4e-5 * c.drum.saturation;
    // A head's preamplified signal is half the record-plate signal at nominal speed.
    c.drum.playbackGain = 0.5 * lowPassLoss / (2 * PI * 1000 * std::abs(headToPreamp) * headPerPlate);
    c.outNorm = 1 / std::abs(dryToOut * inToDry);  // unity dry gain from input to output
    return c;
}

}  // namespace korvel
