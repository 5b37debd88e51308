/*
 * Checks how a row-compressed matrix picks and fills its dense copy, and how a system's
 * coefficient matrices are merged into such matrices. The first two tests build rows by appending
 * columns and values and then closing each row. They call chooseLayout last, because it decides
 * from the finished rows whether the dense copy is made. The last test fills the separate matrices
 * of a tiny system and lets finish() derive the merged ones.
 */
#include "dk/sys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

dk::Sys::Csr fromDense(int rows, int cols, const std::vector<double>& a, bool allowDense) {
    dk::Sys::Csr s;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            if (a[r * cols + c] != 0.0) {
                s.col.push_back(c);
                s.val.push_back(a[r * cols + c]);
            }
        // Closing a row records the running count of stored values, so a row without nonzeros
        // repeats the previous count.
        s.rowp.push_back(int(s.val.size()));
    }
    s.chooseLayout(cols, allowDense);
    return s;
}

// The dense form is chosen only when allowed, wider than 7 columns and at least 60 % filled;
// both forms must give the same products.
TEST(Csr, DenseChoiceAndEqualProducts) {
    struct Case {
        int rows, cols, nonzeroEvery;
        bool allow, dense;
    };
    const Case cases[] = {
        {3, 10, 1, true, true},    // full
        {3, 10, 1, false, false},  // not allowed
        {3, 7, 1, true, false},    // too narrow
        {5, 10, 2, true, false},   // half filled
        {0, 10, 1, true, false},   // no rows
    };
    for (const Case& c : cases) {
        std::vector<double> a(std::size_t(c.rows) * c.cols, 0.0), x(c.cols);
        // The + 1.0 keeps entry 0 from being sin(0) = 0, which would be skipped as a zero and
        // lower the intended fill.
        for (int k = 0; k < c.rows * c.cols; ++k)
            if (k % c.nonzeroEvery == 0) a[k] = std::sin(k + 1.0);
        for (int k = 0; k < c.cols; ++k) x[k] = std::cos(3.0 * k);
        const dk::Sys::Csr s = fromDense(c.rows, c.cols, a, c.allow);
        EXPECT_EQ(s.dense, c.dense) << c.rows << "x" << c.cols;
        EXPECT_EQ(s.full.size(), c.dense ? std::size_t(c.rows) * dk::alignedStride(c.cols) : 0u);
        // The 42s show that apply overwrites its output instead of adding to it; the extra element
        // catches a write past the last row.
        std::vector<double> y(std::size_t(c.rows) + 1, 42.0);
        s.apply(x.data(), y.data());
        for (int r = 0; r < c.rows; ++r) {
            double want = 0.0;
            for (int k = 0; k < c.cols; ++k) want += a[r * c.cols + k] * x[k];
            EXPECT_NEAR(y[r], want, 1e-14);
        }
        EXPECT_EQ(y[c.rows], 42.0);  // nothing written past the rows
    }
}

// The dense copy puts every stored value at its column, whether the rows store every column in
// order (taken over as they are), a few columns fewer, or every column out of order.
TEST(Csr, DenseCopyPutsEachValueAtItsColumn) {
    struct Case {
        const char* what;
        bool dropSome, reversed;
    };
    const Case cases[] = {{"full, in order", false, false},
                          {"most columns", true, false},
                          {"full, reversed", false, true},
                          {"most columns, reversed", true, true}};
    const int rows = 3, cols = 9;
    for (const Case& c : cases) {
        std::vector<double> want(std::size_t(rows) * cols, 0.0);
        dk::Sys::Csr s;
        for (int r = 0; r < rows; ++r) {
            for (int k = 0; k < cols; ++k) {
                const int col = c.reversed ? cols - 1 - k : k;
                // Row 0 loses column 2, row 1 column 3 and row 2 column 4, leaving 24 of 27
                // entries, still enough for the dense form.
                if (c.dropSome && col == (r + 2) % cols) continue;
                // Each position has its own nonzero value, row 2 column 0 giving 19, so a
                // misplaced value cannot pass unnoticed.
                want[std::size_t(r) * cols + col] = 1.0 + r * cols + col;
                s.col.push_back(col);
                s.val.push_back(1.0 + r * cols + col);
            }
            s.rowp.push_back(int(s.val.size()));
        }
        s.chooseLayout(cols, true);
        ASSERT_TRUE(s.dense) << c.what;
        const int stride = dk::alignedStride(cols);
        ASSERT_EQ(s.full.size(), std::size_t(rows) * stride) << c.what;
        // The loop runs to the stride, not the column count, so the padding must be zero too.
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < stride; ++k)
                EXPECT_EQ(s.full[std::size_t(r) * stride + k], k < cols ? want[std::size_t(r) * cols + k] : 0.0)
                    << c.what << " row " << r << " column " << k;
    }
}

// With one state, one input and two ports, a branch row has columns 0 for Zxx, 1 for Zxu and 2 to
// 3 for Zxi. The 2.0 therefore lands at column 1 and the NaN at 3.
TEST(SysFinish, DropsExactZerosKeepsNaNAndLaysColumnsSideBySide) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    dk::Sys s;
    s.nState = 1;
    s.nIn = 1;
    s.nPort = 2;
    s.nOut = 0;
    s.Zxx = dk::Mat(1, 1);
    s.Zxu = dk::Mat(1, 1);
    s.Zxi = dk::Mat(1, 2);
    s.Zxx(0, 0) = 0.0;
    s.Zxu(0, 0) = 2.0;
    s.Zxi(0, 1) = nan;
    s.Zpx = dk::Mat(2, 1);
    s.Zpu = dk::Mat(2, 1);
    s.Zpp = dk::Mat(2, 2);
    s.Zpp(0, 1) = 3.0;
    s.Zox = dk::Mat(0, 1);
    s.Zou = dk::Mat(0, 1);
    s.Zop = dk::Mat(0, 2);
    s.finish();
    EXPECT_EQ(s.ZppT(1, 0), 3.0);
    EXPECT_EQ(s.branch.rowp, (std::vector<int>{0, 2}));
    EXPECT_EQ(s.branch.col, (std::vector<int>{1, 3}));
    EXPECT_TRUE(std::isnan(s.branch.val[1]));
    EXPECT_EQ(s.branch.ncols, 4);
    // Only the first port's row holds a value, the 3.0; the second is empty and repeats the count
    // 1.
    EXPECT_EQ(s.portImpedance.rowp, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(s.portOpenCircuit.ncols, 2);
    EXPECT_EQ(s.outp.rows(), 0);
    EXPECT_EQ(s.outp.ncols, 4);
}

}  // namespace
