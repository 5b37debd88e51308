#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "dk/mat.h"
#include "dk/net.h"
#include "dk/sys.h"

namespace dk {

// Reactive branches in state order: capacitors, then the windings of each inductor group.
using Branches = std::vector<std::pair<int, int>>;

// First compile stage: counts, T, companion conductances, the branch list and the nodal matrix G.
void compileHead(const Net& net, double fs, Sys& sys, Branches& branches, Mat& G);
// Second stage: the nine transfer matrices from R = G^-1, the sparse forms, ready = true.
void compileTail(const Net& net, Sys& sys, const Branches& branches, const Mat& R);

// Compiles netlists and keeps the last inverse, so that a netlist differing only in resistor
// values is compiled by Sherman-Morrison updates, O(N^2) per resistor instead of O(N^3).
struct Compiler {
    Net net;
    Mat inv;
    double fs = 0.0;
    bool valid = false;
    int updates = 0;
    int maxUpdates = 16;
    int maxChanged = 12;
    std::uint64_t nFull = 0;
    std::uint64_t nInc = 0;

    // A fresh system; `ready` is false when the nodal matrix was singular or the netlist malformed.
    Sys compile(const Net& candidate, double rate);
    // Same nodes and records, equal in everything but resistor values.
    static bool sameTopo(const Net& cached, const Net& candidate);
};

}  // namespace dk
