// Finding a parameter by name or id and reading a value text the way the plug-in does.
#pragma once

#include <string>
#include <vector>

#include "tools/host/host.h"

namespace render {

struct ParamInfo {
    clap_id id;
    std::string name;
    double min, max, def;
    bool stepped;
    std::vector<std::string> valueNames;  // stepped parameters: the texts of min .. max
};

std::vector<ParamInfo> paramInfos(const host::Instance& inst);

// NAME is an id in decimal or a case-insensitive prefix of exactly one name (an exact
// name wins over longer ones). Empty on success, otherwise a message.
std::string findParam(const std::vector<ParamInfo>& params, const std::string& name, const ParamInfo*& found);

// The value through the plug-in's own text-to-value; value names are matched without
// regard to case. `note` tells when the plug-in will clamp the value.
std::string parseValue(const host::Instance& inst, const ParamInfo& p, const std::string& text, double& value,
                       std::string& note);

// The table printed by --list-params, with the instance's current values.
std::string describeParams(const host::Instance& inst, const std::vector<ParamInfo>& params);

}  // namespace render
