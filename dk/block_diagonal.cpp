#include "dk/block_diagonal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dk {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

// Gaussian elimination with partial pivoting on the n-by-n row-major a x = b, b becoming x.
// False when a pivot falls below `tiny`: the system is too near singular to trust.
bool solveSmall(int n, double* a, double* b, double tiny) noexcept {
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k])) p = i;
        if (!(std::fabs(a[p * n + k]) > tiny)) return false;
        if (p != k) {
            for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[p * n + j]);
            std::swap(b[k], b[p]);
        }
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i * n + k] / a[k * n + k];
            if (f == 0.0) continue;
            for (int j = k + 1; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
            b[i] -= f * b[k];
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j) s -= a[i * n + j] * b[j];
        b[i] = s / a[i * n + i];
    }
    return true;
}

}  // namespace

void BlockDiagonalSearch::reserve(int n) {
    n = std::max(n, 0);
    const std::size_t nn = std::size_t(n) * std::size_t(n);
    a_.resize(nn);
    t_.resize(nn);
    v_.resize(nn);
    w_.resize(nn);
    x_.resize(std::size_t(maxCluster) * std::size_t(n));
    const std::size_t small = std::size_t(2 * maxCluster);
    work_.resize(std::max(std::size_t(n), small * small + small));
    blocks_.reserve(std::size_t(n) + 1);
    reserved_ = n;
    phase_ = Phase::idle;
}

void BlockDiagonalSearch::start(const double* a, int n, int stride) noexcept {
    if (n < 1 || n > reserved_ || stride < n) {
        phase_ = Phase::failed;
        return;
    }
    n_ = n;
    const std::size_t nn = std::size_t(n) * std::size_t(n);
    for (int r = 0; r < n; ++r) std::copy_n(a + std::size_t(r) * std::size_t(stride), n, a_.begin() + std::ptrdiff_t(r) * n);
    std::copy(a_.begin(), a_.begin() + std::ptrdiff_t(nn), t_.begin());
    std::fill(v_.begin(), v_.begin() + std::ptrdiff_t(nn), 0.0);
    for (int i = 0; i < n; ++i) v_[std::size_t(i) * std::size_t(n) + std::size_t(i)] = 1.0;
    column_ = 0;
    phase_ = Phase::hessenberg;
}

std::int64_t BlockDiagonalSearch::step() noexcept {
    switch (phase_) {
        case Phase::hessenberg: return hessenbergStep();
        case Phase::schur: return schurStep();
        case Phase::decouple: return decoupleStep();
        case Phase::check: return checkStep();
        default: return 0;
    }
}

// One Householder reflection: column k below its subdiagonal to zero, applied on both sides
// and gathered into V.
std::int64_t BlockDiagonalSearch::hessenbergStep() noexcept {
    const int n = n_, k = column_;
    if (k >= n - 2) {
        // Entering the QR iteration: the window is the whole matrix, nothing shifted yet.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c + 1 < r; ++c) t(r, c) = 0.0;
        norm_ = 0.0;
        for (int r = 0; r < n; ++r)
            for (int c = std::max(r - 1, 0); c < n; ++c) norm_ += std::fabs(t(r, c));
        hi_ = n - 1;
        iterations_ = 0;
        shift_ = 0.0;
        phase_ = Phase::schur;
        return n * n;
    }
    ++column_;
    double scale = 0.0;
    for (int i = k + 1; i < n; ++i) scale += std::fabs(t(i, k));
    if (scale == 0.0) return n;
    double* u = work_.data();  // u[i] for rows k+1 .. n-1
    double h = 0.0;
    for (int i = k + 1; i < n; ++i) {
        u[i] = t(i, k) / scale;
        h += u[i] * u[i];
    }
    const double g = -std::copysign(std::sqrt(h), u[k + 1]);
    h -= u[k + 1] * g;
    u[k + 1] -= g;
    // P = I - u u^T / h reflects column k onto scale * g times the first unit vector.
    for (int j = k + 1; j < n; ++j) {
        double f = 0.0;
        for (int i = k + 1; i < n; ++i) f += u[i] * t(i, j);
        f /= h;
        for (int i = k + 1; i < n; ++i) t(i, j) -= f * u[i];
    }
    const auto fromRight = [&](double* m) {
        for (int i = 0; i < n; ++i) {
            double* row = m + std::size_t(i) * std::size_t(n);
            double f = 0.0;
            for (int j = k + 1; j < n; ++j) f += row[j] * u[j];
            f /= h;
            for (int j = k + 1; j < n; ++j) row[j] -= f * u[j];
        }
    };
    fromRight(t_.data());
    fromRight(v_.data());
    t(k + 1, k) = scale * g;
    for (int i = k + 2; i < n; ++i) t(i, k) = 0.0;
    return 4 * std::int64_t(n) * (n - k);
}

