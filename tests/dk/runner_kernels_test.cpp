#include "dk/runner_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Bitwise equality (the sign of a zero included); any NaN matches any NaN.
bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The scalar forms the kernels reproduce: one entry at a time.
double addCurrentChangesScalar(double* target, const dk::Mat& zppT, int P, const int* ports, int n, const double* ip,
                               const double* ipOld) {
    double moved = 0.0;
    for (int j = 0; j < n; ++j) {
        const int q = ports[j];
        const double d = ip[q] - ipOld[q];
        if (d == 0.0) continue;
        for (int k = 0; k < P; ++k) {
            const double term = d * zppT(q, k);
            target[k] += term;
            moved = dk::maxAbs(moved, term);
        }
    }
    return moved;
}

void updateCapacitorStatesScalar(double* x, const double* gC, const double* v, int n) {
    for (int j = 0; j < n; ++j) x[j] = -(2.0 * gC[j] * v[j] + x[j]);
}

// Values over many decades and both signs, so that any change in the order of the
// operations would show in the last bits.
double mixed(int k, double phase) { return std::sin(1.7 * k + phase) * std::pow(10.0, k % 7 - 3); }

// Port counts around the register width (even bodies, odd tails), ports listed in any order,
// some currents unchanged, and poison in the vector body, in the scalar tail and in a current.
TEST(RunnerKernels, CurrentChangesRepeatTheScalarSumsBitForBit) {
    struct Poison {
        const char* what;
        int q, k;  // entry (q, k) of zppT, or k < 0: the current of port q
        double value;
    };
    // Rows 0 and 2 are changed currents, and later rows run over the same registers.
    const Poison poisons[] = {{"none", 0, 0, 0.0},
                              {"NaN in the body", 0, 0, nan},
                              {"NaN in the tail", 2, 8, nan},
                              {"infinite entry", 2, 3, inf},
                              {"infinite current", 0, -1, inf}};
    for (int P = 1; P <= 9; ++P)
        for (const Poison& poison : poisons) {
            dk::Mat zppT(P, P);
            for (std::size_t k = 0; k < zppT.data.size(); ++k) zppT.data[k] = mixed(int(k), 0.3);
            std::vector<double> ip(P), ipOld(P);
            for (int q = 0; q < P; ++q) {
                ipOld[q] = mixed(q, 1.1);
                ip[q] = q % 3 == 1 ? ipOld[q] : mixed(q + 5, 2.9);  // every third current unchanged
            }
            if (poison.value != 0.0 && poison.q < P) {
                if (poison.k < 0)
                    ip[poison.q] = poison.value;
                else if (poison.k < P)
                    zppT(poison.q, poison.k) = poison.value;
            }
            std::vector<int> ports;  // odd ports downwards, then even ports upwards
            for (int q = P - 1; q >= 0; --q)
                if (q % 2 == 1) ports.push_back(q);
            for (int q = 0; q < P; q += 2) ports.push_back(q);
            std::vector<double> want(P + 1), got(P + 1);
            for (int k = 0; k < P; ++k) want[k] = got[k] = mixed(k, 4.2);
            want[P] = got[P] = 42.0;
            const int n = int(ports.size());
            const double wantMoved =
                addCurrentChangesScalar(want.data(), zppT, P, ports.data(), n, ip.data(), ipOld.data());
            const double gotMoved =
                dk::addCurrentChanges(got.data(), zppT, P, ports.data(), n, ip.data(), ipOld.data());
            SCOPED_TRACE(std::string(poison.what) + ", " + std::to_string(P) + " ports");
            EXPECT_TRUE(sameBits(gotMoved, wantMoved)) << gotMoved << " vs " << wantMoved;
            for (int k = 0; k < P; ++k) EXPECT_TRUE(sameBits(got[k], want[k])) << "entry " << k;
            EXPECT_EQ(got[P], 42.0);  // nothing written past the ports
        }
}

TEST(RunnerKernels, CapacitorUpdatesRepeatTheScalarFormBitForBit) {
    struct Poison {
        const char* what;
        bool placed;
        double value;
    };
    // Placed in the vector body, in x and v alike; negative zeros check the sign of a zero result.
    const Poison poisons[] = {{"none", false, 0.0}, {"NaN", true, nan}, {"infinity", true, inf}, {"-0", true, -0.0}};
    for (int n = 0; n <= 9; ++n)
        for (const Poison& poison : poisons) {
            std::vector<double> gC(n), v(n), want(n + 1), got(n + 1);
            for (int j = 0; j < n; ++j) {
                gC[j] = std::fabs(mixed(j, 0.7));
                v[j] = mixed(j + 3, 1.9);
                want[j] = got[j] = mixed(j + 6, 5.3);
            }
            if (n > 1 && poison.placed) want[1] = got[1] = v[1] = poison.value;
            want[n] = got[n] = 42.0;
            updateCapacitorStatesScalar(want.data(), gC.data(), v.data(), n);
            dk::updateCapacitorStates(got.data(), gC.data(), v.data(), n);
            for (int j = 0; j < n; ++j)
                EXPECT_TRUE(sameBits(got[j], want[j])) << n << " capacitors, entry " << j << ", " << poison.what;
            EXPECT_EQ(got[n], 42.0);
        }
}

}  // namespace
