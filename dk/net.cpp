/*
 * Turns named circuit elements into numbered records. The element calls resolve both terminal
 * names through one shared name table, which adds a node for each unknown name, then append to
 * their list. The counts and the validity check only read those lists.
 */
#include "dk/net.h"

#include <algorithm>
#include <utility>

namespace dk {

int Net::n(std::string_view name) {
    if (name == "0") return 0;
    const auto it = names.find(name);
    if (it != names.end()) return it->second;
    // Incremented before it is stored, so a fresh net numbers its first name 1 and leaves 0 to
    // ground.
    ++nodes;
    // Room for a circuit's worth of names at once rather than rehashing as they come.
    if (names.empty()) names.reserve(64);
    names.emplace(std::string(name), nodes);
    return nodes;
}

void Net::r(std::string_view a, std::string_view b, double ohms) {
    // Separate statements fix the order: when both names are new, a gets the lower number. Node
    // numbers take part in Net's comparison, so this order matters.
    const int na = n(a);
    const int nb = n(b);
    // A NaN value stays NaN: it never matches in the rank-one comparison, so it reaches a full compile.
    rs.push_back({na, nb, ohms < 0.001 ? 0.001 : ohms});
}

// Unlike r, keeps the value exactly as given, zero and negative included.
void Net::c(std::string_view a, std::string_view b, double farads) {
    const int na = n(a);
    const int nb = n(b);
    cs.push_back({na, nb, farads});
}

void Net::l(std::string_view a, std::string_view b, double henry) {
    CoupledInductors coil;
    coil.w = {{n(a), n(b)}};
    coil.l = Mat(1, 1);
    coil.l(0, 0) = henry;
    inductors.push_back(std::move(coil));
}

void Net::out(std::string_view a, std::string_view b) {
    const int na = n(a);
    const int nb = n(b);
    outs.push_back({na, nb});
}

int Net::numInputs() const {
    // Wider than int so that an index of 0x7fffffff plus one cannot overflow; the result is then
    // capped. Negative indices leave the count at 0.
    long long u = 0;
    for (const Source& s : srcs) u = std::max(u, (long long)s.in + 1);
    return int(std::min<long long>(u, 0x7fffffff));
}

int Net::numWindings() const {
    int w = 0;
    for (const CoupledInductors& g : inductors) w += int(g.w.size());
    return w;
}

bool wellFormed(const Net& net) {
    const auto ok = [&](int k) { return k >= 0 && k <= net.nodes; };
    // Without this, a net with a negative count and no records would pass.
    if (net.nodes < 0) return false;
    for (const auto* list : {&net.rs, &net.cs})
        for (const Net::TwoTerminal& e : *list)
            if (!ok(e.a) || !ok(e.b)) return false;
    for (const Net::Source& s : net.srcs)
        if (!ok(s.n)) return false;
    for (const Net::Port& p : net.ports)
        if (!ok(p.a) || !ok(p.b)) return false;
    for (const Net::Out& o : net.outs)
        if (!ok(o.a) || !ok(o.b)) return false;
    for (const Net::Transconductance& v : net.transconductances)
        if (!ok(v.a) || !ok(v.b) || !ok(v.c) || !ok(v.d)) return false;
    for (const Net::CoupledInductors& g : net.inductors) {
        const int k = int(g.w.size());
        // The storage length is checked too, since matching dimensions alone do not prove that k *
        // k entries exist.
        if (g.l.rows != k || g.l.cols != k || g.l.data.size() != std::size_t(k) * std::size_t(k)) return false;
        for (const auto& [a, b] : g.w)
            if (!ok(a) || !ok(b)) return false;
    }
    return true;
}

}  // namespace dk
