#include "dk/variable_resistors.h"

#include <algorithm>
#include <cmath>

#include "dk/mat.h"

namespace dk {

namespace {

void copyMat(const Mat& from, std::vector<double>& to) { to.assign(from.data.begin(), from.data.end()); }

// x[0..n) += A b, A row-major n by m.
void addProduct(const double* a, int n, int m, const double* b, double* x) noexcept {
    for (int r = 0; r < n; ++r) {
        double s = 0.0;
        for (int c = 0; c < m; ++c) s += a[r * m + c] * b[c];
        x[r] += s;
    }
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
    const std::size_t m = std::size_t(m_), P = std::size_t(P_);
    const int stride = alignedStride(S_ + U_);
    open_.assign(m * std::size_t(stride), 0.0);
    for (int r = 0; r < m_; ++r) {
        double* row = open_.data() + std::size_t(r) * std::size_t(stride);
        std::copy(sys.Zvx.row(r), sys.Zvx.row(r) + S_, row);
        std::copy(sys.Zvu.row(r), sys.Zvu.row(r) + U_, row + S_);
    }
    copyMat(sys.Zxv, zxv_);
    copyMat(sys.Zov, zov_);
    copyMat(sys.Zpv, zpv_);
    copyMat(sys.Zvp, zvp_);
    copyMat(sys.Zvv, zvv_);
    copyMat(sys.Zpp, zpp0_);
    for (std::vector<double>* v : {&mFrom_, &mTo_, &mNow_, &solve_, &rhs_}) v->assign(m * m, 0.0);
    for (std::vector<double>* v : {&zppFrom_, &zppTo_}) v->assign(zpp0_.begin(), zpp0_.end());
    mzvp_.assign(m * P, 0.0);
    t_.assign(m, 0.0);
}

bool VariableResistors::moveTo(Sys& sys, const double* delta, int samples) noexcept {
    const int m = m_, P = P_;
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
    mTo_ = rhs_;
    // Zpp + Zpv M Zvp at the line's end; exactly Zpp as compiled where M is zero.
    zppTo_ = zpp0_;
    if (any) {
        std::fill(mzvp_.begin(), mzvp_.end(), 0.0);
        for (int r = 0; r < m; ++r)
            for (int k = 0; k < m; ++k) {
                const double f = mTo_[r * m + k];
                if (f == 0.0) continue;
                for (int c = 0; c < P; ++c) mzvp_[r * P + c] += f * zvp_[k * P + c];
            }
        for (int r = 0; r < P; ++r)
            for (int c = 0; c < P; ++c) {
                double s = 0.0;
                for (int k = 0; k < m; ++k) s += zpv_[r * m + k] * mzvp_[k * P + c];
                zppTo_[r * P + c] += s;
            }
    }
    length_ = left_ = std::max(samples, 0);
    active_ = true;
    if (left_ == 0) place(sys, 1.0);
    return true;
}

void VariableResistors::place(Sys& sys, double along) noexcept {
    const std::size_t mm = mNow_.size(), pp = zppTo_.size();
    if (along >= 1.0) {
        mNow_ = mTo_;
        std::copy(zppTo_.begin(), zppTo_.end(), sys.Zpp.data.begin());
        // Back at the base values: nothing left to correct.
        active_ = std::any_of(mTo_.begin(), mTo_.end(), [](double v) { return v != 0.0; });
    } else {
        for (std::size_t k = 0; k < mm; ++k) mNow_[k] = mFrom_[k] + along * (mTo_[k] - mFrom_[k]);
        for (std::size_t k = 0; k < pp; ++k) sys.Zpp.data[k] = zppFrom_[k] + along * (zppTo_[k] - zppFrom_[k]);
    }
    sys.portImpedanceChanged();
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
    const int m = m_;
    for (int r = 0; r < m; ++r) {
        double s = 0.0;
        for (int c = 0; c < m; ++c) s += mNow_[r * m + c] * kv[c];
        t_[r] = s;
    }
    addProduct(zpv_.data(), P_, m, t_.data(), vpOpen);
    return changed;
}

void VariableResistors::currents(const double* kv, const double* ip, double* iv) noexcept {
    const int m = m_, P = P_;
    for (int r = 0; r < m; ++r) {
        double s = kv[r];
        for (int c = 0; c < P; ++c) s += zvp_[r * P + c] * ip[c];
        t_[r] = s;
    }
    for (int r = 0; r < m; ++r) {
        double s = 0.0;
        for (int c = 0; c < m; ++c) s += mNow_[r * m + c] * t_[c];
        iv[r] = s;
    }
}

void VariableResistors::addToBranches(const double* iv, double* vb) const noexcept {
    addProduct(zxv_.data(), S_, m_, iv, vb);
}

void VariableResistors::addToOutputs(const double* iv, double* y) const noexcept {
    addProduct(zov_.data(), O_, m_, iv, y);
}

}  // namespace dk
