#pragma once
#include <vector>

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
        std::vector<int> rowp{0};
        std::vector<int> col;
        std::vector<double> val;
        int ncols = 0;
        bool dense = false;
        std::vector<double> full;

        int rows() const { return rowp.empty() ? 0 : int(rowp.size()) - 1; }
        // Sets the column count and chooses the dense form when allowed, wider than 7
        // columns and at least 60 % filled.
        void fin(int ncols, bool allowDense);
        // y[r] = sum over row r of value * x[column].
        void apply(const double* x, double* y) const noexcept;
        bool operator==(const Csr&) const = default;
    };

    int nNodes = 0;
    int nState = 0;
    int nPort = 0;
    int nIn = 0;
    int nOut = 0;
    int nCap = 0;
    double T = 0.0;
    Mat Zxx, Zxu, Zxi;
    Mat Zpx, Zpu, Zpp;
    Mat Zox, Zou, Zop;
    std::vector<double> gC;
    std::vector<Mat> gam;
    std::vector<int> cplStart;
    Mat ZppT;
    Csr pred;    // [Zpx | Zpu], P x (S+U)
    Csr kpp;     // Zpp, P x P
    Csr branch;  // [Zxx | Zxu | Zxi], S x (S+U+P)
    Csr outp;    // [Zox | Zou | Zop], O x (S+U+P)
    bool ready = false;

    // Builds ZppT and the four sparse forms from the dense matrices.
    void finish();
};

}  // namespace dk
