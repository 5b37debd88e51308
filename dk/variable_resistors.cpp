/*
 * Corrects a compiled system for changed resistor conductances without compiling it again. reset()
 * copies the compiled matrices, and moveTo() solves a small system for the correction M and sets
 * up a line from the present correction to the new one. In each sample openVoltages() comes first,
 * then beginSample(), which moves along the line and updates Zpp; once the port currents are
 * solved, currents() gives the resistor currents that addToBranches() and addToOutputs() apply. M,
 * its products and the corrected Zpp share one array, so one blend moves them together.
 */
#include "dk/variable_resistors.h"

#include <algorithm>
#include <cmath>

#include "dk/column_kernels.h"
#include "dk/mat.h"

namespace dk {

namespace {

// Rounds up to a multiple of 4: 5 gives 8, while 4 stays 4 and 0 stays 0.
constexpr int padded(int rows) { return (rows + 3) & ~3; }

// A matrix by columns, each padded with zeros to padded(rows) entries.
void byColumns(const Mat& from, std::vector<double>& to) {
    const int rows = padded(from.rows);
    to.assign(std::size_t(rows) * std::size_t(from.cols), 0.0);
    for (int r = 0; r < from.rows; ++r)
        for (int c = 0; c < from.cols; ++c) to[std::size_t(c) * rows + r] = from(r, c);
}

// Solves A X = B in place for an n by n row-major A and n by k row-major B (partial pivoting);
// false on a pivot below pivotMin or a value that is not finite.
bool solveInPlace(int n, int k, double* a, double* b) noexcept {
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
        // Written as a negated >= so that a NaN pivot is refused too.
        if (!(std::fabs(a[p * n + c]) >= pivotMin)) return false;
        if (p != c) {
            std::swap_ranges(a + c * n, a + c * n + n, a + p * n);
            std::swap_ranges(b + c * k, b + c * k + k, b + p * k);
        }
        const double rcp = 1.0 / a[c * n + c];
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] * rcp;
            if (f == 0.0) continue;
            // Starts at column c because the entries to its left were already eliminated.
            for (int j = c; j < n; ++j) a[r * n + j] -= f * a[c * n + j];
            for (int j = 0; j < k; ++j) b[r * k + j] -= f * b[c * k + j];
        }
    }
    // Back substitution from the last row up: row r needs the solutions of the rows below it,
    // which b already holds.
    for (int r = n - 1; r >= 0; --r) {
        const double rcp = 1.0 / a[r * n + r];
        for (int j = 0; j < k; ++j) {
            double s = b[r * k + j];
            for (int c = r + 1; c < n; ++c) s -= a[r * n + c] * b[c * k + j];
            b[r * k + j] = s * rcp;
        }
    }
    for (int i = 0; i < n * k; ++i)
        if (!std::isfinite(b[i])) return false;
    return true;
}

}  // namespace

// Expects sys.Zpp at its compiled values, because the copy taken here is the base of later
// corrections. A system that is not ready counts as having no resistors, and a move still under
// way is dropped.
void VariableResistors::reset(const Sys& sys) {
    m_ = sys.ready ? sys.nVar : 0;
    S_ = sys.nState;
    U_ = sys.nIn;
    P_ = sys.nPort;
    O_ = sys.nOut;
    active_ = false;
    left_ = length_ = 0;
    if (m_ == 0) return;
    const std::size_t m = std::size_t(m_);
    const int stride = alignedStride(S_ + U_);
    open_.assign(m * std::size_t(stride), 0.0);
    for (int r = 0; r < m_; ++r) {
        double* row = open_.data() + std::size_t(r) * std::size_t(stride);
        std::copy(sys.Zvx.row(r), sys.Zvx.row(r) + S_, row);
        std::copy(sys.Zvu.row(r), sys.Zvu.row(r) + U_, row + S_);
    }
    byColumns(sys.Zvp, zvp_);
    byColumns(sys.Zxv, zxv_);
    byColumns(sys.Zpv, zpv_);
    byColumns(sys.Zov, zov_);
    zvv_.assign(sys.Zvv.data.begin(), sys.Zvv.data.end());
    zpp0_.assign(sys.Zpp.data.begin(), sys.Zpp.data.end());
    currentsAt_ = 0;
    // Offsets of the blocks within a line. For 2 resistors and 5 ports, the currents block takes 4
    // * 7 = 28 entries, the ports block 8 * 2 = 16, and Zpp starts at 44 for a line of 69.
    portsAt_ = padded(m_) * (m_ + P_);
    zppAt_ = portsAt_ + padded(P_) * m_;
    const std::size_t line = std::size_t(zppAt_) + zpp0_.size();
    for (std::vector<double>* v : {&lineFrom_, &lineTo_, &lineNow_}) {
        v->assign(line, 0.0);
        std::copy(zpp0_.begin(), zpp0_.end(), v->begin() + zppAt_);
    }
    solve_.assign(m * m, 0.0);
    rhs_.assign(m * m, 0.0);
    x_.assign(std::size_t(m_ + P_), 0.0);
    // Shared by all the column products, so it is sized for the tallest padded block.
    sum_.assign(std::size_t(padded(std::max({S_, P_, O_, m_}))), 0.0);
}

