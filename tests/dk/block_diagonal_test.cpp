/*
 * Drives the block-diagonal search over dense row-major matrices and checks the factorisation it
 * reports. Each case builds a matrix from a fixed seed, steps the search until it stops, then
 * multiplies the returned bases back against the input. General matrices test accuracy and the
 * size of a step, matrices built from chosen blocks test repeated eigenvalues, and non-finite or
 * oversized input must end without a result.
 */
#include "dk/block_diagonal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Matrix = std::vector<double>;

Matrix multiply(const Matrix& a, const Matrix& b, int n) {
    Matrix c(std::size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j) c[i * n + j] += a[i * n + k] * b[k * n + j];
    return c;
}

Matrix randomMatrix(int n, unsigned seed, double spread = 1.0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-spread, spread);
    Matrix m(std::size_t(n) * n);
    for (double& v : m) v = d(gen);
    return m;
}

// S D S^-1 for a block-diagonal D and a random S near the identity (well-conditioned), whose
// inverse is found by the search's own products: S = I + E with small E, S^-1 by a Neumann sum.
Matrix similar(const Matrix& d, int n, unsigned seed) {
    // Entries stay within 0.3 / n, so the absolute values in a row of E sum to at most 0.3 and the
    // powers of E shrink at least that fast. Sixty terms then leave a remainder far below double
    // rounding.
    Matrix e = randomMatrix(n, seed, 0.3 / n);
    Matrix s = e, inv(std::size_t(n) * n, 0.0), term(std::size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i) s[i * n + i] += 1.0, inv[i * n + i] = 1.0, term[i * n + i] = 1.0;
    for (int k = 0; k < 60; ++k) {
        // Here term becomes E^(k+1), and even k subtracts: I - E + E^2 - E^3 and so on.
        term = multiply(term, e, n);
        for (std::size_t i = 0; i < term.size(); ++i) inv[i] += (k % 2 == 0 ? -1.0 : 1.0) * term[i];
    }
    return multiply(multiply(s, d, n), inv, n);
}

struct Outcome {
    bool found = false;
    std::int64_t largestStep = 0;
    int steps = 0;
    int largestBlock = 0;
};

Outcome search(dk::BlockDiagonalSearch& s, const Matrix& a, int n) {
    Outcome o;
    // Room has to be reserved before start, which does not run a matrix larger than the
    // reservation.
    s.reserve(n);
    s.start(a.data(), n, n);
    // The step cap ends the loop even if the search never stops running.
    while (s.running() && o.steps < 100000) {
        o.largestStep = std::max(o.largestStep, s.step());
        ++o.steps;
    }
    o.found = s.found();
    // Block starts carry a closing entry equal to n, so neighbouring differences are the block
    // sizes: 0, 2, 3 means blocks of 2 and 1.
    if (o.found)
        for (std::size_t b = 0; b + 1 < s.blockStart().size(); ++b)
            o.largestBlock = std::max(o.largestBlock, s.blockStart()[b + 1] - s.blockStart()[b]);
    return o;
}

// W V = I, W A V = D, and D is zero outside its blocks.
void expectBlockDiagonalForm(const dk::BlockDiagonalSearch& s, const Matrix& a, int n, double tol) {
    const Matrix v(s.basis(), s.basis() + n * n), w(s.inverseBasis(), s.inverseBasis() + n * n);
    const Matrix d(s.diagonal(), s.diagonal() + n * n);
    const Matrix wv = multiply(w, v, n), wav = multiply(multiply(w, a, n), v, n);
    std::vector<int> blockOf(n);
    const std::vector<int>& starts = s.blockStart();
    // These two checks come before blockOf is filled, since the starts serve as its indices. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(starts.front(), 0);
    ASSERT_EQ(starts.back(), n);
    for (std::size_t b = 0; b + 1 < starts.size(); ++b)
        for (int i = starts[b]; i < starts[b + 1]; ++i) blockOf[i] = int(b);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(wv[i * n + j], i == j ? 1.0 : 0.0, tol) << i << "," << j;
            EXPECT_NEAR(wav[i * n + j], d[i * n + j], tol) << i << "," << j;
            // Coupling between blocks must be exactly zero; the tolerance covers only the
            // comparison with W A V.
            if (blockOf[i] != blockOf[j]) {
                EXPECT_EQ(d[i * n + j], 0.0) << i << "," << j;
            }
        }
}

