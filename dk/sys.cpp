/*
 * Turns the dense transfer matrices of a compiled system into sparse rows and multiplies vectors
 * by them. finish() lays related matrices side by side, so that one product covers several terms;
 * chooseLayout() may add a dense copy, which apply() then uses instead. When a correction rewrites
 * Zpp, portImpedanceChanged() brings the forms derived from it up to date. Clearing keeps the
 * vectors' capacity for the next system.
 */
#include "dk/sys.h"

#include <algorithm>
#include <cstdint>

#include "dk/dense.h"

namespace dk {

// The fill test runs in 64-bit integers so that its products do not wrap. With 8 rows of 8
// columns, 39 stored entries pass (390 >= 384) and 38 do not. The sparse arrays stay beside the
// dense copy; portImpedanceChanged() relies on that.
void Sys::Csr::chooseLayout(int n, bool allowDense) {
    ncols = n;
    const std::int64_t r = rows();
    const std::int64_t stored = std::int64_t(val.size());
    if (allowDense && n > 7 && r > 0 && stored * 10 >= r * std::int64_t(n) * 6) {
        const int stride = alignedStride(n);
        full.assign(std::size_t(r) * std::size_t(stride), 0.0);
        for (std::int64_t i = 0; i < r; ++i)
            for (int k = rowp[i]; k < rowp[i + 1]; ++k)
                full[std::size_t(i) * std::size_t(stride) + std::size_t(col[k])] = val[k];
        dense = true;
    } else {
        full.clear();
        dense = false;
    }
}

void Sys::Csr::clear() {
    // rowp holds one entry more than there are rows, so a lone 0 means no rows.
    rowp.assign(1, 0);
    col.clear();
    val.clear();
    full.clear();
    ncols = 0;
    dense = false;
}

void Sys::Csr::reserveFull(int rows, int n) {
    const std::size_t r = std::size_t(std::max(rows, 0)), c = std::size_t(std::max(n, 0));
    rowp.reserve(r + 1);
    col.reserve(r * c);
    val.reserve(r * c);
    full.reserve(r * std::size_t(alignedStride(int(c))));
}

// y must not overlap x, since later rows still read x after y[i] is written. A row of five entries
// sums 0, 2 and 4 in s0 and 1 and 3 in s1; an empty row gives 0.
void Sys::Csr::apply(const double* x, double* y) const noexcept {
    const int r = rows();
    if (dense) {
        denseApply(full.data(), r, ncols, alignedStride(ncols), x, y);
        return;
    }
    const int* c = col.data();
    const double* v = val.data();
    for (int i = 0; i < r; ++i) {
        double s0 = 0.0, s1 = 0.0;
        int k = rowp[i];
        const int end = rowp[i + 1];
        for (; k + 2 <= end; k += 2) {
            s0 += v[k] * x[c[k]];
            s1 += v[k + 1] * x[c[k + 1]];
        }
        if (k < end) s0 += v[k] * x[c[k]];
        y[i] = s0 + s1;
    }
}

namespace {

// Rows made of the same rows of several matrices laid side by side; exact zeros are dropped
// (NaN is kept, so a poisoned coupling stays visible).
void build(Sys::Csr& s, std::initializer_list<const Mat*> parts, int rows, int ncols) {
    // Sized for every entry up front and cut to length after: the playback circuit's rows are
    // nearly full, and appending entry by entry cost more than filling them.
    std::size_t most = 0;
    for (const Mat* m : parts) most += std::size_t(std::min(rows, m->rows)) * std::size_t(m->cols);
    s.rowp.resize(std::size_t(rows > 0 ? rows : 0) + 1);
    s.rowp[0] = 0;
    s.col.resize(most);
    s.val.resize(most);
    int* col = s.col.data();
    double* val = s.val.data();
    int k = 0;
    for (int r = 0; r < rows; ++r) {
        int base = 0;
        for (const Mat* m : parts) {
            if (r < m->rows) {
                const double* row = m->row(r);
                for (int c = 0; c < m->cols; ++c)
                    if (row[c] != 0.0) {
                        col[k] = base + c;
                        val[k] = row[c];
                        ++k;
                    }
            }
            // Advances even where m has no row r, so that the next matrix keeps its columns: after
            // Zxx 3 wide and Zxu 1 wide, Zxi starts at column 4.
            base += m->cols;
        }
        s.rowp[std::size_t(r) + 1] = k;
    }
    s.col.resize(std::size_t(k));
    s.val.resize(std::size_t(k));
    s.chooseLayout(ncols, false);
}

// ZppT and the port impedance's sparse form from Zpp.
void fillPortImpedance(Sys& sys) {
    sys.ZppT.reshape(sys.Zpp.cols, sys.Zpp.rows);
    for (int r = 0; r < sys.Zpp.rows; ++r)
        for (int c = 0; c < sys.Zpp.cols; ++c) sys.ZppT(c, r) = sys.Zpp(r, c);
    build(sys.portImpedance, {&sys.Zpp}, sys.nPort, sys.nPort);
}

}  // namespace

void Sys::portImpedanceChanged() {
    const int P = nPort;
    Csr& z = portImpedance;
    // P * P stored entries mean that no zero was dropped, so val runs in the same row-major order
    // as Zpp. With fewer, positions could shift, and the form is rebuilt.
    if (int(z.val.size()) != P * P || ZppT.rows != P) {
        fillPortImpedance(*this);
        z.chooseLayout(P, true);
        return;
    }
    // Every entry stored, row by row: the new values go in place.
    std::copy(Zpp.data.begin(), Zpp.data.end(), z.val.begin());
    for (int r = 0; r < P; ++r)
        for (int c = 0; c < P; ++c) ZppT(c, r) = Zpp(r, c);
    // Only the first P entries of a row are rewritten; the padding up to the stride stays zero.
    if (z.dense)
        for (int r = 0; r < P; ++r)
            std::copy(Zpp.row(r), Zpp.row(r) + P, z.full.begin() + std::ptrdiff_t(r) * alignedStride(P));
}

void Sys::finish() {
    const int S = nState, U = nIn, P = nPort, O = nOut;
    // The columns follow the order x, u, port currents, so this product reads just the front of
    // the vector that branch and outp multiply.
    build(portOpenCircuit, {&Zpx, &Zpu}, P, S + U);
    fillPortImpedance(*this);
    build(branch, {&Zxx, &Zxu, &Zxi}, S, S + U + P);
    build(outp, {&Zox, &Zou, &Zop}, O, S + U + P);
}

}  // namespace dk

namespace dk {

void Sys::clear() {
    nNodes = nState = nPort = nIn = nOut = nCap = nVar = 0;
    T = 0.0;
    gC.clear();
    gL.clear();
    inductorFirstState.clear();
    clearMatrices();
}

void Sys::clearMatrices() {
    for (Mat* m :
         {&Zxx, &Zxu, &Zxi, &Zpx, &Zpu, &Zpp, &Zox, &Zou, &Zop, &ZppT, &Zxv, &Zpv, &Zov, &Zvx, &Zvu, &Zvp, &Zvv})
        m->reshape(0, 0);
    for (Csr* c : {&portOpenCircuit, &portImpedance, &branch, &outp}) c->clear();
    // With ready false, VariableResistors::reset() takes the system as having no variable
    // resistors.
    ready = false;
}

// Reads the counts, so they must be set first; the shapes are those finish() builds.
void Sys::reserveFull() {
    const int S = nState, U = nIn, P = nPort, O = nOut;
    portOpenCircuit.reserveFull(P, S + U);
    portImpedance.reserveFull(P, P);
    branch.reserveFull(S, S + U + P);
    outp.reserveFull(O, S + U + P);
}

}  // namespace dk
