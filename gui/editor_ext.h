// The plug-in's side of the CLAP GUI and timer-support extensions.
#pragma once

#include "plugin/plugin.h"

extern const clap_plugin_gui_t EXT_GUI;
extern const clap_plugin_timer_support_t EXT_TIMER;

bool g_supported(const clap_plugin_t* plugin, const char* api, bool isFloating);
bool g_preferred(const clap_plugin_t* plugin, const char** api, bool* isFloating);
bool g_create(const clap_plugin_t* plugin, const char* api, bool isFloating);
void g_destroy(const clap_plugin_t* plugin);
bool g_set_scale(const clap_plugin_t* plugin, double scale);
bool g_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
bool g_can_resize(const clap_plugin_t* plugin);
bool g_resize_hints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
bool g_adjust_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
bool g_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
bool g_set_parent(const clap_plugin_t* plugin, const clap_window_t* window);
bool g_set_transient(const clap_plugin_t* plugin, const clap_window_t* window);
void g_suggest_title(const clap_plugin_t* plugin, const char* title);
bool g_show(const clap_plugin_t* plugin);
bool g_hide(const clap_plugin_t* plugin);

void on_timer(const clap_plugin_t* plugin, clap_id timerId);

// The editor's part of the instance's destruction: the editor object, its window and the
// instance's display connection. Called after the timer is gone.
void editorTeardown(Plugin& pl);
