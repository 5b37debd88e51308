// The --plot picture: input and output waveforms and the output's envelope in dB, drawn
// with cairo from per-column extremes gathered while rendering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

class OutFile;

// The render's length is known only at its end (the tail stops when the output falls
// silent): the columns start at the expected length's share each and double their share,
// folding pairs together, whenever the frames outgrow them.
struct PlotData {
    PlotData(int64_t expectedFrames, double rate, int columns = 1000);

    void addInput(int64_t frame, float v);
    void addOutput(int64_t frame, float v);

    // Columns in use and the frames they span.
    size_t used() const;
    int64_t span() const { return static_cast<int64_t>(used()) * framesPerColumn; }

    int64_t total = 0;  // frames seen
    int64_t framesPerColumn;
    double rate;
    int64_t inputFrames = 0;  // where the input ends and the tail begins
    std::vector<float> inMin, inMax, outMin, outMax;
    std::vector<double> outSquares;
    std::vector<int64_t> counts;

private:
    size_t column(int64_t frame);
    void foldPairs();
};

// Draws the picture into `file` as PNG; empty on success.
std::string writePlot(const PlotData& data, const std::string& title, OutFile& file);

}  // namespace render
