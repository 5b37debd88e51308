#pragma once
// Triode laws: ECC83 (kind 0) and ECC82 (kind 1) grid and plate currents with
// their Jacobians, and the small-signal parameters of an ECC83 operating point.

#include "dk/net.h"

namespace korvel {

// The device function the runner calls for a triode: kind 1 is an ECC82, any other an ECC83.
// v[0] = Vgk, v[1] = Vpk; i[0] grid current, i[1] plate current (each flowing through the
// tube to the cathode); J row-major: d i[r] / d v[c].
void devFn(const dk::Dev& dev, const double* v, double* i, double* J) noexcept;

// Grid voltage of the ECC83 operating point (va volts, ia amperes) by bisection,
// and the transconductance gm (S) and plate resistance rp (ohm) there.
void smallSignal(double va, double ia, double& gm, double& rp) noexcept;

}  // namespace korvel
