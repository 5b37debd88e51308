#include "engine/drum.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "engine/dot_backward.h"
#include "engine/drum_fir.h"
#include "engine/fractional_read.h"
#include "engine/wear_blur.h"

namespace korvel {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int SPEEDS = 27;                       // FIR table entries
constexpr int NOMINAL_ENTRY = 16;                // entry of the nominal speed
constexpr double LN_STEP = 0.09116077839697724;  // ln sqrt(1.2), table step
constexpr int KERNELS = 160;
constexpr double LN_WIDEST = 8.006367567650246;  // ln 3000: kernel widths 0.02 ... 60 samples

}  // namespace

double clampVarispeed(double varispeed) noexcept {
    return std::isfinite(varispeed) ? std::clamp(varispeed, 0.25, 2.0) : 1.0;
}

double speedFactor(double mainsHz, double varispeed) noexcept { return mainsHz / 50 * clampVarispeed(varispeed); }

double drumSpeed(double nominal, double mains, double varispeed) noexcept {
    const double v = mains * nominal / 50.0 * varispeed;
    if (!std::isfinite(v)) return nominal;
    return std::clamp(v, DRUM_SLOWEST * nominal, DRUM_FASTEST * nominal);
}

void Drum::setup(double rate, double mains, double varispeed) {
    fs = rate;
    speedCoef = 1.0 - std::exp(-1.0 / (0.4 * fs));
    posCoef = 1.0 - std::exp(-1.0 / (0.15 * fs));

    // One revolution at the slowest speed plus 50 ms and 8 samples.
    const double samples = std::ceil((circ / (DRUM_SLOWEST * nominal) + 0.05) * fs) + 8;
    // A rate of hundreds of MHz (or NaN) asks for a ring no int can count: refuse it, so the
    // conversion below stays defined and activation fails cleanly.
    if (!(samples <= INT_MAX)) throw std::length_error("drum ring too long for this rate");
    len = int(samples);
    mag.assign(len, 0.0f);
    head.assign(len, 0.0f);
    pos = 0;
    recLp = 0;
    saturation.clear();
    saturationDelay_ = WireSaturation::delay();
    phase = 0;

    firHalf = int(std::ceil(0.0012 * fs));
    firLen = 2 * firHalf + 1;
    fir.assign(firLen, 0.0);
    firTab.assign(SPEEDS, {});

    // Normalise every entry by the nominal filter, so the head output follows the
    // speed as a differentiating head does. The reference frequency stays well
    // below the drum's Nyquist frequency, where the odd FIR's gain is zero.
    const double fRef = std::min(1000.0, fs / 8.0);
    const auto entrySpeed = [&](int i) { return nominal * std::pow(1.0954451150103321, i - NOMINAL_ENTRY); };
    auto& ref = firTab[NOMINAL_ENTRY];
    ref = headFir(fs, firHalf, nominal, lift, gap);
    const double g16 = firGain(ref, fs, fRef);
    if (g16 > 0)
        for (double& t : ref) t /= g16;
    for (int i = 0; i < SPEEDS; ++i) {
        if (i == NOMINAL_ENTRY) continue;
        auto& h = firTab[i];
        h = headFir(fs, firHalf, entrySpeed(i), lift, gap);
        const double g = g16 > 0 ? g16 : firGain(h, fs, fRef);
        if (g > 0)
            for (double& t : h) t /= g;
    }

    blurHalf = int(std::ceil(0.004 * fs));
    recentLen = int(std::bit_ceil(unsigned(2 * blurHalf + 2)));
    recent = 0;
    headCopy.assign(2 * recentLen, 0.0f);
    wearTrack.assign(2 * recentLen, 0.0f);
    blank_ = true;
    blurLeft = 0;

    // Sample-integrated Lorentzian of half-width e; tap j serves both sides.
    kernels.assign(KERNELS, {});
    for (int k = 0; k < KERNELS; ++k) {
        const double e = 0.02 * std::pow(3000.0, k / double(KERNELS - 1));
        const int n = std::min(blurHalf, int(std::ceil(20.0 * e)));
        auto& kern = kernels[k];
        kern.resize(n + 1);
        for (int j = 0; j <= n; ++j) kern[j] = float((std::atan((j + 0.5) / e) - std::atan((j - 0.5) / e)) / PI);
    }

    speed = targetSpeed = drumSpeed(nominal, mains, varispeed);
    followSpeed();
}

