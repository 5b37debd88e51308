// A gain on its way from the parameter store to the audio, sample by sample: hosts send
// automation once per block, and a gain that steps once per block is heard as a zipper, a
// jump as a click.
#pragma once

#include <cmath>

// Two one-pole stages in a row: a staircase of block values comes out without corners, and
// a jump is followed within a few milliseconds. Settled, it holds its target exactly.
class Smoother {
public:
    // Time constant of each stage; a jump is 90 % done after about four of them.
    static constexpr double STAGE_SECONDS = 0.001;

    void setRate(double sampleRate) noexcept { coeff_ = 1 - std::exp(-1 / (STAGE_SECONDS * sampleRate)); }
    // The value to move to from here on.
    void setTarget(double v) noexcept { target_ = v; }
    // There at once, with nothing left of a glide.
    void jump(double v) noexcept { target_ = first_ = value_ = v; }
    bool settled() const noexcept { return value_ == target_ && first_ == target_; }
    double value() const noexcept { return value_; }
    // Bounds of every value the glide passes through until the target changes.
    double lowest() const noexcept { return std::fmin(std::fmin(value_, first_), target_); }
    double highest() const noexcept { return std::fmax(std::fmax(value_, first_), target_); }

    double next() noexcept {
        if (settled()) return value_;
        first_ += (target_ - first_) * coeff_;
        value_ += (first_ - value_) * coeff_;
        // The last steps land on the target itself, so a still control costs nothing and
        // multiplies by exactly what the parameter says.
        const double close = 1e-9 * std::fabs(target_) + 1e-15;
        if (std::fabs(first_ - target_) <= close && std::fabs(value_ - target_) <= close) value_ = first_ = target_;
        return value_;
    }

private:
    double coeff_ = 1;
    double target_ = 0, first_ = 0, value_ = 0;
};
