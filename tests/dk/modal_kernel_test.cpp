#include "dk/modal_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dk/cpu.h"
#include "dk/dense.h"

namespace {

// The kernel's inputs at one size, filled with values whose products reach the last bits.
struct Layout {
    int n, inputs, diagonals, stride;
    dk::AlignedDoubles columns, band, zPad;
    std::vector<double> s;

    Layout(int n_, int inputs_, int diagonals_)
        : n(n_), inputs(inputs_), diagonals(diagonals_), stride(dk::alignedStride(n_)),
          columns(std::size_t(inputs_) * stride), band(std::size_t(diagonals_) * stride),
          zPad(std::size_t(stride + diagonals_ + 8), 0.0), s(std::size_t(inputs_) + 1) {
        for (int j = 0; j < inputs; ++j) {
            s[j] = std::sin(1.7 * j + 0.3) * 1e3;
            for (int i = 0; i < n; ++i) columns[j * stride + i] = std::cos(0.37 * i * j + i) * 1e-3;
        }
        for (int k = 0; k < diagonals; ++k)
            for (int i = 0; i < n; ++i) band[k * stride + i] = std::sin(0.91 * i + 2.1 * k);
        for (int i = 0; i < n; ++i) zPad[diagonals / 2 + i] = std::cos(3.3 * i) * 0.1;
    }
    dk::ModalKernelArgs args() const { return {columns.data(), band.data(), s.data(), zPad.data(), n, inputs, diagonals, stride}; }
};

// Every size of block and tail the circuits can reach, plus the corners: no inputs, no band
// beyond the diagonal, more states than one pass of the vector kernels takes.
TEST(ModalKernel, VectorKernelsGiveTheScalarTwinsBits) {
    struct Case {
        int n, inputs, diagonals;
    } cases[] = {{1, 1, 1}, {3, 0, 3},   {4, 8, 3},  {5, 13, 7}, {8, 2, 1},  {9, 8, 5},
                 {18, 13, 3}, {43, 8, 5}, {64, 5, 2}, {70, 8, 9}, {131, 3, 4}};
    for (const Case& c : cases) {
        const Layout l(c.n, c.inputs, c.diagonals);
        std::vector<double> want(std::size_t(c.n) + 1, -1.0);
        dk::modalUpdateFma(l.args(), want.data());
        // A simple sum of the same terms, as a check that the twin computes the update at all.
        for (int i = 0; i < c.n; ++i) {
            double sum = 0.0;
            for (int j = 0; j < c.inputs; ++j) sum += l.columns[j * l.stride + i] * l.s[j];
            for (int k = 0; k < c.diagonals; ++k) sum += l.band[k * l.stride + i] * l.zPad[i + k];
            EXPECT_NEAR(want[i], sum, 1e-12 * (1 + std::fabs(sum))) << c.n << " " << i;
        }
        EXPECT_EQ(want[c.n], -1.0) << "wrote past the end at n = " << c.n;
        using Kernel = void (*)(const dk::ModalKernelArgs&, double*);
        std::vector<std::pair<const char*, Kernel>> kernels;
        if (dk::cpuHasAvx2Fma()) kernels.emplace_back("AVX2+FMA", dk::modalUpdateAvx2Fma);
        if (dk::cpuHasAvx512()) kernels.emplace_back("AVX-512", dk::modalUpdateAvx512);
        kernels.emplace_back("dispatched", dk::modalUpdate);
        for (const auto& [name, kernel] : kernels) {
            std::vector<double> got(std::size_t(c.n) + 1, -1.0);
            kernel(l.args(), got.data());
            EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(double) * (c.n + 1)), 0) << name << " at n = " << c.n;
        }
    }
}

}  // namespace