// One pass of Francis double-shift QR on the active window [l, hi_], or the deflation of one
// or two eigenvalues at its bottom. 2x2 blocks are left as they come, complex pair or not.
std::int64_t BlockDiagonalSearch::schurStep() noexcept {
    const int n = n_;
    if (hi_ < 0) {
        // The bulge chase leaves stale entries below the subdiagonal; they stand for zeros.
        for (int r = 2; r < n; ++r)
            for (int c = 0; c + 1 < r; ++c) t(r, c) = 0.0;
        blocks_.clear();
        // W = V^T while V is orthogonal; the decoupling keeps W the inverse of V.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                w_[std::size_t(r) * std::size_t(n) + std::size_t(c)] = v_[std::size_t(c) * std::size_t(n) + std::size_t(r)];
        clusterStart_ = 0;
        clusterEnd_ = (n > 1 && t(1, 0) != 0.0) ? 2 : 1;
        phase_ = Phase::decouple;
        return n * n;
    }
    const int hi = hi_;
    int l = hi;
    for (; l > 0; --l) {
        double s = std::fabs(t(l - 1, l - 1)) + std::fabs(t(l, l));
        if (s == 0.0) s = norm_;
        if (std::fabs(t(l, l - 1)) <= eps * s) {
            t(l, l - 1) = 0.0;
            break;
        }
    }
    double x = t(hi, hi);
    if (l == hi) {
        t(hi, hi) = x + shift_;
        hi_ -= 1;
        iterations_ = 0;
        return n;
    }
    double y = t(hi - 1, hi - 1);
    double w = t(hi, hi - 1) * t(hi - 1, hi);
    if (l == hi - 1) {
        t(hi, hi) = x + shift_;
        t(hi - 1, hi - 1) = y + shift_;
        hi_ -= 2;
        iterations_ = 0;
        return n;
    }
    if (iterations_ == 60) {
        phase_ = Phase::failed;
        return n;
    }
    if (iterations_ == 10 || iterations_ == 20) {
        // Exceptional shift, against cycling: the window's diagonal moves by x, undone at deflation.
        shift_ += x;
        for (int i = 0; i <= hi; ++i) t(i, i) -= x;
        const double s = std::fabs(t(hi, hi - 1)) + std::fabs(t(hi - 1, hi - 2));
        x = y = 0.75 * s;
        w = -0.4375 * s * s;
    }
    ++iterations_;
    // The double shift's first column, started as low in the window as coupling allows.
    int m = hi - 2;
    double p = 0.0, q = 0.0, r = 0.0, z = 0.0;
    for (; m >= l; --m) {
        z = t(m, m);
        r = x - z;
        double s = y - z;
        p = (r * s - w) / t(m + 1, m) + t(m, m + 1);
        q = t(m + 1, m + 1) - z - r - s;
        r = t(m + 2, m + 1);
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l) break;
        const double u = std::fabs(t(m, m - 1)) * (std::fabs(q) + std::fabs(r));
        const double v = std::fabs(p) * (std::fabs(t(m - 1, m - 1)) + std::fabs(z) + std::fabs(t(m + 1, m + 1)));
        if (u <= eps * v) break;
    }
    for (int i = m + 2; i <= hi; ++i) {
        t(i, i - 2) = 0.0;
        if (i != m + 2) t(i, i - 3) = 0.0;
    }
    // Chase the bulge down the window with 3x3 reflections (2x2 at the bottom).
    for (int k = m; k <= hi - 1; ++k) {
        const bool three = k != hi - 1;
        if (k != m) {
            p = t(k, k - 1);
            q = t(k + 1, k - 1);
            r = three ? t(k + 2, k - 1) : 0.0;
            x = std::fabs(p) + std::fabs(q) + std::fabs(r);
            if (x != 0.0) {
                p /= x;
                q /= x;
                r /= x;
            }
        }
        const double s = std::copysign(std::sqrt(p * p + q * q + r * r), p);
        if (s == 0.0) continue;
        if (k == m) {
            if (l != m) t(k, k - 1) = -t(k, k - 1);
        } else {
            t(k, k - 1) = -s * x;
        }
        p += s;
        x = p / s;
        y = q / s;
        z = r / s;
        q /= p;
        r /= p;
        for (int j = k; j < n; ++j) {
            double f = t(k, j) + q * t(k + 1, j);
            if (three) {
                f += r * t(k + 2, j);
                t(k + 2, j) -= f * z;
            }
            t(k + 1, j) -= f * y;
            t(k, j) -= f * x;
        }
        const auto fromRight = [&](double* mat, int rows) {
            for (int i = 0; i < rows; ++i) {
                double* row = mat + std::size_t(i) * std::size_t(n);
                double f = x * row[k] + y * row[k + 1];
                if (three) {
                    f += z * row[k + 2];
                    row[k + 2] -= f * r;
                }
                row[k + 1] -= f * q;
                row[k] -= f;
            }
        };
        fromRight(t_.data(), std::min(hi, k + 3) + 1);
        fromRight(v_.data(), n);
    }
    return 8 * std::int64_t(n) * (hi - m + 1);
}

