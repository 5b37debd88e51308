#include "plugin/plugin.h"

#include "plugin/setting_map.h"

Plugin::Plugin(const clap_host_t* h) : host(h) {
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) params[i].store(PARAM_TABLE[i].def);
    cur = settingFromParams(params);
}
