// Loads the built plug-in through its entry point, as a host does, and prints what it offers.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/host/host.h"

namespace {

// Opens a plug-in library, prints its descriptor, extensions and parameters, then renders a short
// tone to korvel-demo.wav and reports its peak. A Library supplies the factory, and an Instance
// made from it answers the queries and processes the audio. The queries run first, while the
// plug-in is inactive; renderBurst then activates it, feeds it blocks and deactivates it. Only
// extensions in this table are listed, so a new one has to be added here to show up.
const char* const KNOWN_EXTENSIONS[] = {
    CLAP_EXT_GUI,   CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_PARAMS,
    CLAP_EXT_AUDIO_PORTS, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, CLAP_EXT_STATE, CLAP_EXT_NOTE_PORTS,
    CLAP_EXT_RENDER,
};

// A 32-bit float mono WAV file.
bool writeWav(const char* path, const std::vector<float>& x, uint32_t rate) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const uint32_t data = static_cast<uint32_t>(x.size() * 4);
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data header make 36.
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);  // IEEE float
    u16(1);
    u32(rate);
    // One 4-byte sample per frame, so 48000 Hz gives 192000 bytes per second.
    u32(rate * 4);
    u16(4);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(data);
    std::fwrite(x.data(), 4, x.size(), f);
    return std::fclose(f) == 0;
}

// Three seconds of the default echo on a short tone burst, rendered through the plug-in.
std::vector<float> renderBurst(host::Instance& inst, uint32_t rate) {
    std::vector<float> result;
    // An empty result tells the caller that the plug-in did not start. 256 is the largest block
    // announced here, so the loop must not send more.
    if (!inst.plugin->activate(inst.plugin, rate, 1, 256) || !inst.plugin->start_processing(inst.plugin))
        return result;
    host::AudioPort in(2, 256, false), out(2, 256, false);
    host::InputEvents none;
    // Blocks are whole: at 48 kHz, 144000 / 256 is 562.5, so 563 blocks run and 144128 samples
    // come back.
    for (uint32_t start = 0; start < 3 * rate; start += 256) {
        for (uint32_t i = 0; i < 256; ++i) {
            const double t = (start + i) / static_cast<double>(rate);
            // The half-sine envelope starts and ends at zero, so the burst has no hard edges. It
            // lasts 2400 samples at 48 kHz; the silence after it leaves the echoes audible.
            const double s = t < 0.05 ? 0.4 * std::sin(2 * M_PI * 660 * t) * std::sin(M_PI * t / 0.05) : 0.0;
            in.set(0, i, s);
            in.set(1, i, s);
        }
        inst.process(256, &in, &out, &none, nullptr);
        for (uint32_t i = 0; i < 256; ++i) result.push_back(static_cast<float>(out.sample(0, i)));
    }
    inst.plugin->stop_processing(inst.plugin);
    inst.plugin->deactivate(inst.plugin);
    return result;
}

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
    // Declared after lib and h so that it is destroyed first, while the library is still loaded
    // and the host still exists.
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

    const std::vector<float> audio = renderBurst(inst, 48000);
    if (audio.empty() || !writeWav("korvel-demo.wav", audio, 48000)) {
        std::fprintf(stderr, "korvel-demo: rendering the demo burst failed\n");
        return 1;
    }
    float peak = 0;
    for (float v : audio) peak = std::max(peak, std::fabs(v));
    std::printf("\nRendered a tone burst through the default echo: korvel-demo.wav (3 s, peak %.2f)\n", peak);
    return 0;
}
