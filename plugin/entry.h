// Entry point, factory, descriptor and the instance's clap_plugin callbacks.
#pragma once

#include "plugin/clap/clap.h"

extern const clap_plugin_descriptor_t DESC;
extern const clap_plugin_factory_t FACTORY;

bool entry_init(const char* path);
void entry_deinit();
const void* entry_factory(const char* factoryId);

const void* pl_ext(const clap_plugin_t* plugin, const char* id);
