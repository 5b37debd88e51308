// The --plot picture: input and output waveforms and the output's envelope in dB, drawn
// with cairo from per-column extremes gathered while rendering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

class OutFile;

struct PlotData {
    PlotData(int64_t totalFrames, double rate, int columns = 1000);

    void addInput(int64_t frame, float v);
    void addOutput(int64_t frame, float v);

    int64_t total;
    double rate;
    int64_t inputFrames = 0;  // where the input ends and the tail begins
    std::vector<float> inMin, inMax, outMin, outMax;
    std::vector<double> outSquares;
    std::vector<int64_t> counts;

    size_t column(int64_t frame) const {
        const auto c = static_cast<size_t>(frame * static_cast<int64_t>(counts.size()) / total);
        return c < counts.size() ? c : counts.size() - 1;
    }
};

// Draws the picture into `file` as PNG; empty on success.
std::string writePlot(const PlotData& data, const std::string& title, OutFile& file);

}  // namespace render
