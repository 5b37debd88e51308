// From the parameter store to what the engine and the drum are given.
#pragma once

#include "circuits/setting.h"
#include "plugin/params.h"

korvel::Setting settingFromParams(const ParamStore& params);

// Head position in ms at 50 Hz to drum units, snapped to whole units within 1e-9.
double headUnits(double ms);
