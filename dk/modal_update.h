#pragma once
// A compiled system's state update run on a block-diagonal basis. The dense update
//   x' = A x + B u + C i  (A: state by state, from the companion rules and [Zxx | Zxu | Zxi])
// becomes z' = D z + W [B | C] [u; i] on z = W x, with D zero outside small diagonal blocks
// (block_diagonal.h): a few multiply-adds per state instead of a full row of them. The port
// and output rows take the basis too: Zpx V and Zox V.
//
// The basis is searched for in the background of the samples, a step at a time, once the
// system has held still for a while; a new system drops it. While a knob turns, every
// sample runs the dense form, so the result never waits on the search.

#include <cstdint>
#include <vector>

#include "dk/block_diagonal.h"
#include "dk/dense.h"
#include "dk/sys.h"

namespace dk {

struct ModalUpdate {
    // Work the search may do per sample, in multiply-adds, on average.
    static constexpr std::int64_t workPerSample = 400;
    // Seconds the system must hold still before the search starts.
    static constexpr double holdSeconds = 0.1;

    // Forgets the basis of the previous system and sizes everything for `sys`; the search
    // starts after holdSeconds. Stays off unless enabled, and for systems too small to gain.
    void reset(const Sys& sys, bool enable);
    // Keeps the dense form for at least this many more samples.
    void postpone(int samples) noexcept;
    // One sample's share of the search. When the basis is complete, x (the dense state) is
    // taken onto it and the modal form is on from the next sample.
    void advance(const Sys& sys, std::vector<double>& x) noexcept;
    // Takes z back to the dense state x, turns the modal form off and starts the wait again.
    void leave(std::vector<double>& x) noexcept;

    bool on() const noexcept { return on_; }
    // Multiply-adds of one sample's products while on: the open-port and output rows, the
    // inputs' columns and the blocks of D.
    std::int64_t multiplyAdds() const noexcept;
    // The blocks of D while on: block b covers states blockStart()[b] .. blockStart()[b + 1] - 1.
    const std::vector<int>& blockStart() const noexcept { return blockStart_; }
    // The products of one sample in the modal form. w = [z; u; i]:
    //   port voltages with no device current, [Zpx V | Zpu] [z; u], and the outputs' part
    //   that does not depend on the device currents, [Zox V | Zou] [z; u], kept for outputs();
    //   with `variable`, also the voltages across the variable resistors (variable_resistors.h)
    //   with no port or resistor current, [Zvx V | Zvu] [z; u], for variableVoltages()
    void openPorts(const double* w, double* vp, bool variable = false) noexcept;
    const double* variableVoltages() const noexcept { return openOut_.data() + P_ + O_; }
    //   outputs: the part above plus Zop i
    void outputs(const double* w, double* y) const noexcept;
    //   the next state: D z + W [B | C] [u; i], into zNext (not w); with the variable
    //   resistors' currents iv after i in w, D z + W [B | C | Cv] [u; i; iv], Cv the companion
    //   rule applied to Zxv
    void update(const double* w, double* zNext, bool variable = false) noexcept;

private:
    // Builds the products from the search's result, a part per call; true when done.
    bool buildStep(const Sys& sys) noexcept;
    // x = m x in place, m the S by S basis or its inverse.
    void changeBasis(const double* m, std::vector<double>& x) noexcept;

    enum class Stage { waiting, searching, building, gaveUp };
    Stage stage_ = Stage::waiting;
    bool enabled_ = false, on_ = false;
    int S_ = 0, U_ = 0, P_ = 0, O_ = 0, V_ = 0;
    int wait_ = 0, hold_ = 0, built_ = 0;
    int sizedFor_[5] = {-1, -1, -1, -1, -1};  // the shape S, U, P, O, V the workspace has
    BlockDiagonalSearch search_;
    std::vector<double> update_;  // [A | B | C | Cv], S by S + U + P + V, row-major
    // [Zpx V | Zpu; Zox V | Zou; Zvx V | Zvu], rows a whole number of cache lines apart: all
    // multiply [z; u] at the start of a sample, in one product.
    AlignedDoubles open_;
    std::vector<double> openOut_;  // its P + O results
    AlignedDoubles zop_;           // Zop, O by P
    // The update in the kernel's layout (modal_kernel.h): W [B | C] by columns, D by diagonals;
    // W Cv by columns after them.
    AlignedDoubles columns_, band_, zPad_;
    int below_ = 0, diagonals_ = 1;  // D's band: diagonals under the main one, and in all
    std::vector<int> blockStart_;
    std::vector<double> temp_;  // a state vector, for changes of basis
};

}  // namespace dk
