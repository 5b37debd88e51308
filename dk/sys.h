#pragma once
#include <vector>

#include "dk/dense.h"
#include "dk/mat.h"

namespace dk {

// A netlist compiled at one sample rate: everything linear folded into transfer matrices.
// For state x (companion sources of the reactive branches), inputs u and port currents i:
//   branch voltages vB = Zxx x + Zxu u + Zxi i
//   port voltages    v = Zpx x + Zpu u + Zpp i
//   outputs          y = Zox x + Zou u + Zop i
struct Sys {
    // Compressed sparse rows with an optional dense copy for wide, well-filled matrices.
    struct Csr {
        std::vector<int> rowp{0};  // row r's entries are val[rowp[r]] .. val[rowp[r + 1] - 1]
        std::vector<int> col;      // column of each entry
        std::vector<double> val;
        int ncols = 0;
        bool dense = false;   // apply uses `full`, the same rows stored dense row-major
        AlignedDoubles full;  // row r at full[r * alignedStride(ncols)], zeros after its ncols entries

        int rows() const { return rowp.empty() ? 0 : int(rowp.size()) - 1; }
        // Sets the column count and chooses the dense form when allowed, wider than 7
        // columns and at least 60 % filled.
        void chooseLayout(int ncols, bool allowDense);
        // y[r] = sum over row r of value * x[column].
        void apply(const double* x, double* y) const noexcept;
        // No rows, keeping the storage.
        void clear();
        // Room for `rows` full rows of `ncols` entries in either layout, so that refilling the
        // rows with other values never allocates.
        void reserveFull(int rows, int ncols);
        bool operator==(const Csr&) const = default;
    };

    int nNodes = 0;
    int nState = 0;
    int nPort = 0;
    int nIn = 0;
    int nOut = 0;
    int nCap = 0;
    double T = 0.0;  // sample period, seconds
    Mat Zxx, Zxu, Zxi;
    Mat Zpx, Zpu, Zpp;
    Mat Zox, Zou, Zop;
    // Trapezoidal companion conductance 2C/T of each capacitor, in state order.
    std::vector<double> gC;
    // Trapezoidal companion conductance matrix (T/2) L^-1 of each coupled-inductor group.
    std::vector<Mat> gL;
    // State index of each coupled-inductor group's first winding.
    std::vector<int> inductorFirstState;
    // Resistors whose values change while the system runs (Compiler::variable), at the values it
    // was compiled with: what a current through each does, and the voltage across each. A
    // change of their conductances is a correction of the system (variable_resistors.h).
    int nVar = 0;
    Mat Zxv, Zpv, Zov;       // branch, port and output voltages per ampere through each
    Mat Zvx, Zvu, Zvp, Zvv;  // the voltage across each from state, inputs, port currents and their own currents
    Mat ZppT;                // Zpp transposed, so that each column of Zpp is contiguous
    Csr portOpenCircuit;     // [Zpx | Zpu], P x (S+U): port voltages with every port current 0
    Csr portImpedance;       // Zpp, P x P: port voltages per ampere of port current
    Csr branch;              // [Zxx | Zxu | Zxi], S x (S+U+P)
    Csr outp;                // [Zox | Zou | Zop], O x (S+U+P)
    bool ready = false;

    // Builds ZppT and the four sparse forms from the dense matrices.
    void finish();
    // After Zpp was changed in place (a correction for the variable resistors): ZppT and the
    // port impedance's sparse form follow it, in the layout the runner gives it; where every
    // entry is stored, in place. Allocates nothing once reserveFull() made room.
    void portImpedanceChanged();
    // Back to no system at all (every count zero), keeping the storage.
    void clear();
    // No transfer matrices or sparse forms, the counts kept: what a singular network leaves.
    void clearMatrices();
    // Room in the sparse forms for every entry of this system's shape, in either layout: the
    // system can then be compiled again with other values without allocating.
    void reserveFull();
};

}  // namespace dk
