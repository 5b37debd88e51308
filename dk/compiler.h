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

// What a compile works in besides the system it fills: kept by the compiler, so that compiling
// a netlist of the same shape again allocates nothing.
struct CompileWork {
    Branches branches;
    std::vector<std::pair<int, int>> ports, outs, vars;
    Mat G;                       // the nodal matrix, then the inverse it replaced
    Mat differences;             // R's column differences per injected element (columnDifferences)
    std::vector<double> rowOfR;  // one row of R behind a ground entry
    InvertWork invert;           // for the nodal matrix
    InvertWork invertWinding;    // for the inductor groups' matrices, which trade storage with it
    std::vector<int> changed;    // resistors a rank-one compile updates
    std::vector<double> col, row;
};

// First compile stage: counts, T, companion conductances, the branch list and the nodal matrix G.
void compileHead(const Net& net, double fs, Sys& sys, CompileWork& work);
// Second stage: the nine transfer matrices from R = G^-1, the blocks of the variable resistors
// (indices into net.rs), the sparse forms, ready = true.
void compileTail(const Net& net, Sys& sys, CompileWork& work, const Mat& R, const std::vector<int>& variable = {});

// Compiles netlists and keeps the last inverse, so that a netlist differing only in resistor
// values is compiled by Sherman-Morrison updates, O(N^2) per resistor instead of O(N^3).
struct Compiler {
    Net net;                            // the netlist of the last compile, with its resistor values
    Mat inv;                            // inverse of its nodal matrix
    double fs = 0.0;                    // its sample rate
    bool valid = false;                 // net, inv and fs belong together and may be updated
    int updates = 0;                    // rank-one compiles since the last full inversion
    int maxUpdates = 16;                // then a full inversion, so rounding cannot build up
    int maxChanged = 12;                // more changed resistors than this take the full path
    std::uint64_t fullCompiles = 0;     // compiles by full inversion so far
    std::uint64_t rankOneCompiles = 0;  // compiles by rank-one updates so far
    // Resistors of the netlist (indices into rs) whose values change while the system runs: the
    // system carries their blocks (Sys::nVar), for a correction that needs no compile.
    std::vector<int> variable;

    CompileWork work;

    // A fresh system; `ready` is false when the nodal matrix was singular or the netlist malformed.
    Sys compile(const Net& candidate, double rate);
    // The same into `sys`, reusing its storage: a netlist of the shape compiled last, into a
    // system of that shape, allocates nothing (a circuit following a knob on the audio thread).
    void compileInto(const Net& candidate, double rate, Sys& sys);
    // Same nodes and records, equal in everything but resistor values.
    static bool sameTopo(const Net& cached, const Net& candidate);
};

}  // namespace dk
