// The CLAP instance record: the format-neutral instance (instance/instance.h) with the CLAP
// handle, the host, the configured channel counts and the editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "instance/instance.h"
#include "plugin/clap/clap.h"
#include "plugin/editor.h"

struct Plugin : Instance {
    std::atomic<uint32_t> inChannels{2};
    std::atomic<uint32_t> outChannels{2};
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    // The editor, when the factory gave the instance one; last, so it goes first.
    std::unique_ptr<Editor> editor;

    explicit Plugin(const clap_host_t* h);
};

// The instance behind a clap_plugin handle the host passes back.
inline Plugin& self(const clap_plugin_t* p) { return *static_cast<Plugin*>(p->plugin_data); }

// A host extension, or null when the host does not offer it.
template <class T>
const T* hostExt(const Plugin& pl, const char* id) {
    if (!pl.host || !pl.host->get_extension) return nullptr;
    return static_cast<const T*>(pl.host->get_extension(pl.host, id));
}