// T11 X - X T22 = -T12 for the cluster rows [r0, r1) against everything after them, column
// block by column block of T22 (upper quasi-triangular, so each block needs only those
// before it). The solution goes to x_, m by n - r1. False where the cluster cannot be cut
// loose with a moderate X.
bool BlockDiagonalSearch::solveCoupling(int r0, int r1) noexcept {
    const int n = n_, m = r1 - r0, R = n - r1;
    double scale = 0.0;
    for (int i = r0; i < n; ++i)
        for (int j = i; j < n; ++j) scale = std::max(scale, std::fabs(t(i, j)));
    const double tiny = 1e-12 * std::max(scale, std::numeric_limits<double>::min());
    const auto X = [&](int i, int c) -> double& { return x_[std::size_t(i) * std::size_t(R) + std::size_t(c)]; };
    for (int c = r1; c < n;) {
        const int s = (c + 1 < n && t(c + 1, c) != 0.0) ? 2 : 1;
        const int k = m * s;
        double* a = work_.data();
        double* b = a + std::size_t(k) * std::size_t(k);
        std::fill(a, a + std::size_t(k) * std::size_t(k), 0.0);
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < m; ++i) {
                double v = -t(r0 + i, c + j);
                for (int p = r1; p < c; ++p) v += X(i, p - r1) * t(p, c + j);
                b[j * m + i] = v;
            }
        // Unknowns ordered column by column of the block: entry (i, j) at j * m + i.
        for (int j = 0; j < s; ++j) {
            for (int i = 0; i < m; ++i)
                for (int e = 0; e < m; ++e) a[(j * m + i) * k + j * m + e] = t(r0 + i, r0 + e);
            for (int jj = 0; jj < s; ++jj)
                for (int i = 0; i < m; ++i) a[(j * m + i) * k + jj * m + i] -= t(c + jj, c + j);
        }
        if (!solveSmall(k, a, b, tiny)) return false;
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < m; ++i) {
                const double v = b[j * m + i];
                if (!(std::fabs(v) <= maxCoupling)) return false;
                X(i, c + j - r1) = v;
            }
        c += s;
    }
    return true;
}

