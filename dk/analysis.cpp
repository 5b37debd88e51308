/*
 * Two independent analyses of a netlist. The frequency-domain one builds a complex nodal
 * admittance matrix from each element's stamp, with coupled inductors inverted into admittances
 * first, then solves it for the node voltages and returns a difference of two. The other adds an
 * output per node to a copy of the netlist, compiles that copy and evaluates its output rows for
 * the given state, inputs and port currents. Neither keeps anything between calls.
 */
#include "dk/analysis.h"

#include <cmath>
#include <limits>

#include "dk/compiler.h"

namespace dk {

namespace {

using Cx = std::complex<double>;

// Dense complex matrix, row-major.
struct CMat {
    int n = 0;
    std::vector<Cx> a;
    explicit CMat(int size) : n(size), a(std::size_t(size) * std::size_t(size)) {}
    Cx& operator()(int r, int c) { return a[std::size_t(r) * std::size_t(n) + std::size_t(c)]; }
};

// Stamp of a current y * (V(c) - V(d)) leaving a and entering b; ground terms dropped.
void stamp4(CMat& Y, int a, int b, int c, int d, Cx y) {
    // Nodes count from 1 and matrix rows from 0, hence the - 1; testing for node 0 first also
    // keeps the index from going negative. A 2 ohm resistor from node 1 to ground adds just 0.5 at
    // Y(0, 0).
    if (a && c) Y(a - 1, c - 1) += y;
    if (a && d) Y(a - 1, d - 1) -= y;
    if (b && c) Y(b - 1, c - 1) -= y;
    if (b && d) Y(b - 1, d - 1) += y;
}

// First row with the largest modulus at or below k.
int pivotRow(CMat& m, int k) {
    int p = k;
    // Starting below zero lets row k win even when the whole column is zero, so p is a valid row.
    double best = -1.0;
    for (int i = k; i < m.n; ++i) {
        const double v = std::abs(m(i, k));
        if (v > best) {
            best = v;
            p = i;
        }
    }
    return p;
}

// Complex Gauss-Jordan inverse of j w L; no singularity test (the circuits never have one).
void invertC(CMat& m) {
    const int n = m.n;
    CMat b(n);
    for (int i = 0; i < n; ++i) b(i, i) = 1.0;
    for (int j = 0; j < n; ++j) {
        const int p = pivotRow(m, j);
        if (p != j)
            for (int c = 0; c < n; ++c) {
                std::swap(m(j, c), m(p, c));
                std::swap(b(j, c), b(p, c));
            }
        const Cx rcp = 1.0 / m(j, j);
        for (int c = 0; c < n; ++c) {
            m(j, c) *= rcp;
            b(j, c) *= rcp;
        }
        for (int l = 0; l < n; ++l) {
            if (l == j) continue;
            const Cx h = m(l, j);
            if (h == Cx(0.0)) continue;
            for (int c = 0; c < n; ++c) {
                m(l, c) -= h * m(j, c);
                b(l, c) -= h * b(j, c);
            }
        }
    }
    // m has been reduced to the identity by now, and b, which took the same row operations, holds
    // the inverse.
    m = std::move(b);
}

// Gaussian elimination with partial pivoting on the modulus, then back substitution.
void solveC(CMat& Y, std::vector<Cx>& b) {
    // Works in place: Y is destroyed and b ends up holding the solution.
    const int n = Y.n;
    for (int k = 0; k < n; ++k) {
        const int p = pivotRow(Y, k);
        if (p != k) {
            for (int c = 0; c < n; ++c) std::swap(Y(k, c), Y(p, c));
            std::swap(b[k], b[p]);
        }
        const Cx rcp = 1.0 / Y(k, k);
        for (int i = k + 1; i < n; ++i) {
            const Cx f = Y(i, k) * rcp;
            if (f == Cx(0.0)) continue;
            for (int c = k; c < n; ++c) Y(i, c) -= f * Y(k, c);
            b[i] -= f * b[k];
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        Cx s = b[i];
        for (int c = i + 1; c < n; ++c) s -= Y(i, c) * b[c];
        b[i] = s / Y(i, i);
    }
}

}  // namespace

std::complex<double> smallSignalResponse(const Net& net, const std::vector<std::vector<double>>& jacs,
                                         const std::vector<std::pair<int, int>>& pairs, double f, int in, int nodeA,
                                         int nodeB) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int N = net.nodes;
    if (!wellFormed(net) || nodeA < 0 || nodeA > N || nodeB < 0 || nodeB > N) return {nan, nan};
    const double w = 6.283185307179586 * f;
    const Cx jw(0.0, w);
    CMat Y(N);
    std::vector<Cx> b(static_cast<std::size_t>(N));

