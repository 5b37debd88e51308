#pragma once
// Resistors whose conductance changes while a compiled system runs (the tracks of a knob's pot),
// followed without a compile. The system was compiled with each at a base value; a change
// delta_j of its conductance draws a current i_v = delta v_v through it, at the voltage across it
//   v_v = Zvx x + Zvu u + Zvp i + Zvv i_v,  so  i_v = M (Zvx x + Zvu u + Zvp i),
//   M = (I - delta Zvv)^-1 delta,
// and every voltage of the system takes i_v through its column block (Zxv, Zpv, Zov): a
// correction of rank m. The port equations become
//   v = [vpOpen + Zpv M (Zvx x + Zvu u)] + [Zpp + Zpv M Zvp] i,
// so the Newton solve runs unchanged on the corrected open-circuit voltages and Zpp.
//
// A new set of conductances is reached by moving M (and with it Zpp) in a straight line over a
// number of samples: a knob whose value arrives in steps moves the circuit without a step. What
// a sample multiplies by moves along with it: [M | M Zvp] for the currents, Zpv M for the ports.

#include <vector>

#include "dk/dense.h"
#include "dk/sys.h"

namespace dk {

struct VariableResistors {
    // Sizes everything for sys (allocating only for a new shape) and keeps its Zpp as the base:
    // no correction.
    void reset(const Sys& sys);

    // Moves to the conductance changes delta[0..m) from the base values, in a straight line
    // over `samples` samples (at once for 0). False, with nothing changed, where the correction
    // cannot be formed (I - delta Zvv singular, or a value not finite).
    bool moveTo(Sys& sys, const double* delta, int samples) noexcept;

    // A correction is under way or in place: the step must apply it.
    bool active() const noexcept { return active_; }
    // The straight line has not reached its end.
    bool moving() const noexcept { return left_ > 0; }
    int count() const noexcept { return m_; }

    // The voltages across the resistors with no port or resistor current, Zvx x + Zvu u, from
    // w = [x; u] on the dense basis.
    void openVoltages(const double* w, double* kv) const noexcept;
    // One sample's start: M and Zpp one step further along the line (Zpp written into sys,
    // true when it changed), and the correction added to the open-circuit port voltages.
    bool beginSample(Sys& sys, const double* kv, double* vpOpen) noexcept;
    // The resistors' currents once the port currents ip are solved: M (kv + Zvp ip).
    void currents(const double* kv, const double* ip, double* iv) noexcept;
    // Adds what the currents do to the branch voltages (S) and the outputs (O).
    void addToBranches(const double* iv, double* vb) noexcept;
    void addToOutputs(const double* iv, double* y) noexcept;

private:
    void place(Sys& sys, double along) noexcept;
    // y[0..rows) += block b, the block by columns at `block` in the coefficients now.
    void addBlock(const double* block, int rows, int cols, const double* b, double* y) noexcept;

    int m_ = 0, S_ = 0, U_ = 0, P_ = 0, O_ = 0;
    bool active_ = false;
    int left_ = 0, length_ = 0;
    AlignedDoubles open_;  // [Zvx | Zvu], m by S + U, rows a whole number of cache lines apart
    // The fixed small blocks by columns, each column padded to a multiple of four rows
    // (column_kernels.h), and Zvv and Zpp as compiled.
    std::vector<double> zvp_, zxv_, zpv_, zov_, zvv_, zpp0_;
    // The coefficients that move along the line, at its ends and now, one array each:
    // [M | M Zvp] by columns (m padded rows, m + P columns), then Zpv M by columns (P padded
    // rows, m columns), then Zpp row-major.
    std::vector<double> lineFrom_, lineTo_, lineNow_;
    int currentsAt_ = 0, portsAt_ = 0, zppAt_ = 0;
    std::vector<double> solve_, rhs_;  // work of moveTo
    std::vector<double> x_, sum_;      // work of a sample, padded
};

}  // namespace dk
