#include "dk/modal_update.h"

#include <algorithm>
#include <cmath>

#include "dk/cpu.h"
#include "dk/modal_kernel.h"
#include "dk/runner_kernels.h"

namespace dk {

namespace {

// Rows of the dense update [A | B | C | Cv] from the companion rules: a capacitor's state becomes
// -(2 gC vB + x), an inductor winding's x + 2 gL vB, with vB = [Zxx | Zxu | Zxi | Zxv] [x; u; i; iv].
void denseUpdate(const Sys& sys, double* m) noexcept {
    const int S = sys.nState, U = sys.nIn, P = sys.nPort, cols = S + U + P + sys.nVar;
    const auto branchRow = [&](int r, int c) {
        return c < S           ? sys.Zxx(r, c)
               : c < S + U     ? sys.Zxu(r, c - S)
               : c < S + U + P ? sys.Zxi(r, c - S - U)
                               : sys.Zxv(r, c - S - U - P);
    };
    for (int r = 0; r < sys.nCap; ++r)
        for (int c = 0; c < cols; ++c)
            m[r * cols + c] = -2.0 * sys.gC[std::size_t(r)] * branchRow(r, c) - (c == r ? 1.0 : 0.0);
    for (std::size_t g = 0; g < sys.gL.size(); ++g) {
        const Mat& gL = sys.gL[g];
        const int s0 = sys.inductorFirstState[g];
        for (int r = 0; r < gL.rows; ++r)
            for (int c = 0; c < cols; ++c) {
                double s = 0.0;
                for (int k = 0; k < gL.cols; ++k) s += gL(r, k) * branchRow(s0 + k, c);
                m[(s0 + r) * cols + c] = 2.0 * s + (c == s0 + r ? 1.0 : 0.0);
            }
    }
}

}  // namespace

void ModalUpdate::reset(const Sys& sys, bool enable) {
    on_ = false;
    stage_ = Stage::waiting;
    S_ = sys.nState;
    U_ = sys.nIn;
    P_ = sys.nPort;
    O_ = sys.nOut;
    V_ = sys.nVar;
    int windings = 0;
    for (const Mat& g : sys.gL) windings += g.rows;
    // Below a handful of states the dense rows are as short as the blocks would be; without
    // fused multiply-adds in hardware the kernel's twin would be slower than the dense form.
    enabled_ = enable && cpuHasAvx2Fma() && sys.ready && S_ >= 8 && S_ == sys.nCap + windings && sys.T > 0.0;
    if (!enabled_) return;
    hold_ = int(std::min(std::ceil(holdSeconds / sys.T), 1e8));
    wait_ = hold_;
    // A knob rebuilds the system in every update chunk while it turns; the shape stays, and
    // so does the workspace (every entry read later is written before it is read).
    const int shape[5] = {S_, U_, P_, O_, V_};
    if (std::equal(shape, shape + 5, sizedFor_)) return;
    std::copy(shape, shape + 5, sizedFor_);
    const std::size_t S = std::size_t(S_), cols = std::size_t(S_ + U_ + P_ + V_);
    search_.reserve(S_);
    update_.assign(S * cols, 0.0);
    open_.assign(std::size_t(P_ + O_ + V_) * std::size_t(alignedStride(S_ + U_)), 0.0);
    openOut_.assign(std::size_t(P_ + O_ + V_), 0.0);
    zop_.assign(std::size_t(O_) * std::size_t(alignedStride(P_)), 0.0);
    const std::size_t stride = std::size_t(alignedStride(S_));
    columns_.assign(std::size_t(U_ + P_ + V_) * stride, 0.0);
    // The widest band: one block of every state.
    band_.assign((2 * S - 1) * stride, 0.0);
    zPad_.assign(stride + 2 * S + 8, 0.0);
    blockStart_.clear();
    blockStart_.reserve(S + 1);
    temp_.assign(S, 0.0);
}

void ModalUpdate::postpone(int samples) noexcept {
    if (!on_) wait_ = std::max(wait_, samples);
}

void ModalUpdate::advance(const Sys& sys, std::vector<double>& x) noexcept {
    if (!enabled_ || on_ || stage_ == Stage::gaveUp) return;
    if (wait_ > 0) {
        --wait_;
        return;
    }
    // The work counted leaves out the variable resistors' columns: where there are none, the
    // search runs exactly as it always did.
    const int S = S_, cols = S_ + U_ + P_;
    std::int64_t cost = 0;
    switch (stage_) {
        case Stage::waiting:
            denseUpdate(sys, update_.data());
            search_.start(update_.data(), S, cols + V_);
            stage_ = Stage::searching;
            cost = std::int64_t(S) * cols * 2;
            break;
        case Stage::searching:
            cost = search_.step();
            if (!search_.running()) {
                stage_ = search_.found() ? Stage::building : Stage::gaveUp;
                built_ = 0;
            }
            break;
        case Stage::building:
            cost = std::int64_t(S) * S * std::max(P_ + O_, U_ + P_);
            if (buildStep(sys)) {
                changeBasis(search_.inverseBasis(), x);
                on_ = true;
            }
            break;
        default: break;
    }
    wait_ = int(cost / workPerSample);
}

bool ModalUpdate::buildStep(const Sys& sys) noexcept {
    const int S = S_, U = U_, P = P_, O = O_;
    const double* V = search_.basis();
    const double* W = search_.inverseBasis();
    // Row r of [zx V | zu].
    const auto onBasis = [&](double* out, const Mat& zx, const Mat& zu, int r) {
        for (int c = 0; c < S; ++c) {
            double s = 0.0;
            for (int k = 0; k < S; ++k) s += zx(r, k) * V[k * S + c];
            out[c] = s;
        }
        for (int c = 0; c < U; ++c) out[S + c] = zu(r, c);
    };
    switch (built_++) {
        case 0: {
            const int stride = alignedStride(S + U);
            for (int p = 0; p < P; ++p) onBasis(open_.data() + p * stride, sys.Zpx, sys.Zpu, p);
            for (int v = 0; v < V_; ++v) onBasis(open_.data() + (P + O_ + v) * stride, sys.Zvx, sys.Zvu, v);
            return false;
        }
        case 1: {
            const int stride = alignedStride(S + U);
            for (int o = 0; o < O; ++o) onBasis(open_.data() + (P + o) * stride, sys.Zox, sys.Zou, o);
            for (int o = 0; o < O; ++o)
                for (int p = 0; p < P; ++p) zop_[std::size_t(o) * alignedStride(P) + p] = sys.Zop(o, p);
            return false;
        }
        case 2: {
            const int stride = alignedStride(S), cols = S + U + P + V_;
            for (int j = 0; j < U + P + V_; ++j)
                for (int i = 0; i < S; ++i) {
                    double s = 0.0;
                    for (int k = 0; k < S; ++k) s += W[i * S + k] * update_[std::size_t(k) * cols + S + j];
                    columns_[std::size_t(j) * stride + i] = s;
                }
            return false;
        }
        default: {
            const std::vector<int>& starts = search_.blockStart();
            const double* D = search_.diagonal();
            blockStart_.assign(starts.begin(), starts.end());
            // Schur blocks are upper triangular but for 2 x 2 corners: at most one diagonal
            // below the main one, as many above as the widest block needs.
            below_ = 0;
            int above = 0;
            for (std::size_t b = 0; b + 1 < starts.size(); ++b)
                for (int r = starts[b]; r < starts[b + 1]; ++r)
                    for (int c = starts[b]; c < starts[b + 1]; ++c)
                        if (D[r * S + c] != 0.0) {
                            below_ = std::max(below_, r - c);
                            above = std::max(above, c - r);
                        }
            diagonals_ = below_ + above + 1;
            const int stride = alignedStride(S);
            std::fill(band_.begin(), band_.end(), 0.0);
            for (std::size_t b = 0; b + 1 < starts.size(); ++b)
                for (int r = starts[b]; r < starts[b + 1]; ++r)
                    for (int c = starts[b]; c < starts[b + 1]; ++c)
                        if (D[r * S + c] != 0.0) band_[std::size_t(c - r + below_) * stride + r] = D[r * S + c];
            std::fill(zPad_.begin(), zPad_.end(), 0.0);
            return true;
        }
    }
}

void ModalUpdate::changeBasis(const double* m, std::vector<double>& x) noexcept {
    const int S = S_;
    for (int i = 0; i < S; ++i) {
        double s = 0.0;
        for (int k = 0; k < S; ++k) s += m[i * S + k] * x[std::size_t(k)];
        temp_[std::size_t(i)] = s;
    }
    std::copy(temp_.begin(), temp_.end(), x.begin());
}

void ModalUpdate::leave(std::vector<double>& x) noexcept {
    if (!enabled_) return;
    if (on_) {
        changeBasis(search_.basis(), x);
        on_ = false;
    }
    stage_ = Stage::waiting;
    wait_ = hold_;
}

std::int64_t ModalUpdate::multiplyAdds() const noexcept {
    std::int64_t n = std::int64_t(P_ + O_) * (S_ + U_) + std::int64_t(O_) * P_ + std::int64_t(U_ + P_) * S_;
    for (std::size_t b = 0; b + 1 < blockStart_.size(); ++b) {
        const std::int64_t m = blockStart_[b + 1] - blockStart_[b];
        n += m * m;
    }
    return n;
}

void ModalUpdate::openPorts(const double* w, double* vp, bool variable) noexcept {
    denseApply(open_.data(), P_ + O_ + (variable ? V_ : 0), S_ + U_, alignedStride(S_ + U_), w, openOut_.data());
    copySmall(openOut_.data(), P_, vp);
}

void ModalUpdate::outputs(const double* w, double* y) const noexcept {
    denseApply(zop_.data(), O_, P_, alignedStride(P_), w + S_ + U_, y);
    for (int o = 0; o < O_; ++o) y[o] += openOut_[std::size_t(P_ + o)];
}

void ModalUpdate::update(const double* w, double* zNext, bool variable) noexcept {
    copySmall(w, S_, zPad_.data() + below_);
    // The variable resistors' columns follow the ports' in columns_, their currents the port
    // currents in w: the kernel takes them as more inputs.
    const int inputs = U_ + P_ + (variable ? V_ : 0);
    const ModalKernelArgs args{columns_.data(), band_.data(), w + S_,           zPad_.data(), S_,
                               inputs,          diagonals_,   alignedStride(S_)};
    modalUpdate(args, zNext);
}

}  // namespace dk
