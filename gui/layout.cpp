#include "gui/layout.h"

#include <cmath>

namespace korvelgui {

double knob01(int p, double v) {
    switch (p) {
        case 14:  // Level 20 to 2000 mV, logarithmic over two decades
            return v <= 20 ? 0.0 : std::log(v / 20) / std::log(100.0);
        case 15:  // Output -24 to +24 dB
            return (v + 24) / 48;
        case 18:  // Varispeed 0.25 to 2, logarithmic over three octaves
            return v <= 0.25 ? 0.0 : std::log(4 * v) / std::log(8.0);
        case 20:
        case 21:
        case 22:
        case 23:  // head positions 20 to 770 ms
            return (v - 20) / 750;
        default:  // the 0 to 10 scales
            return v / 10;
    }
}

}  // namespace korvelgui
