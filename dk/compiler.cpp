#include "dk/compiler.h"

#include <algorithm>
#include <cmath>

namespace dk {

namespace {

// Adds y to G between node pairs (a, b) and (c, d): the stamp of a current y * (V(c) - V(d))
// leaving a and entering b. Ground (0) terms are dropped.
void stamp4(Mat& G, int a, int b, int c, int d, double y) {
    if (a && c) G(a - 1, c - 1) += y;
    if (a && d) G(a - 1, d - 1) -= y;
    if (b && c) G(b - 1, c - 1) -= y;
    if (b && d) G(b - 1, d - 1) += y;
}

// Entry of R with ground rows and columns reading as zero.
inline double at(const Mat& R, int r, int c) { return (r && c) ? R(r - 1, c - 1) : 0.0; }

// Voltage across pair (ra, rb) per volt on input k: each source of that input injects 1/r at its node.
double zIn(const Net& net, const Mat& R, int ra, int rb, int k) {
    double s = 0.0;
    for (const Net::Source& src : net.srcs)
        if (src.in == k && src.n) s += (at(R, ra, src.n) - at(R, rb, src.n)) / src.r;
    return s;
}

using Pairs = std::vector<std::pair<int, int>>;

// R's column differences per element through which a current is injected (the branches, then
// the ports), for every node, ground included as row 0: d(node, e) = R(node, ea) - R(node, eb),
// ground reading as zero. The voltage across (ra, rb) per unit current through element e from
// ea to eb is then -(d(ra, e) - d(rb, e)), the same sums as taking the four entries each time.
void columnDifferences(const Mat& R, const Branches& branches, const Pairs& ports, const Pairs& vars, Mat& d,
                       std::vector<double>& r) {
    const int S = int(branches.size()), P = int(ports.size()), V = int(vars.size());
    d.reshape(R.rows + 1, S + P + V);
    // R's row of each node behind a ground entry of 0, so that no lookup needs a branch.
    r.assign(std::size_t(R.rows) + 1, 0.0);
    for (int node = 0; node <= R.rows; ++node) {
        if (node > 0) std::copy(R.row(node - 1), R.row(node - 1) + R.cols, r.begin() + 1);
        double* row = d.row(node);
        for (int e = 0; e < S; ++e) row[e] = r[std::size_t(branches[e].first)] - r[std::size_t(branches[e].second)];
        for (int e = 0; e < P; ++e) row[S + e] = r[std::size_t(ports[e].first)] - r[std::size_t(ports[e].second)];
        for (int e = 0; e < V; ++e) row[S + P + e] = r[std::size_t(vars[e].first)] - r[std::size_t(vars[e].second)];
    }
}

// Fills the three matrices of one kind of measured pair (branches, ports or outputs) from the
// column differences d of R.
void fillRows(const Net& net, const Mat& R, const Mat& d, const Pairs& rows, int nState, int nPort, int nIn,
              Mat& fromState, Mat& fromIn, Mat& fromPort) {
    const int n = int(rows.size());
    fromState.reshape(n, nState);
    fromIn.reshape(n, nIn);
    fromPort.reshape(n, nPort);
    for (int r = 0; r < n; ++r) {
        const auto [ra, rb] = rows[r];
        const double* da = d.row(ra);
        const double* db = d.row(rb);
        double* toState = fromState.row(r);
        double* toPort = fromPort.row(r);
        for (int c = 0; c < nState; ++c) toState[c] = -(da[c] - db[c]);
        for (int k = 0; k < nIn; ++k) fromIn(r, k) = zIn(net, R, ra, rb, k);
        for (int c = 0; c < nPort; ++c) toPort[c] = -(da[nState + c] - db[nState + c]);
    }
}

// The columns of the variable resistors for the same rows: the voltage across each pair per
// ampere through each variable resistor.
void fillVariableColumns(const Mat& d, const Pairs& rows, int first, int nVar, Mat& fromVar) {
    const int n = int(rows.size());
    fromVar.reshape(n, nVar);
    for (int r = 0; r < n; ++r) {
        const double* da = d.row(rows[r].first);
        const double* db = d.row(rows[r].second);
        for (int c = 0; c < nVar; ++c) fromVar(r, c) = -(da[first + c] - db[first + c]);
    }
}

// Sherman-Morrison: R <- R - (delta / (1 + delta e'Re)) (Re)(e'R) for a conductance change delta
// across e = e(a, b). False when a guard sends the compile down the full path.
bool rankOne(Compiler& cc, const Net& candidate) {
    std::vector<int>& changed = cc.work.changed;
    changed.clear();
    for (std::size_t k = 0; k < candidate.rs.size(); ++k)
        if (!(cc.net.rs[k].v == candidate.rs[k].v)) changed.push_back(int(k));
    if (int(changed.size()) > cc.maxChanged) return false;

    Mat& R = cc.inv;
    const int N = R.rows;
    std::vector<double>& col = cc.work.col;
    std::vector<double>& row = cc.work.row;
    col.resize(std::size_t(N));
    row.resize(std::size_t(N));
    for (const int k : changed) {
        Net::TwoTerminal& cached = cc.net.rs[k];
        const double rOld = cached.v;
        const double rNew = candidate.rs[k].v;
        // Low resistances make large, badly conditioned updates; a NaN value cannot be updated at all.
        if (!(rOld >= 10.0 && rNew >= 10.0)) return false;
        const double delta = 1.0 / rNew - 1.0 / rOld;
        const int a = cached.a, b = cached.b;
        for (int i = 0; i < N; ++i) {
            col[i] = at(R, i + 1, a) - at(R, i + 1, b);
            row[i] = at(R, a, i + 1) - at(R, b, i + 1);
        }
        const double s = (a ? row[a - 1] : 0.0) - (b ? row[b - 1] : 0.0);
        const double d = 1.0 + delta * s;
        if (!(std::fabs(d) > 1e-9)) return false;
        const double f = delta / d;
        for (int i = 0; i < N; ++i) {
            const double h = col[i] * f;
            if (h == 0.0) continue;
            double* ri = R.row(i);
            for (int j = 0; j < N; ++j) ri[j] -= h * row[j];
        }
        cached.v = rNew;
    }
    return true;
}

}  // namespace

namespace {

// The part of compileHead a rank-one compile needs: counts, T, branches and the companion
// conductances of capacitors and inductor groups.
void countAndCompanions(const Net& net, double fs, Sys& sys, CompileWork& work) {
    Branches& branches = work.branches;
    sys.nNodes = net.nodes > 0 ? net.nodes : 0;
    sys.nPort = int(net.ports.size());
    sys.nOut = int(net.outs.size());
    sys.nCap = int(net.cs.size());
    sys.T = 1.0 / fs;
    sys.nIn = 0;
    for (const Net::Source& s : net.srcs)
        if (s.in >= sys.nIn) sys.nIn = s.in == 0x7fffffff ? s.in : s.in + 1;

    branches.clear();
    for (const Net::TwoTerminal& c : net.cs) branches.emplace_back(c.a, c.b);
    sys.inductorFirstState.clear();
    for (const Net::CoupledInductors& g : net.inductors) {
        sys.inductorFirstState.push_back(int(branches.size()));
        for (const auto& w : g.w) branches.push_back(w);
    }
    sys.nState = int(branches.size());

    // Trapezoidal companion: a capacitor is a conductance 2C/T beside a current source.
    sys.gC.clear();
    for (const Net::TwoTerminal& c : net.cs) sys.gC.push_back(2.0 * c.v / sys.T);
    // Coupled inductors: a conductance matrix (T/2) L^-1 beside one current source per winding.
    // Each group's matrix is worked in place: a system compiled again at the same shape keeps its storage.
    sys.gL.resize(net.inductors.size());
    for (std::size_t n = 0; n < net.inductors.size(); ++n) {
        const Net::CoupledInductors& g = net.inductors[n];
        const int k = int(g.w.size());
        Mat& gL = sys.gL[n];
        gL.reshape(g.l.rows, g.l.cols);
        std::copy(g.l.data.begin(), g.l.data.begin() + std::ptrdiff_t(gL.data.size()), gL.data.begin());
        invert(gL, work.invertWinding);
        if (gL.rows != k || gL.cols != k || gL.data.size() != std::size_t(k) * std::size_t(k)) gL.reshape(k, k);
        for (double& v : gL.data) v *= sys.T / 2.0;
    }
}

// The nodal matrix G of the netlist with the companions countAndCompanions put in sys.
void stampNodal(const Net& net, const Sys& sys, Mat& G) {
    const int N = sys.nNodes;
    G.reshape(N, N);
    for (const Net::TwoTerminal& r : net.rs) stamp4(G, r.a, r.b, r.a, r.b, 1.0 / r.v);
    for (const Net::Source& s : net.srcs)
        if (s.n) G(s.n - 1, s.n - 1) += 1.0 / s.r;
    for (const Net::Transconductance& v : net.transconductances) stamp4(G, v.a, v.b, v.c, v.d, v.g);
    for (std::size_t k = 0; k < net.cs.size(); ++k)
        stamp4(G, net.cs[k].a, net.cs[k].b, net.cs[k].a, net.cs[k].b, sys.gC[k]);
    for (std::size_t n = 0; n < net.inductors.size(); ++n) {
        const Net::CoupledInductors& g = net.inductors[n];
        const int k = int(g.w.size());
        for (int j = 0; j < k; ++j)
            for (int m = 0; m < k; ++m)
                stamp4(G, g.w[j].first, g.w[j].second, g.w[m].first, g.w[m].second, sys.gL[n](j, m));
    }
    // A floating node must not make G singular.
    for (int i = 0; i < N; ++i)
        if (G(i, i) == 0.0) G(i, i) = 1e-12;
}

}  // namespace

void compileHead(const Net& net, double fs, Sys& sys, CompileWork& work) {
    countAndCompanions(net, fs, sys, work);
    stampNodal(net, sys, work.G);
}

void compileTail(const Net& net, Sys& sys, CompileWork& work, const Mat& R, const std::vector<int>& variable) {
    Pairs& ports = work.ports;
    Pairs& outs = work.outs;
    Pairs& vars = work.vars;
    ports.clear();
    outs.clear();
    vars.clear();
    for (const Net::Port& p : net.ports) ports.emplace_back(p.a, p.b);
    for (const Net::Out& o : net.outs) outs.emplace_back(o.a, o.b);
    for (const int k : variable) vars.emplace_back(net.rs[std::size_t(k)].a, net.rs[std::size_t(k)].b);
    const Branches& branches = work.branches;
    Mat& d = work.differences;
    columnDifferences(R, branches, ports, vars, d, work.rowOfR);
    const int S = int(branches.size()), P = int(ports.size()), V = int(vars.size());
    fillRows(net, R, d, branches, S, P, sys.nIn, sys.Zxx, sys.Zxu, sys.Zxi);
    fillRows(net, R, d, ports, S, P, sys.nIn, sys.Zpx, sys.Zpu, sys.Zpp);
    fillRows(net, R, d, outs, S, P, sys.nIn, sys.Zox, sys.Zou, sys.Zop);
    // A variable resistor is measured and driven like a port: a current through it is what a
    // change of its conductance adds, at the voltage across it.
    sys.nVar = V;
    fillVariableColumns(d, branches, S + P, V, sys.Zxv);
    fillVariableColumns(d, ports, S + P, V, sys.Zpv);
    fillVariableColumns(d, outs, S + P, V, sys.Zov);
    fillRows(net, R, d, vars, S, P, sys.nIn, sys.Zvx, sys.Zvu, sys.Zvp);
    fillVariableColumns(d, vars, S + P, V, sys.Zvv);
    sys.finish();
    sys.ready = true;
}

Sys Compiler::compile(const Net& candidate, double rate) {
    Sys sys;
    compileInto(candidate, rate, sys);
    return sys;
}

void Compiler::compileInto(const Net& candidate, double rate, Sys& sys) {
    sys.ready = false;
    if (!wellFormed(candidate)) {
        // Records that point at nodes that do not exist cannot be stamped; report like a singular network.
        valid = false;
        sys.clear();
        sys.nNodes = candidate.nodes;
        return;
    }
    // The rank-one path updates the kept inverse and never needs G.
    countAndCompanions(candidate, rate, sys, work);

    if (valid && rate == fs && sameTopo(net, candidate) && updates < maxUpdates) {
        if (rankOne(*this, candidate)) {
            ++updates;
            ++rankOneCompiles;
            compileTail(candidate, sys, work, inv, variable);
            return;
        }
    }

    stampNodal(candidate, sys, work.G);
    // The new nodal matrix becomes the kept inverse; the old inverse's storage is the next G.
    std::swap(inv, work.G);
    if (!invert(inv, work.invert)) {
        valid = false;
        sys.clearMatrices();
        return;
    }
    // Only resistor values differ within one topology: copying them alone allocates nothing.
    if (sameTopo(net, candidate)) {
        for (std::size_t k = 0; k < candidate.rs.size(); ++k) net.rs[k].v = candidate.rs[k].v;
    } else {
        net = candidate;
    }
    ++fullCompiles;
    valid = true;
    updates = 0;
    fs = rate;
    compileTail(candidate, sys, work, inv, variable);
    // Room for every later compile of this netlist's shape by either path.
    const std::size_t N = std::size_t(inv.rows);
    work.G.data.reserve(N * N);
    work.changed.reserve(candidate.rs.size());
    work.col.reserve(N);
    work.row.reserve(N);
}

bool Compiler::sameTopo(const Net& a, const Net& b) {
    if (a.nodes != b.nodes || a.rs.size() != b.rs.size() || a.cs.size() != b.cs.size() ||
        a.srcs.size() != b.srcs.size() || a.ports.size() != b.ports.size() || a.outs.size() != b.outs.size() ||
        a.transconductances.size() != b.transconductances.size() || a.inductors.size() != b.inductors.size())
        return false;
    for (std::size_t k = 0; k < a.rs.size(); ++k)
        if (a.rs[k].a != b.rs[k].a || a.rs[k].b != b.rs[k].b) return false;
    // Defaulted equality compares doubles with ==, so a NaN never matches.
    return a.cs == b.cs && a.srcs == b.srcs && a.ports == b.ports && a.outs == b.outs &&
           a.transconductances == b.transconductances && a.inductors == b.inductors;
}

}  // namespace dk
