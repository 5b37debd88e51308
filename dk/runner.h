#pragma once
#include <cstdint>
#include <vector>

#include "dk/modal_update.h"
#include "dk/net.h"
#include "dk/sys.h"
#include "dk/variable_resistors.h"

namespace dk {

// Settings of one Newton solve over a group of ports.
struct NewtonOptions {
    int maxIterations;  // Newton steps at most
    double tolerance;   // volts: a largest port residual below this ends the solve
    double maxStep;     // volts: a correction with a larger entry is scaled down to it
    bool lineSearch;    // halve a step until the residual drops, at most 6 trials
};

// Advances one compiled circuit by one sample per step. The linear part is sparse products;
// the device ports are solved by Newton iteration from a chord predictor's start, stage by stage
// (block Gauss-Seidel), then jointly over all ports, then with a damped Newton from the
// previous sample's voltages.
struct Runner {
    // Iteration limits and tolerances, read at every step.
    struct Options {
        int maxIterations = 12;             // Newton steps per solve of one group
        int sweeps = 6;                     // Gauss-Seidel sweeps over the stages
        int jointTries = 4;                 // solves of the all-ports group when the sweeps do not converge
        double tolerance = 1e-5;            // volts: first sweep, joint solve and last resort
        double laterSweepTolerance = 1e-4;  // volts: the second and later sweeps
        double maxStep = 30.0;              // volts: largest Newton correction of one port
        bool jointLineSearch = false;       // the joint solve backtracks along its Newton steps
        // The state update moves to a block-diagonal basis once the system holds still
        // (modal_update.h). state.x then holds the state on that basis: a caller that reads or
        // writes it as companion currents calls modal.leave(state.x) first.
        bool modalForm = false;
    };

    // What one sample leaves for the next. `set` keeps it when the sizes are unchanged.
    struct State {
        std::vector<double> x;       // companion currents of the reactive branches
        std::vector<double> vp;      // port voltages
        std::vector<double> ip;      // port currents at the last device evaluation
        std::vector<double> vpPrev;  // port voltages of the previous sample
        std::vector<double> jac;     // 16 per port: d i[r] / d v over the ports of r's device
        // Group solves stopped by a non-finite residual or a singular matrix, samples the last
        // resort could not converge, and steps on an uncompiled system.
        std::uint64_t fails = 0;
        // Samples whose Newton solve started from a linear extrapolation instead of the chord
        // predictor, because its elimination met a small pivot.
        std::uint64_t extrapolations = 0;
    };

    // Work arrays of one step, sized by `set`; nothing in them outlives the step but the last
    // Zpp ip with the currents it was formed for, which the next step reuses when they match.
    struct Scratch {
        std::vector<double> sources;         // [x; u; ip; iv], the vector every product multiplies
        std::vector<double> vpOpen;          // open-circuit port voltages [Zpx | Zpu] [x; u]
        std::vector<double> vpFromCurrents;  // Zpp ip: what the device currents add to them
        std::vector<double> ipFormedFor;     // the ip of vpFromCurrents (NaN: none)
        std::vector<double> target;          // vpOpen + Zpp ip, the port voltages Newton aims at
        std::vector<double> ipOld;           // currents before the latest re-evaluation
        std::vector<double> vpSave;          // line-search start point
        std::vector<double> res;             // residual vp - target
        std::vector<double> dv;              // Newton correction
        std::vector<double> amat;            // Newton matrix
        std::vector<double> vb;              // branch voltages of the current sample, then the outputs
        std::vector<double> kv;              // voltages across the variable resistors, no current through them
        // Sum of the incremental changes made to target since it was last formed from scratch.
        double drift = 0.0;
    };

    // One device's slice of ports.
    struct DeviceBlock {
        int port = 0;
        int np = 0;
    };

    // Devices solved together by one Newton iteration.
    struct Group {
        std::vector<int> devs;            // indices into Runner::devs
        std::vector<int> ports;           // their ports, device by device
        std::vector<DeviceBlock> blocks;  // the same ports as one slice per device
        bool pair = false;                // exactly one device of two ports (a triode stage)
    };

    // What `set` derives from the system and the devices.
    struct Plan {
        // One group per stage, then the group of all ports for the joint solve.
        std::vector<Group> groups;
        // Devices whose port slice lies inside the system (others are never evaluated).
        std::vector<int> liveDevs;
        // [branch; outp] stacked: both multiply the same [x; u; ip], so one product serves both.
        Sys::Csr branchAndOutput;
        bool stacked = false;
        // The predictor's system has the shape of the fused chord kernel: four two-port devices
        // on ports 0..7 in order, on a processor that runs the kernel.
        bool chordKernel = false;
    };

    // The circuit's devices, the stage each one is solved in (missing or negative: 0), and
    // the function that evaluates them. Read by `set`.
    std::vector<Dev> devs;
    std::vector<int> stage;
    DevFn fn = nullptr;
    Options options;

    Sys sys;
    Plan plan;
    State state;
    Scratch scratch;
    ModalUpdate modal;
    // The system's variable resistors away from the values it was compiled with (moveTo).
    VariableResistors variable;

    // Takes over a compiled system (moved in where the caller is done with it); the state
    // survives when the sizes are unchanged.
    void set(Sys s);
    // Takes `next`, a system of the running one's shape for the same devices (the circuit with
    // other resistor values), in the running one's place, and hands the replaced one back in
    // `next`. The state carries over as with set(); nothing is allocated, since set() sized
    // every work array and the sparse forms' room for this shape.
    void swapSystem(Sys& next);
    // One sample: u has nIn entries, y receives nOut entries.
    void step(const double* u, double* y) noexcept;
    // Newton on group g with every other port held; returns the group's residual on entry.
    double solveGroup(int g, const NewtonOptions& o) noexcept;
    // The group's Newton matrix I - K J, row-major n_g by n_g.
    void buildA(int g, double* a) const noexcept;
    // solveGroup for a group that is one two-port device, with every size fixed.
    double solvePair(int g, const NewtonOptions& o) noexcept;

private:
    // What set() and swapSystem() derive from the system: layouts, work arrays, the stacked
    // products and, for new devices, the groups.
    void prepare(bool newDevices);
    void planGroups();
};

}  // namespace dk
