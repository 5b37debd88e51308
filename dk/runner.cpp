#include "dk/runner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "dk/chord_solve.h"
#include "dk/cpu.h"
#include "dk/runner_kernels.h"

namespace dk {

namespace {

// Gaussian elimination with partial pivoting (largest magnitude, first row on ties) on an
// n-by-n row-major system a x = b, b overwritten with x. False on a pivot below pivotMin.
// N > 0 fixes the size at compile time; N = 0 takes it from n.
template <int N>
bool gaussSolve(int nRun, double* a, double* b) noexcept {
    const int n = N > 0 ? N : nRun;
    // Rows are exchanged through this index rather than in memory: the same arithmetic,
    // without stores and reloads of whole rows on the critical path.
    int rowBuf[N > 0 ? N : 1];
    int* const row = N > 0 ? rowBuf : nullptr;
    const auto at = [&](int i, int j) -> double& { return a[(N > 0 ? row[i] : i) * n + j]; };
    const auto rhs = [&](int i) -> double& { return b[N > 0 ? row[i] : i]; };
    if constexpr (N > 0)
        for (int i = 0; i < N; ++i) row[i] = i;
#pragma GCC unroll 16
    for (int k = 0; k < n; ++k) {
        // Selects instead of branches: which row wins is data, and a mispredicted jump
        // costs more than the comparisons.
        int p = k;
        double best = -1.0;
#pragma GCC unroll 16
        for (int i = k; i < n; ++i) {
            const double v = std::fabs(at(i, k));
            const bool more = v > best;
            best = more ? v : best;
            p = more ? i : p;
        }
        if (!(best >= pivotMin)) return false;
        if constexpr (N > 0) {
            std::swap(row[k], row[p]);
        } else if (p != k) {
            for (int j = k; j < n; ++j) std::swap(at(k, j), at(p, j));
            std::swap(b[k], b[p]);
        }
        const double rcp = 1.0 / at(k, k);
#pragma GCC unroll 16
        for (int i = k + 1; i < n; ++i) {
            const double f = at(i, k) * rcp;
            if (f == 0.0) continue;
#pragma GCC unroll 16
            for (int j = k + 1; j < n; ++j) at(i, j) -= f * at(k, j);
            rhs(i) -= f * rhs(k);
        }
    }
    // Back substitution in logical order; the solution goes to b in natural order.
    double xs[N > 0 ? N : 1];
#pragma GCC unroll 16
    for (int i = n - 1; i >= 0; --i) {
        double s = rhs(i);
#pragma GCC unroll 16
        for (int j = i + 1; j < n; ++j) s -= at(i, j) * (N > 0 ? xs[j] : b[j]);
        const double x = s / at(i, i);
        if constexpr (N > 0)
            xs[i] = x;
        else
            b[i] = x;
    }
    if constexpr (N > 0)
        for (int i = 0; i < N; ++i) b[i] = xs[i];
    return true;
}

// Fixed-size kernels let the compiler unroll the common small systems (2 ports per triode);
// larger ones, rare, take the general loop rather than a body unrolled hundreds of times.
bool gauss(int n, double* a, double* b) noexcept {
    switch (n) {
        case 1: return gaussSolve<1>(n, a, b);
        case 2: return gaussSolve<2>(n, a, b);
        case 3: return gaussSolve<3>(n, a, b);
        case 4: return gaussSolve<4>(n, a, b);
        case 5: return gaussSolve<5>(n, a, b);
        case 6: return gaussSolve<6>(n, a, b);
        case 7: return gaussSolve<7>(n, a, b);
        case 8: return gaussSolve<8>(n, a, b);
        default: return gaussSolve<0>(n, a, b);
    }
}

// Calls the device function and files its np-by-np Jacobian into the 16-wide rows of jac.
inline void evalDev(const Runner& r, const Dev& d, double* vp, double* ip, double* jac) noexcept {
    // A device that leaves an entry unwritten files a 0. All 16 are cleared by eight register
    // stores written out: a loop, of the corner's size or of all 16, becomes a call to memset
    // or a `rep stos`, either of which costs more than the device's own arithmetic.
    double J[16];
    clearJacobian(J);
    r.fn(d, vp + d.port, ip + d.port, J);
    if (d.np == 2) {  // every triode: the general copy below, written out
        double* j0 = jac + d.port * 16;
        j0[0] = J[0];
        j0[1] = J[1];
        j0[16] = J[2];
        j0[17] = J[3];
        return;
    }
    for (int row = 0; row < d.np; ++row)
        for (int c = 0; c < d.np; ++c) jac[(d.port + row) * 16 + c] = J[row * d.np + c];
}

// target = vpOpen + Zpp ip, formed afresh. Zpp ip is formed again only when the currents
// differ from those it was last formed for: a sample that ended without a Newton correction
// starts with them, and only its open-circuit part is new.
void refreshTarget(Runner& r) noexcept {
    Runner::Scratch& s = r.scratch;
    const int P = r.sys.nPort;
    for (int k = 0; k < P; ++k)
        if (std::bit_cast<std::uint64_t>(r.state.ip[k]) != std::bit_cast<std::uint64_t>(s.ipFormedFor[k])) {
            r.sys.portImpedance.apply(r.state.ip.data(), s.vpFromCurrents.data());
            copySmall(r.state.ip.data(), P, s.ipFormedFor.data());
            break;
        }
    for (int k = 0; k < P; ++k) s.target[k] = s.vpOpen[k] + s.vpFromCurrents[k];
    s.drift = 0.0;
}

// Beyond this many volts of accumulated increments, rounding in target could reach the tolerance.
constexpr double maxDrift = 1e6;

// The group's devices re-evaluated at vp; target follows every changed current through Zpp
// so that target = vpOpen + Zpp ip holds for all ports, those of other groups included.
// N fixes the group's port count at compile time (0: taken from the group).
template <int N>
void reevaluate(Runner& r, int g) noexcept {
    const Runner::Group& group = r.plan.groups[g];
    const int* Q = group.ports.data();
    const int n = N > 0 ? N : int(group.ports.size());
    double* ip = r.state.ip.data();
    double* ipOld = r.scratch.ipOld.data();
    for (int k = 0; k < n; ++k) ipOld[Q[k]] = ip[Q[k]];
    for (const int k : group.devs) evalDev(r, r.devs[k], r.state.vp.data(), ip, r.state.jac.data());
    const double moved = addCurrentChanges(r.scratch.target.data(), r.sys.ZppT, r.sys.nPort, Q, n, ip, ipOld);
    // A trial far outside the device's range (a diode driven to 5 V gives 1e72 A) adds and
    // then removes enormous terms; the cancellation would leave target wrong, so form it afresh.
    r.scratch.drift += moved;
    if (!(r.scratch.drift < maxDrift)) refreshTarget(r);
}

void evalAll(Runner& r) noexcept {
    for (const int k : r.plan.liveDevs) evalDev(r, r.devs[k], r.state.vp.data(), r.state.ip.data(), r.state.jac.data());
}

// A build with KORVEL_NEWTON_TOLERANCE_SCALE=1e-3 solves every sample that much tighter: it
// renders the converged references the precision test measures the output against.
#ifndef KORVEL_NEWTON_TOLERANCE_SCALE
#define KORVEL_NEWTON_TOLERANCE_SCALE 1
#endif
constexpr double toleranceScale = KORVEL_NEWTON_TOLERANCE_SCALE;

// The last resort's damped Newton: more and shorter steps, each one backtracking.
constexpr int lastResortTries = 4;
constexpr int lastResortIterations = 60;
constexpr double lastResortMaxStep = 10.0;

// Pivots of the predictor's elimination below this fall back to extrapolation: without row
// exchanges a small pivot would amplify rounding. The matrix I - Zpp J is dimensionless and
// near the identity while the triodes are gentle.
constexpr double predictorPivotMin = 1e-3;

// LU without row exchanges on the N-by-N row-major a, solving a x = b in place (b becomes x),
// multiplying by pivot reciprocals. False on a pivot below predictorPivotMin or a NaN.
template <int N>
bool luSolveNoPivot(double* a, double* b) noexcept {
    double rcp[N];
#pragma GCC unroll 16
    for (int k = 0; k < N; ++k) {
        const double p = a[k * N + k];
        if (!(std::fabs(p) >= predictorPivotMin)) return false;
        rcp[k] = 1.0 / p;
#pragma GCC unroll 16
        for (int i = k + 1; i < N; ++i) {
            const double f = a[i * N + k] * rcp[k];
#pragma GCC unroll 16
            for (int j = k + 1; j < N; ++j) a[i * N + j] -= f * a[k * N + j];
            b[i] -= f * b[k];
        }
    }
#pragma GCC unroll 16
    for (int i = N - 1; i >= 0; --i) {
        double s = b[i];
#pragma GCC unroll 16
        for (int j = i + 1; j < N; ++j) s -= a[i * N + j] * b[j];
        b[i] = s * rcp[i];
    }
    return true;
}

}  // namespace

void Runner::set(Sys s) {
    // The state carries over in the companion currents the old and new systems share.
    modal.leave(state.x);
    sys = std::move(s);
    // Room for any later system of this shape, whatever its layouts: swapSystem never allocates.
    sys.reserveFull();
    plan.branchAndOutput.reserveFull(std::max(sys.nState, 0) + std::max(sys.nOut, 0),
                                     std::max(sys.nState, 0) + std::max(sys.nIn, 0) + std::max(sys.nPort, 0));
    prepare(true);
}

void Runner::swapSystem(Sys& next) {
    modal.leave(state.x);
    std::swap(sys, next);
    prepare(false);
}

void Runner::prepare(bool newDevices) {
    for (Sys::Csr* c : {&sys.portOpenCircuit, &sys.portImpedance, &sys.branch, &sys.outp})
        c->chooseLayout(c->ncols, true);

    const std::size_t S = std::size_t(std::max(sys.nState, 0));
    const std::size_t P = std::size_t(std::max(sys.nPort, 0));
    const std::size_t U = std::size_t(std::max(sys.nIn, 0));
    if (state.x.size() != S) state.x.assign(S, 0.0);
    if (state.vp.size() != P) state.vp.assign(P, 0.0);
    if (state.ip.size() != P) state.ip.assign(P, 0.0);
    if (state.jac.size() != 16 * P) state.jac.assign(16 * P, 0.0);
    state.vpPrev = state.vp;
    scratch.vb.assign(S + std::size_t(std::max(sys.nOut, 0)), 0.0);
    for (std::vector<double>* v : {&scratch.vpOpen, &scratch.dv, &scratch.res, &scratch.target, &scratch.ipOld,
                                   &scratch.vpSave, &scratch.vpFromCurrents})
        v->assign(P, 0.0);
    scratch.ipFormedFor.assign(P, std::numeric_limits<double>::quiet_NaN());
    scratch.amat.assign(P * P, 0.0);
    variable.reset(sys);
    // The variable resistors' currents follow the port currents: [x; u; ip; iv].
    scratch.sources.assign(S + U + P + std::size_t(variable.count()), 0.0);
    scratch.kv.assign(std::size_t(variable.count()), 0.0);

    if (newDevices) planGroups();

    // Stacked only when both parts take the same form, so each row is summed as before.
    Sys::Csr& post = plan.branchAndOutput;
    post.clear();
    plan.stacked = sys.branch.dense == sys.outp.dense;
    if (plan.stacked) {
        post.rowp.clear();
        for (const Sys::Csr* part : {&sys.branch, &sys.outp}) {
            const int base = int(post.val.size());
            for (int r = 0; r < part->rows(); ++r) post.rowp.push_back(base + part->rowp[r]);
            post.col.insert(post.col.end(), part->col.begin(), part->col.end());
            post.val.insert(post.val.end(), part->val.begin(), part->val.end());
        }
        post.rowp.push_back(int(post.val.size()));
        post.chooseLayout(int(S + U + P), true);
    }
    modal.reset(sys, options.modalForm);
}

void Runner::planGroups() {
    const std::size_t P = std::size_t(std::max(sys.nPort, 0));
    // A device outside the port list, or without a device function, is never evaluated.
    plan.liveDevs.clear();
    for (int k = 0; k < int(devs.size()); ++k) {
        const Dev& d = devs[k];
        if (fn && d.np >= 1 && d.np <= maxDevPorts && d.port >= 0 && std::size_t(d.port) + std::size_t(d.np) <= P)
            plan.liveDevs.push_back(k);
    }
    const auto stageOf = [&](int k) { return (k < int(stage.size()) && stage[k] > 0) ? stage[k] : 0; };
    int G = 0;
    for (const int k : plan.liveDevs) G = std::max(G, stageOf(k) + 1);
    plan.groups.assign(std::size_t(G) + 1, {});
    for (const int k : plan.liveDevs) {
        const Dev& d = devs[k];
        for (const int g : {stageOf(k), G}) {
            Group& group = plan.groups[g];
            group.devs.push_back(k);
            for (int p = d.port; p < d.port + d.np; ++p) group.ports.push_back(p);
            group.blocks.push_back({d.port, d.np});
        }
    }
    for (Group& group : plan.groups) group.pair = group.blocks.size() == 1 && group.blocks[0].np == 2;
    const Group& all = plan.groups.back();
    plan.chordKernel = cpuHasAvx2Fma() && P == chordPorts && int(all.ports.size()) == chordPorts &&
                       all.blocks.size() == chordPorts / 2;
    for (std::size_t k = 0; plan.chordKernel && k < all.ports.size(); ++k)
        plan.chordKernel = all.ports[k] == int(k) && all.blocks[k / 2].np == 2;
}

void Runner::buildA(int g, double* a) const noexcept {
    const std::vector<int>& Q = plan.groups[g].ports;
    const std::vector<DeviceBlock>& blocks = plan.groups[g].blocks;
    const int n = int(Q.size());
    const double* J = state.jac.data();
    for (int ri = 0; ri < n; ++ri) {
        const int q = Q[ri];
        const double* K = sys.Zpp.row(q);
        double* out = a + ri * n;
        // A = I - K J over the group; J is block-diagonal, one block per device.
        for (const DeviceBlock& b : blocks) {
            const int c = b.port;
            switch (b.np) {
                case 1: out[0] = (q == c ? 1.0 : 0.0) - K[c] * J[c * 16]; break;
                case 2: {
                    const double k0 = K[c], k1 = K[c + 1];
                    const double* j0 = J + c * 16;
                    const double* j1 = j0 + 16;
                    out[0] = (q == c ? 1.0 : 0.0) - (k0 * j0[0] + k1 * j1[0]);
                    out[1] = (q == c + 1 ? 1.0 : 0.0) - (k0 * j0[1] + k1 * j1[1]);
                    break;
                }
                case 3: {
                    const double k0 = K[c], k1 = K[c + 1], k2 = K[c + 2];
                    const double* j0 = J + c * 16;
                    const double* j1 = j0 + 16;
                    const double* j2 = j1 + 16;
                    for (int j = 0; j < 3; ++j)
                        out[j] = (q == c + j ? 1.0 : 0.0) - (k0 * j0[j] + k1 * j1[j] + k2 * j2[j]);
                    break;
                }
                default:
                    for (int j = 0; j < b.np; ++j) {
                        double s = 0.0;
                        for (int l = 0; l < b.np; ++l) s += K[c + l] * J[(c + l) * 16 + j];
                        out[j] = (q == c + j ? 1.0 : 0.0) - s;
                    }
            }
            out += b.np;
        }
    }
}

namespace {

// Newton on group g with N ports (0: as many as the group has). A fixed N lets the compiler
// unroll the loops over the ports and keep the small arrays in registers.
template <int N>
double newtonGroup(Runner& r, int g, const NewtonOptions& o) noexcept {
    const std::vector<int>& ports = r.plan.groups[g].ports;
    const int* Q = ports.data();
    const int n = N > 0 ? N : int(ports.size());
    double* vp = r.state.vp.data();
    const double* tgt = r.scratch.target.data();
    double* res = r.scratch.res.data();
    double* dv = r.scratch.dv.data();
    double* a = r.scratch.amat.data();
    const double done = o.tolerance;
    double m0 = 0.0;
    for (int it = 0; it < o.maxIterations; ++it) {
        double m = 0.0;
        for (int k = 0; k < n; ++k) {
            res[Q[k]] = vp[Q[k]] - tgt[Q[k]];
            m = maxAbs(m, res[Q[k]]);
        }
        if (it == 0) m0 = m;
        if (!(m < 1e30)) {
            ++r.state.fails;
            return m;
        }
        if (m < done) return m0;

        r.buildA(g, a);
        for (int k = 0; k < n; ++k) dv[k] = -res[Q[k]];
        if (!(N > 0 ? gaussSolve<N>(n, a, dv) : gauss(n, a, dv))) {
            ++r.state.fails;
            return m0;
        }
        // Step limit: a wild prediction must not throw the device laws far outside their range.
        double s = 0.0;
        for (int k = 0; k < n; ++k) s = std::max(s, std::fabs(dv[k]));
        const double scale = s > o.maxStep ? o.maxStep / s : 1.0;

        if (!o.lineSearch) {
            for (int k = 0; k < n; ++k) vp[Q[k]] += scale * dv[k];
            reevaluate<N>(r, g);
            continue;
        }
        // Backtracking line search: halve the step until the residual drops, at most 6 trials.
        double* save = r.scratch.vpSave.data();
        for (int k = 0; k < n; ++k) save[Q[k]] = vp[Q[k]];
        double w = 1.0;
        for (int t = 0; t < 6; ++t) {
            for (int k = 0; k < n; ++k) vp[Q[k]] = save[Q[k]] + scale * w * dv[k];
            reevaluate<N>(r, g);
            double m2 = 0.0;
            for (int k = 0; k < n; ++k) m2 = maxAbs(m2, vp[Q[k]] - tgt[Q[k]]);
            if (m > m2) break;
            w *= 0.5;
        }
    }
    return m0;
}

}  // namespace

double Runner::solveGroup(int g, const NewtonOptions& o) noexcept {
    if (o.maxIterations <= 0) return 0.0;
    const Group& group = plan.groups[g];
    if (group.pair && !o.lineSearch) return solvePair(g, o);
    switch (group.ports.size()) {
        case 2: return newtonGroup<2>(*this, g, o);
        case 4: return newtonGroup<4>(*this, g, o);
        default: return newtonGroup<0>(*this, g, o);
    }
}

// The general Newton above written out for n = 2: the same residual, matrix, pivoting,
// elimination, step limit and update, operation for operation, so results are identical.
double Runner::solvePair(int g, const NewtonOptions& o) noexcept {
    const int c = plan.groups[g].blocks[0].port;
    double* v = state.vp.data() + c;
    const double* t = scratch.target.data() + c;
    const double* j0 = state.jac.data() + c * 16;
    const double* j1 = j0 + 16;
    const double k00 = sys.Zpp(c, c), k01 = sys.Zpp(c, c + 1);
    const double k10 = sys.Zpp(c + 1, c), k11 = sys.Zpp(c + 1, c + 1);
    const double done = o.tolerance;
    double m0 = 0.0;
    for (int it = 0; it < o.maxIterations; ++it) {
        const double r0 = v[0] - t[0], r1 = v[1] - t[1];
        const double m = maxAbs(maxAbs(0.0, r0), r1);
        if (it == 0) m0 = m;
        if (!(m < 1e30)) {
            ++state.fails;
            return m;
        }
        if (m < done) return m0;

        double a00 = 1.0 - (k00 * j0[0] + k01 * j1[0]);
        double a01 = 0.0 - (k00 * j0[1] + k01 * j1[1]);
        double a10 = 0.0 - (k10 * j0[0] + k11 * j1[0]);
        double a11 = 1.0 - (k10 * j0[1] + k11 * j1[1]);
        double b0 = -r0, b1 = -r1;
        // Partial pivoting as in gaussSolve: a NaN never wins the comparison.
        double best = -1.0;
        bool swap = false;
        if (std::fabs(a00) > best) best = std::fabs(a00);
        if (std::fabs(a10) > best) {
            best = std::fabs(a10);
            swap = true;
        }
        if (!(best >= pivotMin)) {
            ++state.fails;
            return m0;
        }
        if (swap) {
            std::swap(a00, a10);
            std::swap(a01, a11);
            std::swap(b0, b1);
        }
        const double f = a10 * (1.0 / a00);
        if (f != 0.0) {
            a11 -= f * a01;
            b1 -= f * b0;
        }
        if (!(std::fabs(a11) >= pivotMin)) {
            ++state.fails;
            return m0;
        }
        b1 = b1 / a11;
        b0 = (b0 - a01 * b1) / a00;

        const double s = std::max(std::max(0.0, std::fabs(b0)), std::fabs(b1));
        const double scale = s > o.maxStep ? o.maxStep / s : 1.0;
        v[0] += scale * b0;
        v[1] += scale * b1;
        reevaluate<2>(*this, g);
    }
    return m0;
}

namespace {

// Chord predictor: one Newton step over all ports from the previous sample's solution, with
// every device linearised there, i(v) = ip + J (v - vp), so (I - Zpp J) dv = vpOpen + Zpp ip - vp.
// Leaves the step in scratch.dv; false when the system is larger than 8 ports, the
// elimination meets a small pivot, or the step is wild.
template <int N>
bool predictStep(Runner& r) noexcept {
    const int G = int(r.plan.groups.size()) - 1;
    const int* Q = r.plan.groups[G].ports.data();
    double* a = r.scratch.amat.data();
    double* dv = r.scratch.dv.data();
    const double* vp = r.state.vp.data();
    const double* t = r.scratch.target.data();
    for (int k = 0; k < N; ++k) dv[k] = t[Q[k]] - vp[Q[k]];
    bool solved;
    if (N == chordPorts && r.plan.chordKernel) {
        solved = chordSolveAvx2Fma(r.sys.Zpp.data.data(), r.state.jac.data(), predictorPivotMin, dv);
    } else {
        r.buildA(G, a);
        solved = luSolveNoPivot<N>(a, dv);
    }
    if (!solved) return false;
    for (int k = 0; k < N; ++k)
        if (!(std::fabs(dv[k]) <= r.options.maxStep)) return false;
    return true;
}

// Stage groups with a port whose |vp - target| is not below tol (a NaN counts).
int stagesOff(const Runner& r, double tol) noexcept {
    int off = 0;
    for (std::size_t g = 0; g + 1 < r.plan.groups.size(); ++g) {
        double m = 0.0;
        for (const int p : r.plan.groups[g].ports) m = maxAbs(m, r.state.vp[p] - r.scratch.target[p]);
        off += !(m < tol);
    }
    return off;
}

bool predictStep(Runner& r) noexcept {
    switch (r.plan.groups.back().ports.size()) {
        case 0: return true;  // no devices: nothing to predict
        case 1: return predictStep<1>(r);
        case 2: return predictStep<2>(r);
        case 3: return predictStep<3>(r);
        case 4: return predictStep<4>(r);
        case 5: return predictStep<5>(r);
        case 6: return predictStep<6>(r);
        case 7: return predictStep<7>(r);
        case 8: return predictStep<8>(r);
        default: return false;  // larger systems, rare: extrapolation as before
    }
}

}  // namespace

void Runner::step(const double* u, double* y) noexcept {
    const int S = sys.nState, U = sys.nIn, P = sys.nPort, O = sys.nOut;
    if (!sys.ready) {
        // An uncompiled system has no transfer matrices: silence, and the failure is counted.
        for (int o = 0; o < O; ++o) y[o] = 0.0;
        ++state.fails;
        return;
    }
    std::vector<double>& x = state.x;
    std::vector<double>& vp = state.vp;
    std::vector<double>& vpPrev = state.vpPrev;
    double* w = scratch.sources.data();
    copySmall(x.data(), S, w);
    copySmall(u, U, w + S);
    // Variable resistors away from their compiled values: corrected open-circuit voltages and Zpp.
    const bool corrected = variable.active();
    const double* kv = scratch.kv.data();
    if (modal.on()) {
        modal.openPorts(w, scratch.vpOpen.data(), corrected);
        kv = modal.variableVoltages();
    } else {
        sys.portOpenCircuit.apply(w, scratch.vpOpen.data());
        if (corrected) variable.openVoltages(w, scratch.kv.data());
    }
    // Zpp moved: the Zpp ip kept from the last sample is stale.
    if (corrected && variable.beginSample(sys, kv, scratch.vpOpen.data()) && P > 0)
        scratch.ipFormedFor[0] = std::numeric_limits<double>::quiet_NaN();

    // Newton starts from the chord predictor's solution, or where a pivot is small, from a
    // linear extrapolation of the last two samples.
    refreshTarget(*this);
    if (predictStep(*this)) {
        const std::vector<int>& Q = plan.groups.back().ports;
        copySmall(vp.data(), P, vpPrev.data());
        for (std::size_t k = 0; k < Q.size(); ++k) vp[Q[k]] += scratch.dv[k];
    } else {
        ++state.extrapolations;
        for (int p = 0; p < P; ++p) {
            const double v = 2.0 * vp[p] - vpPrev[p];
            vpPrev[p] = vp[p];
            vp[p] = v;
        }
    }
    evalAll(*this);
    refreshTarget(*this);

    Options opt = options;
    opt.tolerance *= toleranceScale;
    opt.laterSweepTolerance *= toleranceScale;
    const int G = int(plan.groups.size()) - 1;
    // Where no stage of several is within tolerance (a loud passage), a second step of the same
    // solve, now with the Jacobian just evaluated (a full Newton step over every port), usually
    // ends the sample: the sweeps below then only confirm it, where otherwise each stage would
    // take a step of its own and the next sweep re-check the others. Where some stages are
    // within tolerance, their own steps are cheaper than evaluating every device again.
    int off = stagesOff(*this, opt.tolerance);
    if (G > 1 && off == G && predictStep(*this)) {
        const std::vector<int>& Q = plan.groups.back().ports;
        for (std::size_t k = 0; k < Q.size(); ++k) vp[Q[k]] += scratch.dv[k];
        evalAll(*this);
        refreshTarget(*this);
        off = stagesOff(*this, opt.tolerance);
    }
    // Every stage within tolerance already: the first sweep would only confirm it.
    bool done = off == 0;
    NewtonOptions sweep{opt.maxIterations, opt.tolerance, opt.maxStep, false};
    for (int r = 0; r < opt.sweeps && !done; ++r) {
        double m = 0.0;
        for (int g = 0; g < G; ++g) m = maxAbs(m, solveGroup(g, sweep));
        done = m < sweep.tolerance;
        sweep.tolerance = opt.laterSweepTolerance;  // from the second sweep on
    }
    if (!done) {
        const NewtonOptions joint{opt.maxIterations, opt.tolerance, opt.maxStep, opt.jointLineSearch};
        for (int t = 0; t < opt.jointTries && !done; ++t) done = solveGroup(G, joint) < opt.tolerance;
    }
    if (!done) {
        // Last resort: restart from the previous sample's converged voltages with a damped Newton.
        std::copy(vpPrev.begin(), vpPrev.end(), vp.begin());
        evalAll(*this);
        refreshTarget(*this);
        const NewtonOptions damped{lastResortIterations, opt.tolerance, lastResortMaxStep, true};
        for (int t = 0; t < lastResortTries && !done; ++t) done = solveGroup(G, damped) < opt.tolerance;
        if (!done) ++state.fails;
    }

    copySmall(state.ip.data(), P, w + S + U);
    double* iv = w + S + U + P;
    if (corrected) variable.currents(kv, state.ip.data(), iv);
    if (modal.on()) {
        modal.outputs(w, y);
        modal.update(w, x.data(), corrected);
        if (corrected) variable.addToOutputs(iv, y);
        return;
    }
    double* vb = scratch.vb.data();
    if (plan.stacked) {
        plan.branchAndOutput.apply(w, vb);
        for (int o = 0; o < O; ++o) y[o] = vb[std::size_t(S) + std::size_t(o)];
    } else {
        sys.branch.apply(w, vb);
        sys.outp.apply(w, y);
    }
    if (corrected) {
        variable.addToBranches(iv, vb);
        variable.addToOutputs(iv, y);
    }

    // Trapezoidal companions. Capacitor: x' = -(2 gC v + x). Inductor group: x' = x + 2 gL v.
    updateCapacitorStates(x.data(), sys.gC.data(), vb, sys.nCap);
    for (std::size_t gi = 0; gi < sys.gL.size(); ++gi) {
        const Mat& gL = sys.gL[gi];
        const int s0 = sys.inductorFirstState[gi];
        for (int r = 0; r < gL.rows; ++r) {
            double acc = 0.0;
            for (int c = 0; c < gL.cols; ++c) acc += gL(r, c) * vb[s0 + c];
            x[s0 + r] += 2.0 * acc;
        }
    }
    if (options.modalForm) modal.advance(sys, x);
}

}  // namespace dk
