// The built .clap, loaded once per test program through its entry point, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tools/host/host.h"

inline const host::Library& library() {
    static const std::unique_ptr<host::Library> lib = [] {
        auto l = std::make_unique<host::Library>();
        const std::string err = l->open(KORVEL_CLAP_PATH);
        if (!err.empty()) ADD_FAILURE() << err;
        return l;
    }();
    return *lib;
}

// One fresh instance with a host that offers params and timers.
struct PluginTest : ::testing::Test {
    host::Host host;
    host::Instance inst{library(), host};
    const clap_plugin_t* p = inst.plugin;

    template <class T>
    const T* ext(const char* id) const {
        return inst.ext<T>(id);
    }
};
