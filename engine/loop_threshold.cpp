#include "engine/loop_threshold.h"

namespace korvel {

double loopThreshold(double s) {
    static constexpr double S[] = {0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.4, 1.7, 2.0, 2.2, 2.4};
    static constexpr double T[] = {1.05, 0.97, 0.93, 0.89, 0.82, 0.75, 0.62, 0.46, 0.31, 0.23, 0.16};
    constexpr int n = sizeof S / sizeof S[0];
    // NaN and slow drums: the loop cannot reach unity gain with the knob at its end.
    if (!(s > S[0])) return 2.0;
    if (s >= S[n - 1]) return T[n - 1];
    int j = 0;
    while (s > S[j + 1]) ++j;
    return T[j] + (s - S[j]) / (S[j + 1] - S[j]) * (T[j + 1] - T[j]);
}

}  // namespace korvel
