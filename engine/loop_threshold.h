#pragma once

namespace korvel {

// Length-of-swell position (0..1) at which the repeat loop reaches unity gain, for drum
// speed factor s = mains/50 * varispeed. It falls with speed: the head output grows with it.
double loopThreshold(double s);

}  // namespace korvel
