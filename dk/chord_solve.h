#pragma once
// The chord predictor's system for a circuit of four two-port devices (triodes) laid out port
// by port: (I - Zpp J) dv = rhs with J block-diagonal, one 2 x 2 block per device. Built and
// eliminated without row exchanges in one kernel, a device's two rows at a time (one division
// per device, not per port), because the general route (a matrix builder that branches per
// block, then a scalar elimination) is latency-bound and was an eighth of the plug-in's time. Processors with AVX2 and FMA run whole rows per instruction; the scalar
// twin does the same fused arithmetic term by term, so the two agree bit for bit.

namespace dk {

// Ports of the system the kernel solves.
inline constexpr int chordPorts = 8;

// zpp: the 8 x 8 port impedance, row-major. jac: 16 entries per port, entry c of port p's row
// is d i[p] / d v[c-th port of p's device]. dv: the right-hand side in, the solution out.
// False, with dv unusable, when a pivot of plain elimination would be below pivotMin in
// magnitude or not a number.
bool chordSolveFma(const double* zpp, const double* jac, double pivotMin, double* dv) noexcept;
// The same arithmetic in AVX2 registers; call only where dk::cpuHasAvx2Fma().
bool chordSolveAvx2Fma(const double* zpp, const double* jac, double pivotMin, double* dv) noexcept;

}  // namespace dk
