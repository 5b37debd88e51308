// The plug-in's version, as the descriptor and the editor show it. Its one home is the
// project version in CMakeLists.txt, which the build passes in as KORVEL_VERSION.
#pragma once

inline constexpr const char* PLUGIN_VERSION = KORVEL_VERSION;