    for (const Net::TwoTerminal& r : net.rs) stamp4(Y, r.a, r.b, r.a, r.b, 1.0 / r.v);
    for (const Net::TwoTerminal& c : net.cs) stamp4(Y, c.a, c.b, c.a, c.b, jw * c.v);
    // A 1 V source behind r is a conductance 1/r plus an injected current 1/r.
    for (const Net::Source& s : net.srcs) {
        if (!s.n) continue;
        Y(s.n - 1, s.n - 1) += 1.0 / s.r;
        // Sources on other inputs still load their node with 1 / r but inject nothing, as if held
        // at 0 V.
        if (s.in == in) b[s.n - 1] += 1.0 / s.r;
    }
    for (const Net::Transconductance& v : net.transconductances) stamp4(Y, v.a, v.b, v.c, v.d, v.g);
    for (const Net::CoupledInductors& g : net.inductors) {
        const int k = int(g.w.size());
        CMat M(k);
        for (int r = 0; r < k; ++r)
            for (int c = 0; c < k; ++c) M(r, c) = jw * g.l(r, c);
        // Winding voltages are j w L times the currents, so the inverse gives the current in
        // winding p per volt on winding q, which stamps like a transconductance.
        invertC(M);
        for (int p = 0; p < k; ++p)
            for (int q = 0; q < k; ++q) stamp4(Y, g.w[p].first, g.w[p].second, g.w[q].first, g.w[q].second, M(p, q));
    }
    const int P = int(net.ports.size());
    for (std::size_t k = 0; k < pairs.size() && k < jacs.size(); ++k) {
        // Comparing first with P - n avoids overflow in first + n. With P = 4 and n = 2, the last
        // accepted first is 2.
        const auto [first, n] = pairs[k];
        // A device slice outside the port list, or a short Jacobian, is left out.
        if (n <= 0 || first < 0 || first > P - n || jacs[k].size() < std::size_t(n) * std::size_t(n)) continue;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const double y = jacs[k][std::size_t(r) * std::size_t(n) + std::size_t(c)];
                if (y == 0.0) continue;
                const Net::Port& pr = net.ports[first + r];
                const Net::Port& pc = net.ports[first + c];
                stamp4(Y, pr.a, pr.b, pc.a, pc.b, y);
            }
    }
    for (int i = 0; i < N; ++i)
        if (Y(i, i) == Cx(0.0)) Y(i, i) = 1e-12;
    solveC(Y, b);
    // Ground has no row in b, so it is read as 0 here.
    return (nodeA ? b[nodeA - 1] : Cx(0.0)) - (nodeB ? b[nodeB - 1] : Cx(0.0));
}

std::vector<double> nodeVoltages(const Net& net, double fs, const std::vector<double>& x, const std::vector<double>& u,
                                 const std::vector<double>& i) {
    const int N = net.nodes > 0 ? net.nodes : 0;
    std::vector<double> v(std::size_t(N) + 1, 0.0);
    if (N == 0 || !wellFormed(net)) return v;
    // Probe every node against ground and compile the copy without touching any compiler cache.
    Net probe = net;
    const int own = int(net.outs.size());
    // Probes go after the netlist's own outputs, so node k lands in output row own + k - 1: with
    // two own outputs, node 1 is row 2.
    for (int k = 1; k <= N; ++k) probe.outs.push_back({k, 0});
    Sys sys;
    CompileWork work;
    compileHead(probe, fs, sys, work);
    // The inversion must come between head and tail, since the tail is handed the matrix it leaves
    // in work.G.
    if (!invert(work.G)) return v;
    compileTail(probe, sys, work, work.G);

    const auto dot = [](const Mat& m, int row, const std::vector<double>& z) {
        double s = 0.0;
        // The shorter length rules: missing entries add nothing and surplus ones are ignored.
        const std::size_t n = std::min(std::size_t(m.cols), z.size());
        for (std::size_t c = 0; c < n; ++c) s += m(row, int(c)) * z[c];
        return s;
    };
    for (int k = 1; k <= N; ++k) {
        const int o = own + k - 1;
        v[k] = dot(sys.Zox, o, x) + dot(sys.Zou, o, u) + dot(sys.Zop, o, i);
    }
    return v;
}

}  // namespace dk
