// Entry point, factory, descriptor and the instance's clap_plugin callbacks.
#pragma once

#include "plugin/clap/clap.h"
#include "plugin/editor.h"

extern const clap_plugin_descriptor_t DESC;

// A new instance, parameters at their defaults, or null for any other plug-in id;
// its editor comes from makeEditor, none when that is null.
const clap_plugin_t* createPlugin(const clap_host_t* host, const char* pluginId, EditorMaker makeEditor);

// The factory's count and descriptor calls, the same for every factory of this module.
uint32_t fac_count(const clap_plugin_factory_t* factory);
const clap_plugin_descriptor_t* fac_desc(const clap_plugin_factory_t* factory, uint32_t index);

// Instances without an editor: the shell on its own, for tests and tools that open no
// window. The module's factory (gui/x11_editor.h) gives each instance the X11 editor.
extern const clap_plugin_factory_t FACTORY;

bool entry_init(const char* path);
void entry_deinit();

// The module entry's get_factory over a plug-in factory: that factory for its id, the
// preset-discovery factory for its two ids, null for any other.
const void* factoryById(const char* factoryId, const clap_plugin_factory_t& factory);

const void* pl_ext(const clap_plugin_t* plugin, const char* id);
