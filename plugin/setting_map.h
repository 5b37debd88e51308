// From the parameter store to what the engine and the drum are given.
#pragma once

#include "circuits/setting.h"
#include "plugin/params.h"

// One drum unit: one head spacing at 50 Hz (0.034 m at 0.457 m/s = 34/457 s), in ms.
inline constexpr double DRUM_UNIT_MS = 74.39824945295405;

korvel::Setting settingFromParams(const ParamStore& params);

// Head position in ms at 50 Hz to drum units, snapped to whole units within 1e-9.
double headUnits(double ms);

// Values rounded to the nearest integer, halves away from zero.
int roundedMode(double modeValue);
