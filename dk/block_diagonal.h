#pragma once
// A square matrix A brought to block-diagonal form by a change of basis: W A V = D with
// W = V^-1, D zero outside small blocks on its diagonal. A state update x' = A x + ... run as
// z' = D z + ... on z = W x costs a few multiply-adds per state instead of a full row.
//
// The route: an orthogonal reduction to upper Hessenberg form, Francis double-shift QR to
// real Schur form (upper quasi-triangular, 1x1 and 2x2 diagonal blocks), then Sylvester
// solves that cut the coupling above the diagonal block by block. Eigenvalues too close to
// be cut apart without a large transformation (repeated ones, say) stay together in one
// block, so V and W remain well-conditioned. The result is checked against A before it is
// offered.
//
// The work is split into steps of a few thousand multiply-adds, so that an audio thread can
// spread it over many samples; nothing allocates after `reserve`.

#include <cstdint>
#include <vector>

namespace dk {

class BlockDiagonalSearch {
public:
    // Sizes the workspace for matrices up to n by n.
    void reserve(int n);
    // Starts over on the n-by-n row-major a (copied), its rows `stride` entries apart; n must
    // not exceed the reserved size.
    void start(const double* a, int n, int stride) noexcept;
    // Does the next piece of work and returns its rough cost in multiply-adds; 0 once the
    // search has ended (found() tells how).
    std::int64_t step() noexcept;
    bool running() const noexcept { return phase_ != Phase::idle && phase_ != Phase::found && phase_ != Phase::failed; }
    bool found() const noexcept { return phase_ == Phase::found; }

    // The result, valid once found(): row-major n by n.
    int size() const noexcept { return n_; }
    const double* basis() const noexcept { return v_.data(); }         // V: x = V z
    const double* inverseBasis() const noexcept { return w_.data(); }  // W: z = W x
    const double* diagonal() const noexcept { return t_.data(); }      // D, zero outside the blocks
    // Block b covers rows and columns blockStart()[b] .. blockStart()[b + 1] - 1.
    const std::vector<int>& blockStart() const noexcept { return blocks_; }

    // Entries of the coupling solves larger than this merge the two blocks instead.
    static constexpr double maxCoupling = 1e4;
    // The largest block the coupling solves handle; a cluster that grows past it keeps the rest.
    static constexpr int maxCluster = 12;
    // The check's bound on W A V - D, relative to A's largest entry, and on W V - I.
    static constexpr double checkTolerance = 1e-10;

private:
    enum class Phase { idle, hessenberg, schur, decouple, check, found, failed };

    double& t(int r, int c) noexcept { return t_[std::size_t(r) * std::size_t(n_) + std::size_t(c)]; }
    std::int64_t hessenbergStep() noexcept;
    std::int64_t schurStep() noexcept;
    std::int64_t decoupleStep() noexcept;
    std::int64_t checkStep() noexcept;
    bool solveCoupling(int r0, int r1) noexcept;

    Phase phase_ = Phase::idle;
    int n_ = 0, reserved_ = 0;
    std::vector<double> a_;     // the matrix as given
    std::vector<double> t_;     // Hessenberg, then Schur, then block-diagonal form
    std::vector<double> v_;     // accumulated basis
    std::vector<double> w_;     // its inverse
    std::vector<double> x_;     // coupling solution, cluster rows by the remaining columns
    std::vector<double> work_;  // Householder vector; small Sylvester systems
    std::vector<int> blocks_;
    // Hessenberg: next column. Schur: last row of the active window, iterations on it, and the
    // total of exceptional shifts taken off its diagonal. Decouple: the cluster's first row and
    // end row. Check: next row.
    int column_ = 0, hi_ = 0, iterations_ = 0, clusterStart_ = 0, clusterEnd_ = 0, checkRow_ = 0;
    double shift_ = 0.0, norm_ = 0.0;
    double aLargest_ = 0.0;  // the check's scale: A's largest entry
};

}  // namespace dk