void Drum::setLevels(const DrumLevels& levels) noexcept {
    sat = levels.saturation;
    hiss = levels.hiss;
    playbackGain = levels.playbackGain;
}

void Drum::setSpeed(double mainsHz, double varispeed) noexcept { targetSpeed = drumSpeed(nominal, mainsHz, varispeed); }

void Drum::setWobble(double amount) noexcept {
    double w = amount;
    if (!std::isfinite(w) || !(w > 0)) w = 0;
    if (w >= 1) w = 1;
    wobble = 0.01 * w;
    wear = 3e-5 * w;
}

// FIR, record low-pass and timing for the present speed.
void Drum::followSpeed() noexcept {
    const double k = std::log(speed / nominal) / LN_STEP + NOMINAL_ENTRY;
    int b = 0;
    double f = 0.0;
    if (k > 0) {
        if (k < SPEEDS - 1) {
            b = int(k);
            f = k - b;
        } else {
            b = SPEEDS - 2;
            f = 1.0;
        }
    }
    const double* lo = firTab[b].data();
    const double* hi = firTab[b + 1].data();
    for (int m = 0; m < firLen; ++m) fir[m] = lo[m] * (1.0 - f) + hi[m] * f;

    recLpCoef = 1.0 - std::exp(-2.0 * PI * recLpHz * (speed / nominal) / fs);
    spacingTime = spacing / speed;
    revTime = circ / speed;
    phaseStep_ = 1.0 / (revTime * fs);
    stepSin_ = std::sin(2.0 * PI * phaseStep_);
    stepCos_ = std::cos(2.0 * PI * phaseStep_);
    eraseBack_ = std::lround(revTime * fs);
}

void Drum::read(double* out) noexcept {
    if (speed != targetSpeed) {
        speed += (targetSpeed - speed) * speedCoef;
        if (std::fabs(targetSpeed - speed) < 1e-7) speed = targetSpeed;
        followSpeed();
    }
    for (int i = 0; i < 4; ++i) {
        if (headPos[i] == headTarget[i]) continue;
        headPos[i] += (headTarget[i] - headPos[i]) * posCoef;
        if (std::fabs(headTarget[i] - headPos[i]) < 1e-9) headPos[i] = headTarget[i];
    }

    const bool carried = phase == phasorPhase_;
    phase += phaseStep_;
    if (phase >= 1.0 || !carried) {
        if (phase >= 1.0) phase -= 1.0;
        phasorSin_ = std::sin(2.0 * PI * phase);
        phasorCos_ = std::cos(2.0 * PI * phase);
    } else {
        const double s = phasorSin_ * stepCos_ + phasorCos_ * stepSin_;
        phasorCos_ = phasorCos_ * stepCos_ - phasorSin_ * stepSin_;
        phasorSin_ = s;
    }
    phasorPhase_ = phase;
    const double m = phasorSin_;
    const double cosNow = wobble > 0 ? phasorCos_ : 0.0;

    // The read point stays inside the written ring whatever the head positions, with the
    // interpolator's eight samples all written and none overwritten yet.
    const double maxD = len - 2 * FRACTIONAL_READ_TAPS;
    for (int i = 0; i < 4; ++i) {
        const double tau = spacingTime * headPos[i];
        // Subtracting firHalf and the saturation's delay cancels those of the FIR and the
        // saturation's filters.
        double d = (1.0 + flutter * m) * tau * fs - firHalf - saturationDelay_;
        if (wobble > 0) {
            // Delay change of a wire point when the wire runs at (1 + wobble sin 2 pi phase)
            // times the mean speed, taken with the unmodulated delay tau.
            const double turn = tau / revTime;
            if (turn != headTurn_[i]) {
                headTurn_[i] = turn;
                headTurnCos_[i] = std::cos(2.0 * PI * turn);
                headTurnSin_[i] = std::sin(2.0 * PI * turn);
            }
            const double cosThen = phasorCos_ * headTurnCos_[i] + phasorSin_ * headTurnSin_[i];
            d -= wobble * revTime / (2.0 * PI) * (cosThen - cosNow) * fs;
        }
        if (!(d >= 3.0)) d = 3.0;
        if (d > maxD) d = maxD;

        // The read point lies t of the way from the sample whole + 1 old to the one whole + 2
        // old; around it, from four samples older than the newer one to three newer.
        const int whole = int(d);
        const double t = d - whole;
        int first = pos - whole - 5;
        if (first < 0) first += len;
        const float* around = &head[first];
        float wrapped[FRACTIONAL_READ_TAPS];
        if (first + FRACTIONAL_READ_TAPS > len) {
            for (int k = 0; k < FRACTIONAL_READ_TAPS; ++k) wrapped[k] = head[(first + k) % len];
            around = wrapped;
        }
        out[i] = readBetween(*readKernel_, around, 1.0 - t);
    }
}

