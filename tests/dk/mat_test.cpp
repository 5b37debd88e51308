#include "dk/mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

dk::Mat make(int n, std::initializer_list<double> v) {
    dk::Mat m(n, n);
    m.data.assign(v);
    return m;
}

// Pivot choice is observable: with (0, 3) in the first column the rows must be exchanged,
// with (2, -2) the upper row stays; both give the exact inverse.
TEST(Invert, PivotingGivesExactInverse) {
    struct Case {
        std::initializer_list<double> a;
        std::initializer_list<double> inv;
    };
    const Case cases[] = {
        {{0, 1, 3, 0}, {0, 1.0 / 3.0, 1, 0}},
        {{2, 1, -2, 1}, {0.25, -0.25, 0.5, 0.5}},
        {{4, 0, 0, 0.5}, {0.25, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        dk::Mat m = make(2, c.a);
        ASSERT_TRUE(dk::invert(m));
        const dk::Mat want = make(2, c.inv);
        EXPECT_EQ(m.rows, 2);
        EXPECT_EQ(m.cols, 2);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(m.data[i], want.data[i]) << i;
    }
}

TEST(Invert, ProductWithSourceIsIdentity) {
    const int n = 7;
    dk::Mat a(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) a(r, c) = std::sin(1.0 + r * 3.1 + c * c * 0.7) + (r == c ? 0.2 : 0.0);
    dk::Mat b = a;
    ASSERT_TRUE(dk::invert(b));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            double s = 0;
            for (int k = 0; k < n; ++k) s += a(r, k) * b(k, c);
            EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-12);
        }
}

TEST(Invert, SingularAndTinyPivots) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::initializer_list<double> a;
        bool ok;
    };
    const Case cases[] = {
        {{1, 0, 2, 0}, false},       // zero column
        {{1e-301, 0, 0, 1}, false},  // only candidate pivot below 1e-300
        {{1e-299, 0, 0, 1}, true},   // just above the threshold
        {{1, 2, 2, 4}, false},       // rank one
        {{nan, 0, nan, 1}, false},   // NaN never becomes a pivot
    };
    for (const Case& c : cases) {
        dk::Mat m = make(2, c.a);
        EXPECT_EQ(dk::invert(m), c.ok);
    }
}

TEST(Invert, EmptyAndMalformed) {
    dk::Mat e;
    EXPECT_TRUE(dk::invert(e));
    EXPECT_EQ(e.rows, 0);
    EXPECT_TRUE(e.data.empty());

    dk::Mat neg;
    neg.rows = -3;
    EXPECT_TRUE(dk::invert(neg));
    EXPECT_EQ(neg.rows, 0);

    dk::Mat rect(2, 3);
    EXPECT_FALSE(dk::invert(rect));
}

// Plain Gauss-Jordan with partial pivoting on the matrix and an identity beside it, every
// column of both worked at every step: what invert must give, entry for entry.
bool invertEveryColumn(dk::Mat& m) {
    const int n = m.rows;
    dk::Mat b(n, n);
    for (int i = 0; i < n; ++i) b(i, i) = 1.0;
    for (int j = 0; j < n; ++j) {
        int p = j;
        double best = -1.0;
        for (int i = j; i < n; ++i)
            if (std::fabs(m(i, j)) > best) {
                best = std::fabs(m(i, j));
                p = i;
            }
        if (!(best >= dk::pivotMin)) return false;
        for (int c = 0; c < n; ++c) {
            std::swap(m(j, c), m(p, c));
            std::swap(b(j, c), b(p, c));
        }
        const double rcp = 1.0 / m(j, j);
        for (int c = 0; c < n; ++c) {
            m(j, c) *= rcp;
            b(j, c) *= rcp;
        }
        for (int l = 0; l < n; ++l) {
            const double h = m(l, j);
            if (l == j || h == 0.0) continue;
            for (int c = 0; c < n; ++c) {
                m(l, c) -= h * m(j, c);
                b(l, c) -= h * b(j, c);
            }
        }
    }
    m = b;
    return true;
}

// invert skips the work whose result is never read or stays zero; row exchanges scatter
// where the identity's entries go, and an infinite entry spreads NaN. In every case the
// answer and each entry (NaN for NaN) must be those of the full elimination.
TEST(Invert, SameEntriesAsFullElimination) {
    const double inf = std::numeric_limits<double>::infinity();
    const int n = 9;
    struct Case {
        const char* what;
        double (*entry)(int r, int c);
        double poison;  // put at (5, 2) unless 0
    };
    const Case cases[] = {
        {"dense, pivots from all over", [](int r, int c) { return std::sin(1.0 + r * 3.1 + c * c * 0.7); }, 0},
        {"largest entries last: a row exchange every step",
         [](int r, int c) { return (r + 1.0) * (c + 2.0) * 0.1 + (r == c ? 0.0 : 1.0 / (1 + r + c)); }, 0},
        {"nodal, diagonally dominant", [](int r, int c) { return r == c ? 4.0 : (std::abs(r - c) == 1 ? -1.0 : 0.0); },
         0},
        {"permuted identity", [](int r, int c) { return (r * 4 + 3) % 9 == c ? 1.0 + r : 0.0; }, 0},
        {"infinite entry", [](int r, int c) { return std::cos(0.3 + r * 1.7 - c * 0.9) + (r == c ? 3.0 : 0.0); }, inf},
    };
    for (const Case& k : cases) {
        dk::Mat a(n, n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) a(r, c) = k.entry(r, c);
        if (k.poison != 0) a(5, 2) = k.poison;
        dk::Mat got = a, want = a;
        const bool ok = dk::invert(got);
        ASSERT_EQ(ok, invertEveryColumn(want)) << k.what;
        if (!ok) continue;
        for (int i = 0; i < n * n; ++i) {
            const double g = got.data[std::size_t(i)], w = want.data[std::size_t(i)];
            EXPECT_TRUE(g == w || (std::isnan(g) && std::isnan(w)))
                << k.what << " entry " << i << ": " << g << " vs " << w;
        }
    }
}

}  // namespace
