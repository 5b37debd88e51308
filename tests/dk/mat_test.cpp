#include "dk/mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

}  // namespace
