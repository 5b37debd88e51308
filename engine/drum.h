// The rotating steel-wire drum: a record head writes the record-head current,
// a permanent magnet erases the previous revolution down to a residue, and four
// playback heads read the wire at glided, flutter- and wobble-modulated
// distances behind the record head. Runs at the circuit rate: read, then write.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/fractional_read.h"
#include "engine/wire_saturation.h"

namespace korvel {

// Levels the engine finds by calibrating its circuits (engine/calibration.h).
struct DrumLevels {
    double saturation = 1.0;    // wire saturation level, as record-head current (volts across 1 ohm)
    double hiss = 0;            // peak-to-peak wire noise
    double playbackGain = 1.0;  // scales the heads' differentiated flux to head volts
};

struct Drum {
    double fs = 48000;                             // drum rate, Hz
    double speed = 0.457;                          // present surface speed, m/s
    double circ = 0.375;                           // wire length of one revolution, m
    double spacing = 0.034;                        // head spacing, m
    double lift = 3.1e-5;                          // head-to-wire distance, m
    double gap = 5e-6;                             // playback-head gap length, m
    double recLpHz = 12000;                        // record low-pass corner at nominal speed, Hz
    double sat = 1.0;                              // wire saturation level
    double erase = 0.0032;                         // fraction of the old recording the erase magnet leaves
    double hiss = 0;                               // peak-to-peak wire noise
    double flutter = 5e-4;                         // depth of the once-per-revolution speed modulation
    double playbackGain = 1.0;                     // playback gain
    std::vector<float> mag;                        // magnetisation ring
    std::vector<float> head;                       // head-voltage ring
    int len = 0;                                   // ring length
    int pos = 0;                                   // write index
    double recLp = 0;                              // record low-pass state
    double recLpCoef = 0;                          // record low-pass coefficient
    WireSaturation saturation;                     // the wire's saturation, sat * tanh(x / sat)
    double phase = 0;                              // rotation phase, 0 <= phase < 1
    std::uint32_t seed = 22222;                    // noise generator state
    int firLen = 0;                                // 2 * firHalf + 1
    int firHalf = 0;                               // FIR centre delay, samples
    std::vector<double> fir;                       // head FIR for the present speed
    std::vector<std::vector<double>> firTab;       // head FIRs for 27 speeds, sqrt(1.2) apart
    double spacingTime = 0.074;                    // seconds per head-spacing unit at the present speed
    double revTime = 0.82;                         // seconds per revolution at the present speed
    std::array<double, 4> headPos{1, 2, 3, 4};     // present head positions, spacing units
    std::array<double, 4> headTarget{1, 2, 3, 4};  // target head positions
    double posCoef = 0;                            // head-position glide coefficient
    double wobble = 0;                             // relative speed modulation from drum eccentricity
    double nominal = 0.457;                        // nominal surface speed, m/s
    double targetSpeed = 0.457;                    // speed to glide to
    double speedCoef = 0;                          // speed glide coefficient
    double wear = 0;                               // depth of the worn spot, m
    int blurHalf = 0;                              // half-length limit of the wear blur and its look-back
    int blurLeft = 0;                              // blurring still to do after the wear was switched off
    // The blur looks back no more than 2 blurHalf writes, so the unblurred head voltage and the
    // wear recorded with it are kept for the last recentLen writes only (a power of two), each
    // written twice, recentLen apart, so that any stretch of them lies whole in memory.
    int recentLen = 0;
    int recent = 0;                           // index of the newest write, 0 .. recentLen - 1
    std::vector<float> headCopy;              // unblurred head voltage, 2 recentLen
    std::vector<float> wearTrack;             // extra head-to-wire distance per write, m, 2 recentLen
    std::vector<std::vector<float>> kernels;  // 160 one-sided blur kernels

    // Sizes and fills everything for rate fs; the speed starts at its target.
    void setup(double fs, double mains, double varispeed);

    // Saturation, hiss and playback gain at once.
    void setLevels(const DrumLevels& levels) noexcept;
    // The speed glides to that of mains (Hz) and varispeed, as drumSpeed gives it.
    void setSpeed(double mainsHz, double varispeed) noexcept;
    // Eccentricity and worn spot together: amount 0..1 (clamped; not finite counts as 0)
    // of 1 % speed modulation and a 30 um deep worn spot.
    void setWobble(double amount) noexcept;
    // Head positions, in head-spacing units, that the heads glide to.
    void setHeadTargets(const std::array<double, 4>& units) noexcept { headTarget = units; }
    // Heads put at these positions at once, without a glide.
    void placeHeads(const std::array<double, 4>& units) noexcept { headPos = headTarget = units; }

    // The four head signals of this sample, scaled by playbackGain; advances the glides.
    void read(double* out) noexcept;
    // Records one sample of record-head current (volts across 1 ohm).
    void write(double x) noexcept;
    // The head voltage as read before any blur, `age` writes ago (0: the newest);
    // age < recentLen.
    float unblurred(int age) const noexcept { return headCopy[recentIndex(age)]; }
    // Silence on the wire; position, phase, speed, heads and filters stay.
    void clear() noexcept;

private:
    void followSpeed() noexcept;
    // q: the ring index of the sample to blur, `age` writes old.
    void blur(int q, int age) noexcept;
    // Where the write `age` writes old lies in headCopy and wearTrack, with the stretch of
    // the recentLen - 1 writes before it whole below it.
    int recentIndex(int age) const noexcept { return recent + recentLen - age; }

    // Set with the speed, not per sample: the phase advance per sample and the
    // distance back to the erase magnet's residue, both from revTime * fs.
    double phaseStep_ = 0;
    // Low-frequency delay of the saturation's filters, drum samples.
    double saturationDelay_ = 0;
    // The heads' interpolator.
    const FractionalReadKernel* readKernel_ = &fractionalReadKernel();
    long eraseBack_ = 0;
    // sin and cos of 2 pi phase, carried from sample to sample by rotating through the phase
    // step (its cos and sin set with the speed) instead of two library calls per sample. They
    // hold for phasorPhase; any other phase, and every wrap of the revolution, takes them afresh.
    double phasorSin_ = 0, phasorCos_ = 1, phasorPhase_ = 0;
    double stepSin_ = 0, stepCos_ = 1;
    // Each head's place on the revolution, tau / revTime, with its cos and sin of 2 pi times it:
    // Wobble needs cos 2 pi (phase - tau / revTime) per head and sample, taken by the angle
    // difference from the carried phase; the place moves only with the heads or the speed.
    std::array<double, 4> headTurn_{-1, -1, -1, -1}, headTurnCos_{}, headTurnSin_{};
    // No write since setup or the last clear: the rings are all zero, and clear (the first
    // block after every activation) need not sweep megabytes of them again.
    bool blank_ = true;
};

// Speed table limits: 1.2^-8 and 1.2^5 times the nominal speed.
constexpr double DRUM_SLOWEST = 0.2325680393613781;
constexpr double DRUM_FASTEST = 2.488319999999998;

// Varispeed as the drum takes it: clamped to 0.25 .. 2, and 1 for a value that is not finite.
double clampVarispeed(double varispeed) noexcept;

// How many times faster than on 50 Hz mains at varispeed 1 the drum turns: the motor is
// synchronous, so 60 Hz mains turn it 1.2 times faster.
double speedFactor(double mainsHz, double varispeed) noexcept;

// Surface speed for mains (Hz) and varispeed, clamped to the speed table;
// a product that is not finite gives the nominal speed.
double drumSpeed(double nominal, double mains, double varispeed) noexcept;

}  // namespace korvel