Matrix blockDiagonal(int n, const std::vector<Matrix>& blocks) {
    Matrix d(std::size_t(n) * n, 0.0);
    int at = 0;
    for (const Matrix& b : blocks) {
        // The side comes from the element count, so 9 values make a 3 by 3 block. The sides must
        // add up to no more than n, or the writes leave the matrix.
        const int m = int(std::lround(std::sqrt(double(b.size()))));
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) d[(at + i) * n + at + j] = b[i * m + j];
        at += m;
    }
    return d;
}

TEST(BlockDiagonal, FindsSmallBlocksOfAGeneralMatrixInSmallSteps) {
    for (const int n : {1, 2, 3, 7, 30, 43}) {
        const Matrix a = randomMatrix(n, 7u + n);
        dk::BlockDiagonalSearch s;
        const Outcome o = search(s, a, n);
        ASSERT_TRUE(o.found) << n;
        expectBlockDiagonalForm(s, a, n, 1e-10);
        // Distinct eigenvalues: every block is one real eigenvalue or a complex pair.
        EXPECT_LE(o.largestBlock, 2) << n;
        // The bound grows with n squared, while a full matrix product grows with n cubed; for n =
        // 43 it is 29648.
        EXPECT_LE(o.largestStep, 16 * std::int64_t(n) * n + 64) << n;
    }
}

TEST(BlockDiagonal, KeepsRepeatedAndDefectiveEigenvaluesTogether) {
    // Eigenvalues 0.9 ± 0.2j, a complex pair that no real basis can split.
    const Matrix rot = {0.9, 0.2, -0.2, 0.9};
    const Matrix jordan = {0.5, 1.0, 0.0, 0.0, 0.5, 1.0, 0.0, 0.0, 0.5};
    struct Case {
        const char* name;
        int n;
        std::vector<Matrix> blocks;
        // An upper limit only: two equal complex pairs may share a block of 4, and a finer split
        // passes too.
        int largestAtMost;
    } cases[] = {
        {"three equal reals among others", 8, {{0.3}, {0.7}, {0.3}, {-0.2}, {0.3}, rot}, 3},
        {"a repeated complex pair", 6, {rot, {0.1}, rot, {0.95}}, 4},
        {"a Jordan block", 7, {jordan, {0.1}, {-0.4}, rot}, 3},
        {"all equal", 5, {{0.4}, {0.4}, {0.4}, {0.4}, {0.4}}, 5},
    };
    for (const Case& c : cases) {
        const Matrix a = similar(blockDiagonal(c.n, c.blocks), c.n, 11);
        dk::BlockDiagonalSearch s;
        const Outcome o = search(s, a, c.n);
        ASSERT_TRUE(o.found) << c.name;
        expectBlockDiagonalForm(s, a, c.n, 1e-9);
        EXPECT_LE(o.largestBlock, c.largestAtMost) << c.name;
    }
}

TEST(BlockDiagonal, RefusesWhatItCannotTrust) {
    dk::BlockDiagonalSearch s;
    Matrix a = randomMatrix(6, 3);
    // Row 1, column 2 of the 6 by 6 matrix, a single bad entry off the diagonal.
    a[8] = NAN;
    EXPECT_FALSE(search(s, a, 6).found);
    a[8] = INFINITY;
    EXPECT_FALSE(search(s, a, 6).found);
    // The same object has just been reserved for 6, so this also expects the latest reservation to
    // set the limit.
    s.reserve(4);
    s.start(a.data(), 6, 6);  // larger than reserved
    EXPECT_FALSE(s.running());
    EXPECT_FALSE(s.found());
}

}  // namespace