// Tries to cut the present cluster loose from everything after it; where that fails, the
// next Schur block joins the cluster.
std::int64_t BlockDiagonalSearch::decoupleStep() noexcept {
    const int n = n_, r0 = clusterStart_, r1 = clusterEnd_;
    const int m = r1 - r0, R = n - r1;
    if (r1 == n) {
        blocks_.push_back(r0);
        blocks_.push_back(n);
        checkRow_ = 0;
        aLargest_ = 0.0;
        for (std::size_t k = 0; k < std::size_t(n) * std::size_t(n); ++k) aLargest_ = std::max(aLargest_, std::fabs(a_[k]));
        phase_ = Phase::check;
        return n;
    }
    if (m <= maxCluster && solveCoupling(r0, r1)) {
        // V gains [I X; 0 I] on the right, W its inverse [I -X; 0 I] on the left.
        const auto X = [&](int i, int c) { return x_[std::size_t(i) * std::size_t(R) + std::size_t(c)]; };
        for (int i = 0; i < n; ++i) {
            double* row = v_.data() + std::size_t(i) * std::size_t(n);
            for (int c = 0; c < R; ++c) {
                double s = 0.0;
                for (int e = 0; e < m; ++e) s += row[r0 + e] * X(e, c);
                row[r1 + c] += s;
            }
        }
        for (int e = 0; e < m; ++e) {
            double* row = w_.data() + std::size_t(r0 + e) * std::size_t(n);
            for (int j = 0; j < n; ++j) {
                double s = 0.0;
                for (int c = 0; c < R; ++c) s += X(e, c) * w_[std::size_t(r1 + c) * std::size_t(n) + std::size_t(j)];
                row[j] -= s;
            }
        }
        for (int i = r0; i < r1; ++i)
            for (int c = r1; c < n; ++c) t(i, c) = 0.0;
        blocks_.push_back(r0);
        clusterStart_ = r1;
    }
    clusterEnd_ = r1 + ((r1 + 1 < n && t(r1 + 1, r1) != 0.0) ? 2 : 1);
    return std::int64_t(m) * R * (R + 2 * n) + 1;
}

// Row by row: W A V must give D, and W V the identity, to a few thousand roundings.
std::int64_t BlockDiagonalSearch::checkStep() noexcept {
    const int n = n_, i = checkRow_;
    if (i == n) {
        phase_ = Phase::found;
        return 0;
    }
    ++checkRow_;
    double* wa = work_.data();
    const double* wRow = w_.data() + std::size_t(i) * std::size_t(n);
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += wRow[k] * a_[std::size_t(k) * std::size_t(n) + std::size_t(j)];
        wa[j] = s;
    }
    for (int j = 0; j < n; ++j) {
        double d = 0.0, e = 0.0;
        for (int k = 0; k < n; ++k) {
            d += wa[k] * v_[std::size_t(k) * std::size_t(n) + std::size_t(j)];
            e += wRow[k] * v_[std::size_t(k) * std::size_t(n) + std::size_t(j)];
        }
        d -= t(i, j);
        e -= (i == j) ? 1.0 : 0.0;
        if (!(std::fabs(d) <= checkTolerance * aLargest_ && std::fabs(e) <= checkTolerance)) {
            phase_ = Phase::failed;
            return 3 * std::int64_t(n) * n;
        }
    }
    return 3 * std::int64_t(n) * n;
}

}  // namespace dk
