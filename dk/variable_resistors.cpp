#include "dk/variable_resistors.h"

#include <algorithm>
#include <cmath>

#include "dk/column_kernels.h"
#include "dk/mat.h"

namespace dk {

namespace {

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
        if (!(std::fabs(a[p * n + c]) >= pivotMin)) return false;
        if (p != c) {
            std::swap_ranges(a + c * n, a + c * n + n, a + p * n);
            std::swap_ranges(b + c * k, b + c * k + k, b + p * k);
        }
        const double rcp = 1.0 / a[c * n + c];
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] * rcp;
            if (f == 0.0) continue;
            for (int j = c; j < n; ++j) a[r * n + j] -= f * a[c * n + j];
            for (int j = 0; j < k; ++j) b[r * k + j] -= f * b[c * k + j];
        }
    }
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
    for (std::vector<double>* v : {&mFrom_, &mTo_, &mNow_}) v->assign(std::size_t(padded(m_)) * m, 0.0);
    for (std::vector<double>* v : {&zppFrom_, &zppTo_}) v->assign(zpp0_.begin(), zpp0_.end());
    solve_.assign(m * m, 0.0);
    rhs_.assign(m * m, 0.0);
    mzvp_.assign(m * std::size_t(P_), 0.0);
    t_.assign(std::size_t(padded(m_)), 0.0);
    sum_.assign(std::size_t(padded(std::max({S_, P_, O_, m_}))), 0.0);
}

bool VariableResistors::moveTo(Sys& sys, const double* delta, int samples) noexcept {
    const int m = m_, P = P_, rows = padded(m_);
    if (m == 0) return true;
    bool any = false;
    for (int j = 0; j < m; ++j) {
        if (!std::isfinite(delta[j])) return false;
        any = any || delta[j] != 0.0;
    }
    // M = (I - delta Zvv)^-1 delta, by solving (I - delta Zvv) M = delta.
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    if (any) {
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c) solve_[r * m + c] = (r == c ? 1.0 : 0.0) - delta[r] * zvv_[r * m + c];
            rhs_[r * m + r] = delta[r];
        }
        if (!solveInPlace(m, m, solve_.data(), rhs_.data())) return false;
    }
    // The line starts where the correction is now.
    mFrom_ = mNow_;
    zppFrom_.assign(sys.Zpp.data.begin(), sys.Zpp.data.end());
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c) mTo_[std::size_t(c) * rows + r] = rhs_[r * m + c];
    // Zpp + Zpv M Zvp at the line's end; exactly Zpp as compiled where M is zero.
    zppTo_ = zpp0_;
    if (any) {
        const int vpRows = padded(m), pvRows = padded(P);
        std::fill(mzvp_.begin(), mzvp_.end(), 0.0);
        for (int r = 0; r < m; ++r)
            for (int k = 0; k < m; ++k) {
                const double f = rhs_[r * m + k];
                if (f == 0.0) continue;
                for (int c = 0; c < P; ++c) mzvp_[r * P + c] += f * zvp_[std::size_t(c) * vpRows + k];
            }
        for (int r = 0; r < P; ++r)
            for (int c = 0; c < P; ++c) {
                double s = 0.0;
                for (int k = 0; k < m; ++k) s += zpv_[std::size_t(k) * pvRows + r] * mzvp_[k * P + c];
                zppTo_[r * P + c] += s;
            }
    }
    length_ = left_ = std::max(samples, 0);
    active_ = true;
    if (left_ == 0) place(sys, 1.0);
    return true;
}

void VariableResistors::place(Sys& sys, double along) noexcept {
    if (along >= 1.0) {
        mNow_ = mTo_;
        std::copy(zppTo_.begin(), zppTo_.end(), sys.Zpp.data.begin());
        // Back at the compiled values: nothing left to correct.
        active_ = std::any_of(mTo_.begin(), mTo_.end(), [](double v) { return v != 0.0; });
    } else {
        alongLine(mFrom_.data(), mTo_.data(), along, int(mNow_.size()), mNow_.data());
        alongLine(zppFrom_.data(), zppTo_.data(), along, int(zppTo_.size()), sys.Zpp.data.data());
    }
    sys.portImpedanceChanged();
}

void VariableResistors::addBlock(const std::vector<double>& block, int rows, const double* b, double* y) noexcept {
    std::fill(sum_.begin(), sum_.begin() + padded(rows), 0.0);
    addColumns(block.data(), padded(rows), m_, b, sum_.data());
    for (int r = 0; r < rows; ++r) y[r] += sum_[std::size_t(r)];
}

void VariableResistors::openVoltages(const double* w, double* kv) const noexcept {
    denseApply(open_.data(), m_, S_ + U_, alignedStride(S_ + U_), w, kv);
}

bool VariableResistors::beginSample(Sys& sys, const double* kv, double* vpOpen) noexcept {
    bool changed = false;
    if (left_ > 0) {
        --left_;
        place(sys, left_ == 0 ? 1.0 : 1.0 - double(left_) / length_);
        changed = true;
    }
    // vpOpen += Zpv M kv
    std::fill(t_.begin(), t_.end(), 0.0);
    addColumns(mNow_.data(), padded(m_), m_, kv, t_.data());
    addBlock(zpv_, P_, t_.data(), vpOpen);
    return changed;
}

void VariableResistors::currents(const double* kv, const double* ip, double* iv) noexcept {
    // M (kv + Zvp ip)
    std::fill(t_.begin(), t_.end(), 0.0);
    std::copy(kv, kv + m_, t_.begin());
    addColumns(zvp_.data(), padded(m_), P_, ip, t_.data());
    std::fill(sum_.begin(), sum_.begin() + padded(m_), 0.0);
    addColumns(mNow_.data(), padded(m_), m_, t_.data(), sum_.data());
    std::copy(sum_.begin(), sum_.begin() + m_, iv);
}

void VariableResistors::addToBranches(const double* iv, double* vb) noexcept { addBlock(zxv_, S_, iv, vb); }

void VariableResistors::addToOutputs(const double* iv, double* y) noexcept { addBlock(zov_, O_, iv, y); }

}  // namespace dk
