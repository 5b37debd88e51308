// Loads the built plug-in through its entry point, as a host does, and prints what it offers.
#include <cstdio>

#include "tools/host/host.h"

namespace {

const char* const KNOWN_EXTENSIONS[] = {
    CLAP_EXT_GUI,   CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_PARAMS,
    CLAP_EXT_AUDIO_PORTS, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, CLAP_EXT_STATE, CLAP_EXT_NOTE_PORTS,
    CLAP_EXT_RENDER,
};

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : KORVEL_CLAP_PATH;
    host::Library lib;
    if (std::string err = lib.open(path); !err.empty()) {
        std::fprintf(stderr, "korvel-demo: %s\n", err.c_str());
        return 1;
    }
    const clap_plugin_descriptor_t* d = lib.factory->get_plugin_descriptor(lib.factory, 0);
    std::printf("%s\n", path);
    std::printf("  CLAP %u.%u.%u, %u plug-in(s)\n\n", lib.entry->clap_version.major, lib.entry->clap_version.minor,
                lib.entry->clap_version.revision, lib.factory->get_plugin_count(lib.factory));
    std::printf("%s\n  id       %s\n  vendor   %s\n  version  %s\n  features", d->name, d->id, d->vendor,
                d->version);
    for (const char* const* f = d->features; *f; ++f) std::printf(" %s", *f);
    std::printf("\n  %s\n\n", d->description);

    host::Host h;
    host::Instance inst(lib, h);
    if (!inst.ok()) {
        std::fprintf(stderr, "korvel-demo: the plug-in could not be created\n");
        return 1;
    }
    std::printf("Extensions:");
    for (const char* id : KNOWN_EXTENSIONS)
        if (inst.ext<void>(id)) std::printf(" %s", id);
    if (const auto* lat = inst.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY))
        std::printf("\nLatency before activation: %u samples", lat->get(inst.plugin));
    if (const auto* tail = inst.ext<clap_plugin_tail_t>(CLAP_EXT_TAIL))
        std::printf("\nTail with the defaults at 48 kHz: %u samples", tail->get(inst.plugin));
    std::printf("\n\nParameters:\n");
    for (uint32_t i = 0; i < inst.params->count(inst.plugin); ++i) {
        clap_param_info_t info;
        if (!inst.params->get_info(inst.plugin, i, &info)) continue;
        std::printf("  %2u  %-34s %9g .. %-9g default %s%s\n", info.id, info.name, info.min_value,
                    info.max_value, inst.text(info.id, info.default_value).c_str(),
                    info.flags & CLAP_PARAM_IS_ENUM ? "  (stepped)" : "");
    }
    return 0;
}