// delta is measured from the compiled conductances, not from the present ones. Each failure
// returns before the line is touched, so a move under way carries on unchanged.
bool VariableResistors::moveTo(Sys& sys, const double* delta, int samples) noexcept {
    const int m = m_, P = P_, mRows = padded(m_), pRows = padded(P_);
    if (m == 0) return true;
    bool any = false;
    for (int j = 0; j < m; ++j) {
        if (!std::isfinite(delta[j])) return false;
        any = any || delta[j] != 0.0;
    }
    // M = (I - delta Zvv)^-1 delta, by solving (I - delta Zvv) M = delta.
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    // The extra current is i = delta v with v = kv + Zvv i + Zvp ip, hence i = M (kv + Zvp ip).
    // For one resistor with delta 0.1 and Zvv -2, M is 0.1 / 1.2, about 0.083.
    if (any) {
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c) solve_[r * m + c] = (r == c ? 1.0 : 0.0) - delta[r] * zvv_[r * m + c];
            rhs_[r * m + r] = delta[r];
        }
        if (!solveInPlace(m, m, solve_.data(), rhs_.data())) return false;
    }
    // The line starts where the correction is now. At its end: M, M Zvp, Zpv M and
    // Zpp + Zpv M Zvp, exactly Zpp as compiled where M is zero.
    lineFrom_ = lineNow_;
    std::fill(lineTo_.begin(), lineTo_.begin() + zppAt_, 0.0);
    std::copy(zpp0_.begin(), zpp0_.end(), lineTo_.begin() + zppAt_);
    if (any) {
        double* mz = lineTo_.data() + currentsAt_;  // [M | M Zvp], by columns
        for (int r = 0; r < m; ++r)
            for (int c = 0; c < m; ++c) mz[c * mRows + r] = rhs_[r * m + c];
        for (int c = 0; c < P; ++c)
            for (int r = 0; r < m; ++r) {
                double s = 0.0;
                for (int k = 0; k < m; ++k) s += rhs_[r * m + k] * zvp_[std::size_t(c) * mRows + k];
                mz[(m + c) * mRows + r] = s;
            }
        double* zm = lineTo_.data() + portsAt_;  // Zpv M, by columns
        for (int c = 0; c < m; ++c)
            for (int r = 0; r < P; ++r) {
                double s = 0.0;
                for (int k = 0; k < m; ++k) s += zpv_[std::size_t(k) * pRows + r] * rhs_[k * m + c];
                zm[c * pRows + r] = s;
            }
        // Unlike the padded column blocks, this one is row-major without padding, as in sys.Zpp.
        // It reuses M Zvp from mz.
        double* zpp = lineTo_.data() + zppAt_;
        for (int r = 0; r < P; ++r)
            for (int c = 0; c < P; ++c) {
                double s = 0.0;
                for (int k = 0; k < m; ++k) s += zpv_[std::size_t(k) * pRows + r] * mz[(m + c) * mRows + k];
                zpp[r * P + c] += s;
            }
    }
    // A count of zero or less makes the change at once, through place() below.
    length_ = left_ = std::max(samples, 0);
    active_ = true;
    if (left_ == 0) place(sys, 1.0);
    return true;
}

void VariableResistors::place(Sys& sys, double along) noexcept {
    // The end is copied rather than blended, so no rounding is left and a return to the compiled
    // values gives exact zeros for the test below.
    if (along >= 1.0) {
        lineNow_ = lineTo_;
        // Back at the compiled values: nothing left to correct.
        active_ =
            std::any_of(lineTo_.begin() + currentsAt_, lineTo_.begin() + portsAt_, [](double v) { return v != 0.0; });
    } else {
        // Each block is linear in M, apart from the constant Zpp, so blending them all by the same
        // fraction keeps them consistent with one intermediate M.
        alongLine(lineFrom_.data(), lineTo_.data(), along, int(lineNow_.size()), lineNow_.data());
    }
    std::copy(lineNow_.begin() + zppAt_, lineNow_.end(), sys.Zpp.data.begin());
    sys.portImpedanceChanged();
}

// Sums in scratch first because a stored column has padded(rows) entries while y needs only rows.
void VariableResistors::addBlock(const double* block, int rows, int cols, const double* b, double* y) noexcept {
    std::fill(sum_.begin(), sum_.begin() + padded(rows), 0.0);
    addColumns(block, padded(rows), cols, b, sum_.data());
    for (int r = 0; r < rows; ++r) y[r] += sum_[std::size_t(r)];
}

void VariableResistors::openVoltages(const double* w, double* kv) const noexcept {
    denseApply(open_.data(), m_, S_ + U_, alignedStride(S_ + U_), w, kv);
}

// Moves first, so that vpOpen gets the same M as the Zpp of this sample. With 4 samples the
// fractions are 0.25, 0.5, 0.75 and 1. A true result means that Zpp was rewritten and products
// formed with the old one are stale.
bool VariableResistors::beginSample(Sys& sys, const double* kv, double* vpOpen) noexcept {
    bool changed = false;
    if (left_ > 0) {
        --left_;
        place(sys, left_ == 0 ? 1.0 : 1.0 - double(left_) / length_);
        changed = true;
    }
    addBlock(lineNow_.data() + portsAt_, P_, m_, kv, vpOpen);  // vpOpen += Zpv M kv
    return changed;
}

// Needs the kv and the solved port currents of the same sample. iv is overwritten, not added to.
void VariableResistors::currents(const double* kv, const double* ip, double* iv) noexcept {
    // [M | M Zvp] [kv; ip]
    std::copy(kv, kv + m_, x_.begin());
    std::copy(ip, ip + P_, x_.begin() + m_);
    std::fill(sum_.begin(), sum_.begin() + padded(m_), 0.0);
    addColumns(lineNow_.data() + currentsAt_, padded(m_), m_ + P_, x_.data(), sum_.data());
    std::copy(sum_.begin(), sum_.begin() + m_, iv);
}

// Zxv stays as compiled; the whole effect of the changed conductances is in iv.
void VariableResistors::addToBranches(const double* iv, double* vb) noexcept { addBlock(zxv_.data(), S_, m_, iv, vb); }

void VariableResistors::addToOutputs(const double* iv, double* y) noexcept { addBlock(zov_.data(), O_, m_, iv, y); }

}  // namespace dk
