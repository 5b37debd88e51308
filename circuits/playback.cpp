#include "circuits/playback.h"

#include <algorithm>
#include <string>

#include "circuits/triode.h"

namespace korvel {

namespace {

// The contacts of the head buttons and the mode switch (0 Echo, 1 Repeat, 2 Swell).
constexpr int ECHO = 0, SWELL = 2;
bool feedbackPressed(const Setting& s, int head) { return s.feedback[static_cast<std::size_t>(head)] != 0; }
bool playPressed(const Setting& s, int head) { return s.play[static_cast<std::size_t>(head)] != 0; }
bool modeIs(const Setting& s, int mode) { return s.mode == static_cast<uint32_t>(mode); }
bool modeIsNot(const Setting& s, int mode) { return s.mode != static_cast<uint32_t>(mode); }

}  // namespace

bool LinearTriodes::foundFor(const Parts& p) const noexcept {
    return preampVa == p.pbVa && preampIa == p.pbIa && outputVa == p.outVa && outputIa == p.outIa;
}

LinearTriodes linearTriodes(const Parts& p) {
    LinearTriodes t;
    t.preampVa = p.pbVa;
    t.preampIa = p.pbIa;
    t.outputVa = p.outVa;
    t.outputIa = p.outIa;
    smallSignal(p.pbVa, p.pbIa, t.preampGm, t.preampRp);
    smallSignal(p.outVa, p.outIa, t.outputGm, t.outputRp);
    return t;
}

Built buildPlaybackCircuit(const Parts& p, const Setting& setting) {
    return buildPlaybackCircuit(p, linearTriodes(p), setting);
}

Built buildPlaybackCircuit(const Parts& p, const LinearTriodes& triodes, const Setting& setting) {
    Built b;
    dk::Net& net = b.net;
    Helpers h{b.net, b.devs, b, p};
    int group = 0;

    source(net, "dry", 0, 1.0);

    // The preamp triodes only ever see small signals: a linear model at their
    // operating point (transconductance with plate resistance).
    const double gmP = triodes.preampGm, rpP = triodes.preampRp;

    for (int k = 0; k < 4; ++k) {
        const std::string c(1, static_cast<char>('0' + k));
        const std::string ha = "ha" + c, hb = "hb" + c, pg = "pg" + c, pp = "pp" + c;
        const std::string ts = "ts" + c, hk = "h" + c, sw = "sw" + c;
        source(net, ha, k + 1, p.rPbHead);  // head EMF behind its winding resistance
        net.l(ha, hb, p.lPbHead);
        net.c(hb, "0", p.cHb);
        net.c(hb, pg, p.cPg);
        net.r(pg, "0", p.rPg);
        {
            // Plate current gm * Vg leaves the plate: an inverting stage, supply at signal ground.
            const int a = net.n(pp), bn = net.n("0"), cn = net.n(pg), dn = net.n("0");
            net.transconductances.push_back({a, bn, cn, dn, gmP});
        }
        net.r(pp, "0", rpP);
        net.c(pg, pp, p.cgp);
        net.r(pp, "0", p.rPp);
        net.c(pp, ts, p.cTs);
        net.r(ts, "0", std::max(1.0, p.rTs * p.tsPos));
        net.c(pp, "0", p.cPp);
        net.c(pp, hk, p.cH);
        pot(net, hk, sw, "0", p.rHeadPot, p.headPotPos);
        net.r(sw, "W", p.rSw);
        contact(b, hk, "T", feedbackPressed, k, p.rBtn, p.rOff, setting);
        contact(b, hk, "B", playPressed, k, p.rBtn, p.rOff, setting);
    }

    // Buses and mode switch: "G" takes the play bus "X" (Echo, Repeat) or the
    // all-heads bus "W" (Swell); the feedback bus "N" reaches "F" except in Echo.
    net.r("T", "N", p.rTN);
    net.r("N", "0", p.rN);
    net.r("B", "X", p.rBX);
    net.r("X", "0", p.rX);
    net.r("G", "0", p.rG);
    contact(b, "G", "X", modeIsNot, SWELL, p.rOn, p.rOff, setting);
    contact(b, "G", "W", modeIs, SWELL, p.rOn, p.rOff, setting);
    contact(b, "F", "N", modeIsNot, ECHO, p.rOn, p.rOff, setting);
    net.r("W", "0", p.rOff);
    net.r("F", "0", p.rOff);

    // Repeat path: fixed preset, then Length of swell, to mixer triode B's grid.
    pot(net, "F", "lt", "0", p.rLt, p.ltPos);
    knobPot(b, "lt", "lw", "lb", p.rSwellPot, &Setting::swell, Taper::linear, setting);
    net.r("lb", "0", p.rLb);
    net.c("lw", "g5b", p.cLw);
    net.c("g5b", "0", p.cG5b);
    net.r("g5b", "0", p.rG5b);

    // Feedback amplifier, the only nonlinear device here.
    source(net, "B2p", 5, 1.0);
    h.triode(0, "G", "p3", "k3");
    net.r("B2p", "p3", p.rP3);
    net.r("k3", "0", p.rK3);
    net.c("k3", "0", p.cK3);
    net.c("p3", "t1", p.cP3);
    closeGroup(b, group);

    // Bass and Treble network into "vo".
    net.r("t1", "b4", p.rT1);
    knobPot(b, "b4", "bw", "b5", p.rBassPot, &Setting::bass, Taper::linear, setting);
    net.r("b5", "0", p.rB5);
    net.c("b4", "bw", p.cB4);
    net.c("bw", "b5", p.cB5);
    net.r("bw", "vo", p.rBw);
    net.c("t1", "tt", p.cTt);
    knobPot(b, "tt", "tw", "tb", p.rTrebPot, &Setting::treble, Taper::linear, setting);
    net.c("tb", "0", p.cTb);
    net.r("tw", "vo", 1.0);

    // Volume, mix with the dry signal, output cathode follower (linearised).
    knobPot(b, "vo", "vw", "0", p.rVolPot, &Setting::volume, Taper::audio, setting);
    net.r("vw", "mx", p.rVw);
    net.r("dry", "mx", p.rDryMix);
    net.r("mx", "0", p.rMx);
    net.c("mx", "g4b", p.cMx);
    net.c("g4b", "0", p.cG4b);
    net.r("g4b", "bs", p.rG4b);
    const double gmO = triodes.outputGm, rpO = triodes.outputRp;
    {
        // Cathode current gm * Vgk enters the cathode node.
        const int a = net.n("0"), bn = net.n("k4b"), cn = net.n("g4b"), dn = net.n("k4b");
        net.transconductances.push_back({a, bn, cn, dn, gmO});
    }
    net.r("0", "k4b", rpO);
    net.c("g4b", "k4b", p.cgk);
    net.c("g4b", "0", p.cgp);
    net.r("k4b", "bs", p.rK4b);
    net.r("bs", "0", p.rBs);
    net.c("k4b", "out", p.cOut);
    net.r("out", "0", p.rOut);

    net.out("out", "0");
    net.out("g5b", "0");
    return b;
}

}  // namespace korvel
