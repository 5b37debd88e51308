// From the parameter store to what the engine and the drum are given.
#pragma once

#include <array>

#include "circuits/setting.h"
#include "instance/params.h"

korvel::Setting settingFromParams(const ParamStore& params);

// What turns the drum and where its heads sit: one mapping for activation and for every update.
struct DrumParams {
    double mainsHz;
    double varispeed;
    double wobble;                // 0 to 1
    std::array<double, 4> heads;  // drum units
};
DrumParams drumFromParams(const ParamStore& params);

// Input level in volts at full scale, and the output gain as a factor.
double levelVolts(const ParamStore& params);
double outputGain(const ParamStore& params);

// Head position in ms at 50 Hz to drum units, snapped to whole units within 1e-9.
double headUnits(double ms);
