#pragma once
// Component values of the modelled unit (ohm, farad, henry, volt, ampere;
// "pos" is a position 0..1). Fixed for the life of an engine.

namespace korvel {

struct Parts {
    // Record circuit: input stage and dry trimmer.
    double rIn = 47000;        // "in"-"0", input load
    double cIn = 4.7e-8;       // "in"-"g4", input coupling
    double rG4 = 1e6;          // "g4"-"0", grid leak of the input triode
    double rP4 = 1e5;          // "B3"-"p4", plate load of the input triode
    double cP4 = 4.7e-8;       // "p4"-"p1"
    double rDryPot = 1e6;      // dry trimmer TD, pot("p1", "dry", "0")
    double dryDefault = 0.67;  // TD position the engine calibrates with
    double rN6 = 1e5;          // "p1"-"n6"
    double cN6 = 8.2e-10;      // "p1"-"n6", across rN6
    double rInPot = 5e5;       // Input knob, pot("n6", "iw", "0"), audio taper
    double cG5a = 1e-8;        // "iw"-"g5a"
    double rG5a = 1e6;         // "g5a"-"0"
    double rK5 = 560;          // cathode resistor of each mixer triode
    double rPm = 47000;        // "B2"-"pm", common mixer plate load
    // Playback circuit: repeat path to mixer triode B.
    double cLw = 1e-8;         // "lw"-"g5b"
    double cG5b = 4.7e-10;     // "g5b"-"0"
    double rG5b = 1e6;         // "g5b"-"0", grid leak of mixer triode B
    double rLt = 2.5e5;        // preset trimmer pot("F", "lt", "0")
    double ltPos = 0.35;       // its position
    double rSwellPot = 2.5e5;  // Length-of-swell knob, pot("lt", "lw", "lb"), linear
    double rLb = 47000;        // "lb"-"0"
    // Record circuit: mixer output, record amplifier and head.
    double cPm = 4.7e-8;    // "pm"-"r1"
    double rR1 = 5e5;       // "r1"-"0"
    double rX6 = 3.3e5;     // "r1"-"x6"
    double cX6 = 1.5e-10;   // "r1"-"x6", across rX6
    double rY6 = 1.2e5;     // "x6"-"y6"
    double rY6g = 5.6e5;    // "y6"-"0"
    double cY6 = 1e-8;      // "y6"-"0"
    double rP6 = 47000;     // "B1"-"p6", plate load of the record amplifier
    double rK6 = 1500;      // "k6"-"0"
    double cK6 = 2.2e-8;    // "k6"-"0", cathode bypass
    double cP6 = 4.7e-8;    // "p6"-"q6"
    double rQ6 = 27000;     // "q6"-"tr", series resistor to the record head
    double rRecHead = 450;  // "tr"-"trl", record-head winding resistance
    double lRecHead = 0.1;  // "trl"-"trs", record-head inductance
    // Playback circuit: one head channel each.
    double rPbHead = 650;  // series resistance of each playback-head source
    double lPbHead = 0.1;  // "ha"k-"hb"k, playback-head inductance
    double cHb = 2.2e-10;  // "hb"k-"0"
    double cPg = 2.2e-9;   // "hb"k-"pg"k, coupling to the preamp grid
    double rPg = 1e7;      // "pg"k-"0", preamp grid leak
    double rPp = 47000;    // "pp"k-"0", preamp plate load to signal ground
    double cTs = 2e-8;     // "pp"k-"ts"k
    double rTs = 1e4;      // "ts"k-"0" is rTs * tsPos (at least 1 ohm)
    double tsPos = 0.5;
    double cPp = 3.3e-10;     // "pp"k-"0"
    double cH = 1e-8;         // "pp"k-"h"k, preamp output coupling
    double rHeadPot = 5e5;    // per-head level preset pot("h"k, "sw"k, "0")
    double headPotPos = 1.0;  // its position (wiper at the "h" end)
    double rSw = 3.3e5;       // "sw"k-"W", each head into the all-heads bus
    double pbVa = 120;        // preamp operating point: plate voltage
    double pbIa = 8.5e-4;     // preamp operating point: plate current
    // Playback circuit: buses, feedback amplifier, tone controls, volume, output.
    double rBtn = 1e5;       // a pressed head button
    double rTN = 2.2e5;      // "T"-"N"
    double rN = 2.7e5;       // "N"-"0"
    double rBX = 2.2e5;      // "B"-"X"
    double rX = 2.7e5;       // "X"-"0"
    double rG = 4.7e5;       // "G"-"0", grid leak of the feedback amplifier
    double rP3 = 47000;      // "B2p"-"p3", plate load of the feedback amplifier
    double rK3 = 1500;       // "k3"-"0"
    double cK3 = 2.2e-8;     // "k3"-"0", cathode bypass
    double cP3 = 2.2e-8;     // "p3"-"t1"
    double rT1 = 47000;      // "t1"-"b4"
    double rBassPot = 1e6;   // Bass knob, pot("b4", "bw", "b5"), linear
    double cB4 = 2.2e-9;     // "b4"-"bw"
    double cB5 = 2.2e-8;     // "bw"-"b5"
    double rB5 = 1e4;        // "b5"-"0"
    double rBw = 1e5;        // "bw"-"vo"
    double cTt = 2.2e-10;    // "t1"-"tt"
    double rTrebPot = 1e6;   // Treble knob, pot("tt", "tw", "tb"), linear
    double cTb = 2.2e-9;     // "tb"-"0"
    double rVolPot = 5e5;    // Volume knob, pot("vo", "vw", "0"), audio taper
    double rVw = 3.3e5;      // "vw"-"mx"
    double rDryMix = 3.3e5;  // "dry"-"mx"; the record side loads "dry" with rDryMix + rMx
    double rMx = 47000;      // "mx"-"0"
    double cMx = 1e-8;       // "mx"-"g4b"
    double rK4b = 1500;      // "k4b"-"bs"
    double rBs = 47000;      // "bs"-"0"
    double rG4b = 1e6;       // "g4b"-"bs", bootstrapped grid leak of the output stage
    double cG4b = 1e-10;     // "g4b"-"0"
    double cOut = 2.7e-7;    // "k4b"-"out"
    double rOut = 47000;     // "out"-"0"
    double outVa = 125;      // output-stage operating point: plate voltage
    double outIa = 7.2e-4;   // output-stage operating point: plate current
    // Every triode.
    double cgk = 1.6e-12;  // grid-cathode capacitance
    double cgp = 1.7e-12;  // grid-plate capacitance
    // Supplies.
    double b1 = 280;  // "B1", record amplifier
    double b2 = 220;  // "B2" mixer and "B2p" feedback amplifier
    double b3 = 160;  // "B3", input triode
    // Switches.
    double rOn = 1.0;    // a closed contact
    double rOff = 1e11;  // an open contact, and the DC paths of the "W" and "F" buses
};

}  // namespace korvel
