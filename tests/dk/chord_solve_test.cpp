#include "dk/chord_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dk/cpu.h"

namespace {

constexpr int N = dk::chordPorts;

// A port impedance and four triode Jacobians of the sizes the circuits give: kilohms against
// millisiemens, so I - Zpp J is far from the identity and every term reaches the last bits.
struct System {
    std::vector<double> zpp = std::vector<double>(N * N);
    std::vector<double> jac = std::vector<double>(16 * N, 0.0);
    std::vector<double> rhs = std::vector<double>(N);

    explicit System(double seed) {
        for (int q = 0; q < N; ++q)
            for (int c = 0; c < N; ++c)
                zpp[q * N + c] = (q == c ? 2e4 : 3e3) * std::sin(seed + 1.3 * q + 0.7 * c * c) + (q == c ? 3e4 : 0.0);
        for (int d = 0; d < N; d += 2) {
            jac[d * 16 + 0] = 1e-7 * (1.5 + std::cos(seed * d));  // grid current
            jac[(d + 1) * 16 + 0] = 1.6e-3 * (1.2 + std::sin(seed + d));
            jac[(d + 1) * 16 + 1] = 1.5e-5 * (1.1 + std::cos(seed + 2 * d));
        }
        for (int q = 0; q < N; ++q) rhs[q] = std::cos(seed * q) * std::pow(10.0, q % 4 - 2);
    }

    // (I - Zpp J) v, the product the solution must give back.
    std::vector<double> apply(const std::vector<double>& v) const {
        std::vector<double> out(N);
        for (int q = 0; q < N; ++q) {
            double s = v[q];
            for (int d = 0; d < N; d += 2)
                for (int j = 0; j < 2; ++j)
                    s -= (zpp[q * N + d] * jac[d * 16 + j] + zpp[q * N + d + 1] * jac[(d + 1) * 16 + j]) * v[d + j];
            out[q] = s;
        }
        return out;
    }
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The vector kernel repeats its scalar twin bit for bit, and both solve the system.
TEST(ChordSolve, KernelRepeatsItsTwinAndSolvesTheSystem) {
    for (const double seed : {0.1, 0.7, 1.9, 3.3, 5.2}) {
        const System s(seed);
        std::vector<double> twin = s.rhs, avx2 = s.rhs;
        ASSERT_TRUE(dk::chordSolveFma(s.zpp.data(), s.jac.data(), 1e-3, twin.data())) << seed;
        const std::vector<double> back = s.apply(twin);
        for (int q = 0; q < N; ++q) EXPECT_NEAR(back[q], s.rhs[q], 1e-12) << "seed " << seed << " port " << q;
        if (!dk::cpuHasAvx2Fma()) continue;
        ASSERT_TRUE(dk::chordSolveAvx2Fma(s.zpp.data(), s.jac.data(), 1e-3, avx2.data())) << seed;
        for (int q = 0; q < N; ++q) EXPECT_TRUE(sameBits(avx2[q], twin[q])) << "seed " << seed << " port " << q;
    }
}

// A pivot below the bound, or one that is not a number, refuses the system rather than
// amplifying rounding without row exchanges.
TEST(ChordSolve, SmallOrNonNumberPivotsRefuseTheSystem) {
    struct Case {
        const char* name;
        void (*spoil)(System&);
    };
    const Case cases[] = {
        // a[0][0] = 1 - (Zpp[0][0] j0[0] + Zpp[0][1] j1[0]) brought to 1e-4
        {"small first pivot",
         [](System& s) {
             s.zpp[1] = 0.0;
             s.zpp[0] = (1.0 - 1e-4) / s.jac[0];
         }},
        {"NaN slope of the last device", [](System& s) { s.jac[7 * 16 + 1] = notANumber; }},
        {"NaN impedance", [](System& s) { s.zpp[3 * N + 2] = notANumber; }},
    };
    for (const Case& c : cases) {
        System s(0.4);
        c.spoil(s);
        std::vector<double> twin = s.rhs, avx2 = s.rhs;
        EXPECT_FALSE(dk::chordSolveFma(s.zpp.data(), s.jac.data(), 1e-3, twin.data())) << c.name;
        if (dk::cpuHasAvx2Fma()) {
            EXPECT_FALSE(dk::chordSolveAvx2Fma(s.zpp.data(), s.jac.data(), 1e-3, avx2.data())) << c.name;
        }
    }
}
