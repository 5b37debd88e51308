#include "circuits/record.h"

namespace korvel {

Built buildRecordCircuit(const Parts& p, const Setting& setting) {
    Built b;
    dk::Net& net = b.net;
    Helpers h{b.net, b.devs, b, p};
    int group = 0;

    // Supplies first, so "B1".."B3" are nodes 1..3; then the signal input.
    source(net, "B1", 1, 1.0);
    source(net, "B2", 2, 1.0);
    source(net, "B3", 3, 1.0);
    source(net, "in", 0, 1.0);

    // Input triode, cathode at ground.
    net.r("in", "0", p.rIn);
    net.c("in", "g4", p.cIn);
    net.r("g4", "0", p.rG4);
    h.triode(0, "g4", "p4", "0");
    net.r("B3", "p4", p.rP4);
    closeGroup(b, group);

    // Dry trimmer TD; the playback side's mix network ("dry" -> rDryMix -> "mx" ->
    // rMx -> ground) is folded into one load here.
    net.c("p4", "p1", p.cP4);
    knobPot(b, "p1", "dry", "0", p.rDryPot, &Setting::dry, Taper::linear, setting);
    net.r("dry", "0", p.rDryMix + p.rMx);

    // Input knob into mixer triode A.
    net.r("p1", "n6", p.rN6);
    net.c("p1", "n6", p.cN6);
    knobPot(b, "n6", "iw", "0", p.rInPot, &Setting::input, Taper::audio, setting);
    net.c("iw", "g5a", p.cG5a);
    net.r("g5a", "0", p.rG5a);
    h.triode(0, "g5a", "pm", "k5a");
    net.r("k5a", "0", p.rK5);

    // Mixer triode B, its grid driven by the repeat signal; both share plate "pm".
    source(net, "g5b", 4, 1.0);
    h.triode(0, "g5b", "pm", "k5b");
    net.r("k5b", "0", p.rK5);
    net.r("B2", "pm", p.rPm);
    closeGroup(b, group);

    // Coupling and treble-lift divider into the record amplifier grid.
    net.c("pm", "r1", p.cPm);
    net.r("r1", "0", p.rR1);
    net.r("r1", "x6", p.rX6);
    net.c("r1", "x6", p.cX6);
    net.r("x6", "y6", p.rY6);
    net.r("y6", "0", p.rY6g);
    net.c("y6", "0", p.cY6);

    // Record amplifier (ECC82) driving the record head through rQ6.
    h.triode(1, "x6", "p6", "k6");
    net.r("B1", "p6", p.rP6);
    net.r("k6", "0", p.rK6);
    net.c("k6", "0", p.cK6);
    net.c("p6", "q6", p.cP6);
    net.r("q6", "tr", p.rQ6);
    net.r("tr", "trl", p.rRecHead);
    net.l("trl", "trs", p.lRecHead);
    net.r("trs", "0", 1.0);  // current sense: 1 V per ampere of head current
    closeGroup(b, group);

    net.out("trs", "0");
    net.out("r1", "0");
    net.out("dry", "0");
    return b;
}

}  // namespace korvel