void Drum::write(double x) noexcept {
    blank_ = false;
    recLp += (x - recLp) * recLpCoef;
    const double b = saturation.run(recLp, sat);

    // The erase magnet leaves a residue of what was written one revolution ago.
    long j = (pos - eraseBack_) % len;
    if (j < 0) j += len;
    double v = mag[j] * erase + b;

    if (hiss > 0) {
        seed = seed * 1664525u + 1013904223u;
        v += ((seed >> 8) * (1.0 / 16777216.0) - 0.5) * hiss;
    }
    mag[pos] = float(v);

    // Head voltage: the head FIR over the newest firLen magnetisation samples.
    const int direct = std::min(firLen, pos + 1);
    double s = dotBackwardBest(&mag[pos], fir.data(), direct);
    if (direct < firLen) s += dotBackwardBest(&mag[len - 1], fir.data() + direct, firLen - direct);
    s *= playbackGain;
    head[pos] = float(s);
    if (++recent == recentLen) recent = 0;
    headCopy[recent] = headCopy[recent + recentLen] = float(s);

    bool blurring = true;
    if (wear > 0) {
        wearTrack[recent] = wearTrack[recent + recentLen] = float(wear * 0.5 * (1.0 - std::cos(2.0 * PI * phase)));
        blurLeft = blurHalf + 1;
    } else {
        wearTrack[recent] = wearTrack[recent + recentLen] = 0.0f;
        if (blurLeft < 1)
            blurring = false;
        else
            blurLeft -= 1;
    }
    if (blurring && blurLeft >= 1) {
        // blurHalf behind the write position every tap of the widest kernel exists.
        int q = pos - blurHalf;
        if (q < 0) q += len;
        blur(q, blurHalf);
    }

    if (++pos == len) pos = 0;
}

void Drum::blur(int q, int age) noexcept {
    const int r = recentIndex(age);                    // q in headCopy and wearTrack
    const double w = wearTrack[r] * 2.0 * fs / speed;  // blur half-width, samples
    if (!(w >= 0.02)) return;
    const double u = w > 60.0 ? 3000.0 : w / 0.02;
    const double a = std::log(u) / LN_WIDEST * (KERNELS - 1);
    const int c = std::min(int(a), KERNELS - 2);
    const double f = a - c;

    // Always from the unblurred copy, so the blur never compounds.
    const std::vector<float>& lo = kernels[c];
    const std::vector<float>& hi = kernels[c + 1];
    const int nLo = int(lo.size()) - 1;
    const int nHi = int(hi.size()) - 1;
    const int nBoth = std::min(nLo, nHi);
    const int nMax = std::max(nLo, nHi);
    const float* hc = headCopy.data();
    const double centre = double(hc[r]);
    double eLo = lo[0] * centre;
    double eHi = hi[0] * centre;
    const auto pairAt = [&](int j) { return double(hc[r + j]) + double(hc[r - j]); };
    // The stretch around r lies whole in headCopy; where q's stretch crosses the end of the
    // wire's ring the terms are summed one by one, as the sound has always been made there.
    if (q - nMax >= 0 && q + nMax < len) {
        eLo = blurSidesBest(eLo, lo.data(), nLo, hc, r);
        eHi = blurSidesBest(eHi, hi.data(), nHi, hc, r);
    } else {
        int j = 1;
        for (; j <= nBoth; ++j) {
            const double p = pairAt(j);
            eLo += lo[j] * p;
            eHi += hi[j] * p;
        }
        for (int i = j; i <= nLo; ++i) eLo += lo[i] * pairAt(i);
        for (int i = j; i <= nHi; ++i) eHi += hi[i] * pairAt(i);
    }
    head[q] = float(f * eHi + (1.0 - f) * eLo);
}

void Drum::clear() noexcept {
    if (!blank_) {
        std::fill(mag.begin(), mag.end(), 0.0f);
        std::fill(head.begin(), head.end(), 0.0f);
        std::fill(headCopy.begin(), headCopy.end(), 0.0f);
        std::fill(wearTrack.begin(), wearTrack.end(), 0.0f);
        blank_ = true;
    }
    blurLeft = 0;
    recLp = 0;
    saturation.clear();
}

}  // namespace korvel
