// The record circuit at a multiple of the drum rate. A triode stage driven hard makes
// harmonics far above the drum's band; simulated at the drum rate they fold back into it,
// and the playback head, which loses the treble they come from, passes them where they
// land. At 2^stages times the rate they lie above the band and are filtered off.
#pragma once

#include "engine/oversampler.h"

namespace korvel {

struct RecordOversampler {
    // Half-band stages: the circuit's input signal and repeat grid go up through them, its
    // head current and dry signal come back down.
    Oversampler input;  // up: input signal; down: head current
    Oversampler grid;   // up: repeat grid; down: dry signal

    void setStages(int stages) noexcept { input.stages = grid.stages = stages; }
    int stages() const noexcept { return input.stages; }
    int factor() const noexcept { return input.factor(); }

    // One drum-rate sample: recordStep(in, grid, headCurrent) -> dry runs factor() times at
    // the record rate; the head current and dry signal come back at the drum rate.
    template <class RecordStep>
    double run(double in, double repeatGrid, double& headCurrent, RecordStep&& recordStep) noexcept;

    void clear() noexcept {
        input.clear();
        grid.clear();
    }
    bool finite() const noexcept { return input.finite() && grid.finite(); }
};

template <class RecordStep>
double RecordOversampler::run(double in, double repeatGrid, double& headCurrent, RecordStep&& recordStep) noexcept {
    if (stages() == 0) return recordStep(in, repeatGrid, headCurrent);
    double ins[Oversampler::MAX_FACTOR], grids[Oversampler::MAX_FACTOR];
    input.upsample(in, ins);
    grid.upsample(repeatGrid, grids);
    // In place: each step reads its input and grid before writing the outputs over them.
    for (int k = 0; k < factor(); ++k) grids[k] = recordStep(ins[k], grids[k], ins[k]);
    headCurrent = input.downsample(ins);
    return grid.downsample(grids);
}

}  // namespace korvel
