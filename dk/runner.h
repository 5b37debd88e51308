#pragma once
#include <cstdint>
#include <vector>

#include "dk/net.h"
#include "dk/sys.h"

namespace dk {

// Advances one compiled circuit by one sample per step. The linear part is sparse products;
// the device ports are solved by Newton iteration, stage by stage (block Gauss-Seidel), then
// jointly over all ports, then with a damped Newton from the previous sample's voltages.
struct Runner {
    // One device's slice of ports.
    struct Blk {
        int port = 0;
        int np = 0;
    };

    Sys sys;
    std::vector<double> x;       // companion currents of the reactive branches
    std::vector<double> vp;      // port voltages
    std::vector<double> ip;      // port currents at the last device evaluation
    std::vector<double> vb;      // branch voltages of the current sample, then the outputs
    std::vector<double> pl;      // linear part of the port voltages: pred * [x; u]
    std::vector<double> jac;     // 16 per port: d i[r] / d v over the ports of r's device
    std::vector<double> amat;    // Newton matrix
    std::vector<double> dv;      // Newton correction
    std::vector<double> res;     // residual vp - tgt
    std::vector<double> tgt;     // pl + Zpp * ip
    std::vector<double> ipOld;   // currents before the latest re-evaluation
    std::vector<double> vpPrev;  // port voltages of the previous sample
    std::vector<double> vpSave;  // line-search start point
    bool careful = false;
    std::vector<Dev> devs;
    DevFn fn = nullptr;
    int maxIt = 12;
    int fullIt = 4;
    int sweeps = 6;
    double tol = 1e-5;
    double maxStep = 30.0;
    std::uint64_t fails = 0;
    bool carefulFallback = false;
    std::vector<int> stage;
    std::vector<std::vector<int>> gDevs;
    std::vector<std::vector<int>> gPorts;
    std::vector<std::vector<Blk>> gBlk;
    std::vector<double> work;  // [x; u; ip]
    std::vector<double> ki;    // kpp * ip
    double tol2 = 1e-4;
    int sweep = 0;

    // Takes over a compiled system; the state survives when the sizes are unchanged.
    void set(const Sys& s);
    // One sample: u has nIn entries, y receives nOut entries.
    void step(const double* u, double* y) noexcept;
    // Newton on group g with every other port held; returns the group's residual on entry.
    double solveGroup(int g) noexcept;
    // The group's Newton matrix I - K J, row-major n_g by n_g.
    void buildA(int g, double* a) const noexcept;
    // solveGroup for a group that is one two-port device, with every size fixed.
    double solvePair(int g) noexcept;

    // Devices whose port slice lies inside the system (others are never evaluated).
    std::vector<int> liveDevs;
    // Sum of the incremental changes made to tgt since it was last formed from scratch.
    double drift = 0.0;
    // [branch; outp] stacked: both multiply the same [x; u; ip], so one product serves both.
    Sys::Csr post;
    bool postStacked = false;
    // Per group: true when it holds exactly one device of two ports (a triode stage).
    std::vector<char> pairGroup;
};

}  // namespace dk
