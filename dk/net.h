#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dk/mat.h"

namespace dk {

// One analogue circuit: named nodes (node 0 is ground), linear elements, input sources,
// output probes and the ports through which nonlinear devices attach. A plain value:
// copied and compared whole, and the order of every record list matters.
struct Net {
    // Two-terminal element from a to b; its value v is in ohms in rs, in farads in cs.
    struct TwoTerminal {
        int a = 0;
        int b = 0;
        double v = 0.0;
        bool operator==(const TwoTerminal&) const = default;
    };
    // Magnetically coupled windings: winding k runs from w[k].first to w[k].second;
    // l is the k-by-k inductance matrix (self inductances on the diagonal), in henry.
    struct CoupledInductors {
        std::vector<std::pair<int, int>> w;
        Mat l;
        bool operator==(const CoupledInductors&) const = default;
    };
    // Ideal voltage source carrying input sample `in`, behind r ohms, from ground to node n.
    struct Source {
        int n = 0;
        double r = 0.0;
        int in = 0;
        bool operator==(const Source&) const = default;
    };
    // Device port: voltage V(a) - V(b); its current leaves a through the device into b.
    struct Port {
        int a = 0;
        int b = 0;
        bool operator==(const Port&) const = default;
    };
    // Output probe: V(a) - V(b).
    struct Out {
        int a = 0;
        int b = 0;
        bool operator==(const Out&) const = default;
    };
    // Transconductance: g * (V(c) - V(d)) flows from a through the source to b.
    struct Transconductance {
        int a = 0;
        int b = 0;
        int c = 0;
        int d = 0;
        double g = 0.0;
        bool operator==(const Transconductance&) const = default;
    };

    // Node names hashed: a build looks names up a few hundred times, and a hash of a few
    // characters and one comparison cost less than a walk down a tree of strings.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            std::size_t h = 14695981039346656037ull;  // FNV-1a
            for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            return h;
        }
    };

    int nodes = 0;                            // nodes besides ground, numbered 1..nodes
    std::vector<TwoTerminal> rs;              // resistors
    std::vector<TwoTerminal> cs;              // capacitors
    std::vector<CoupledInductors> inductors;  // a lone inductor is a group of one winding
    std::vector<Source> srcs;
    std::vector<Port> ports;
    std::vector<Out> outs;
    std::vector<Transconductance> transconductances;
    // Last: the defaulted comparison goes in member order, and two builds of one circuit at
    // different knob positions differ in a resistor long before the names would tell them apart.
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> names;  // node number of each named node

    // Node number of a name, created on first use; exactly "0" is ground.
    int n(std::string_view name);
    // Resistor; anything below 1 milliohm (zero, negative) is stored as 0.001 ohm.
    void r(std::string_view a, std::string_view b, double ohms);
    void c(std::string_view a, std::string_view b, double farads);
    // Lone inductor: a coupled-inductor group of one winding from a to b.
    void l(std::string_view a, std::string_view b, double henry);
    void out(std::string_view a, std::string_view b);

    // One more than the largest input index of any source, 0 without sources.
    int numInputs() const;
    // Windings over all coupled-inductor groups.
    int numWindings() const;

    bool operator==(const Net&) const = default;
};

// True when every record refers to nodes 0..nodes and every inductor group's matrix is
// k-by-k for its k windings; the compiler and the analyses refuse anything else.
bool wellFormed(const Net& net);

// One nonlinear device, attached through np consecutive ports starting at `port`.
struct Dev {
    int kind = 0;                 // which law; read by the device function only
    int port = 0;                 // first port
    int np = 0;                   // number of ports
    std::array<double, 2> par{};  // parameters of the law, read by the device function only
    bool operator==(const Dev&) const = default;
};

// Largest number of ports per device: the runner hands the device function a 16-entry Jacobian.
inline constexpr int maxDevPorts = 4;

// Device function: from the device record and its np port voltages, writes the np port
// currents and the np-by-np Jacobian (entry r*np + c is d i[r] / d v[c]). It must write
// every entry on every call and depend only on its arguments. Called per sample, so noexcept.
using DevFn = void (*)(const Dev& dev, const double* v, double* i, double* jac) noexcept;

}  // namespace dk
