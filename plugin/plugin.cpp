/*
 * Keeps the host pointer and installs requestFlush as the editorQueued hook.
 */
#include "plugin/plugin.h"

#include "plugin/events.h"

Plugin::Plugin(const clap_host_t* h) : host(h) { editorQueued = requestFlush; }
