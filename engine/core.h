// The per-instance echo engine: record circuit, drum and playback circuit, run once per
// engine-rate sample, with the rate choice, warm-up and calibration of activation.
#pragma once

#include <array>
#include <vector>

#include "circuits/parts.h"
#include "circuits/playback.h"
#include "circuits/record.h"
#include "circuits/setting.h"
#include "engine/circuit.h"
#include "engine/drum.h"
#include "engine/host_rate.h"
#include "engine/oversampler.h"
#include "engine/record_oversampler.h"
#include "engine/warm_up.h"

namespace korvel {

struct Core {
    // Record circuit, drum and playback circuit all run at the circuit rate, at least 88 kHz:
    // below it the trapezoidal playback circuit folds the head coil's 34 kHz resonance into
    // the audio band, where the repeat loop squeals on it.
    Oversampler oversampler;
    // A render runs the circuits faster, and the record circuit faster still, where a hard-
    // driven record amplifier's harmonics stay above the drum's band instead of folding into
    // it; real time runs all at the circuit rate. Chosen before init.
    enum class Quality { RealTime, Render };
    Quality quality = Quality::RealTime;
    RecordOversampler recordOversampler;
    int latency = 3;
    HostRateConverter hostConverter;
    double rate = 48000;         // engine rate: the host rate, or a half or quarter of it
    double circuitRate = 96000;  // rate * oversampling(): drum and playback circuit
    double recordRate = 96000;   // circuitRate * recordOversampler.factor()
    double level = 0.2;          // input volts at host full scale
    double outNorm = 1;          // output scale for unity dry gain, from the calibration
    double mains = 50;
    double varispeed = 1;
    Parts parts;
    Setting setting;
    LinearTriodes playbackTriodes;  // found for `parts` on the first apply, then reused
    Circuit recordCircuit;          // input stage, mixer, record amplifier and record head
    Circuit playbackCircuit;        // head preamplifiers, feedback amplifier, tone, volume and output
    Drum drum;
    std::array<double, 4> heads{};  // the four playback-head voltages of this circuit sample
    double feedbackGrid = 0;        // repeat signal at mixer triode B's grid, to the record side next sample
    double dry = 0;                 // dry signal from the record side, to the playback side's mix
    bool drumOn = true;             // false while the circuits settle: the drum neither reads nor writes
    double eye = 0;                 // record-level meter (the magic eye): peak head current over saturation
    double eyeAttack = 0;
    double eyeRelease = 0;
    int knobGlide = 0;  // circuit samples over which the circuits move to a new knob position

    int oversampling() const noexcept { return oversampler.factor(); }

    // Activation: chooseRates, drum setup, warmUp and start at the operating point, settle,
    // calibrate; then the given dry trimmer setting.
    void init(double hostRate, const Setting& setting, double mains, double level, double varispeed);

    // Moves the circuits whose knobs or switches the setting moved to it; they go on from
    // their present state. Knobs move over `knobGlide` circuit samples, switches at once.
    // Allocates nothing: the audio thread calls it while a knob turns.
    void apply(const Setting& setting);

    // Knobs move in small steps, one per settings update of the shell; the circuits move to
    // each step in a straight line over the update's length (in host samples), so the steps
    // join into a line instead of a staircase. 0 (after init): every step lands at once.
    void setKnobGlide(int hostSamples) noexcept { knobGlide = hostSamples * oversampling() / hostConverter.factor; }

    // Level: input volts at host full scale.
    void setLevel(double volts) noexcept { level = volts; }
    // Drum speed from mains (Hz) and varispeed (clamped, see clampVarispeed); the drum glides
    // to it when either changed.
    void setDrumSpeed(double mainsHz, double varispeed) noexcept;
    // Drum eccentricity and worn spot, amount 0..1 (see Drum::setWobble).
    void setWobble(double amount) noexcept { drum.setWobble(amount); }
    // Playback-head positions in head-spacing units: glided to, or placed at once.
    void setHeadTargets(const std::array<double, 4>& units) noexcept { drum.setHeadTargets(units); }
    void placeHeads(const std::array<double, 4>& units) noexcept { drum.placeHeads(units); }

    // One engine-rate sample: host sample in (full scale 1.0), output before the output gain.
    double step(double x) noexcept;

    // One host-rate sample: through the host-rate conversion and, once per conversion block,
    // one engine step.
    double hostStep(double x) noexcept;

    // False when a non-finite value has got into the circuits, converters or couplings.
    bool finite() const noexcept;

    // Brings the circuits and converters back to the state they had after activation and
    // silences the drum: a poisoned state would otherwise stay silent until reactivation.
    void recover() noexcept;

private:
    double recordStep(double in, double grid, double& headCurrent) noexcept;
    // The record circuit for one circuit-rate sample, at its own rate.
    double recordSide(double in, double grid, double& headCurrent) noexcept;
    double playbackStep() noexcept;
    double circuitStep(double in, double& peak) noexcept;

    // Engine rate (the host rate, or a half or a quarter of it), circuit rate, conversions
    // and latency for a host rate.
    void chooseRates(double hostRate);
    // Compiles both circuits for a setting at the circuit rate and puts them at the warm
    // circuits' operating point.
    void start(const WarmCircuits& warm, const Setting& setting);
    // Runs 50 ms of silence with the drum stopped, so the circuits settle at the new rate.
    void settle() noexcept;

    // What recover() restores, taken at the end of init; same sizes for every setting.
    struct Snapshot {
        std::vector<double> recordX, recordVp, recordIp, playbackX, playbackVp, playbackIp;
        HostRateConverter hostConverter;
        Oversampler oversampler;
        RecordOversampler recordOversampler;
        double feedbackGrid = 0, dry = 0;
    } settled_;
};

}  // namespace korvel
