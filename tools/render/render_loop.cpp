/*
 * Sets a plug-in up for one source and pulls the whole source through it block by block. `prepare`
 * must run first: it leaves the instance activated and processing, and stores the latency, rate
 * and tail bounds in the Summary, from which `renderAll` derives its limits. Each block goes from
 * the reader through the port buffers and the plug-in to the writer, less the leading latency
 * frames. `renderAll` then adds the tail length, peak and wall time to the same Summary, and stops
 * and deactivates the instance.
 */
#include "tools/render/render_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace render {

namespace {

// The plug-in takes a mono or a stereo port; wider files are averaged into mono here, as
// the plug-in would average them itself.
uint32_t portChannels(int fileChannels) { return fileChannels == 2 ? 2 : 1; }

// Asks for matching input and output main ports. A plug-in without the extension, under either its
// final or its compatibility id, keeps its default layout and this still succeeds; only an
// explicit refusal is an error.
std::string configurePorts(host::Instance& inst, uint32_t channels) {
    const char* type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    const clap_audio_port_configuration_request_t req[2] = {{true, 0, channels, type, nullptr},
                                                            {false, 0, channels, type, nullptr}};
    auto* cap = inst.ext<clap_plugin_configurable_audio_ports_t>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    if (!cap) cap = inst.ext<clap_plugin_configurable_audio_ports_t>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT);
    if (cap && !cap->apply_configuration(inst.plugin, req, 2))
        return "the plug-in refuses " + std::string(type) + " ports";
    return {};
}

}  // namespace

// At 48000 Hz with tailMax 10, `most` is 480000 frames. A reported tail of 96000 gives 96000 to
// 480000, and one of 960000 gives 480000 to 960000. UINT32_MAX is CLAP's mark for an infinite tail
// and makes both bounds 480000, so silence cannot end that tail early.
TailBounds tailBounds(uint32_t pluginTail, double tailMax, double rate) {
    TailBounds b;
    b.infinite = pluginTail == UINT32_MAX;
    const int64_t most = static_cast<int64_t>(std::llround(tailMax * rate));
    const int64_t reported = static_cast<int64_t>(pluginTail);
    b.shortest = b.infinite ? most : std::min(reported, most);
    b.longest = b.infinite ? most : std::max(reported, most);
    return b;
}

std::string prepare(host::Instance& inst, const Source& src, const RenderConfig& cfg, Summary& s) {
    if (std::string e = configurePorts(inst, portChannels(src.channels)); !e.empty()) return e;
    // Offline the plug-in may take its time for a cleaner sound.
    if (const auto* render = inst.ext<clap_plugin_render_t>(CLAP_EXT_RENDER))
        if (!render->set(inst.plugin, cfg.realtime ? CLAP_RENDER_REALTIME : CLAP_RENDER_OFFLINE))
            return "the plug-in refuses the render mode";
    // Ports and render mode are settled before this, as CLAP wants them set while the plug-in is
    // inactive. The minimum block is 1 because the last block of a render can be any size up to
    // cfg.block.
    if (!inst.plugin->activate(inst.plugin, src.rate, 1, cfg.block))
        return "the plug-in cannot run at " + std::to_string(src.rate) + " Hz";
    if (!inst.plugin->start_processing(inst.plugin)) return "the plug-in does not start processing";
    // Latency and tail are asked for only after activation, since both can depend on the sample
    // rate. A missing extension counts as 0 frames.
    const auto* lat = inst.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    const auto* tail = inst.ext<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    s.rate = src.rate;
    s.channels = src.channels;
    s.inputFrames = src.frames;
    s.latency = lat ? lat->get(inst.plugin) : 0;
    const TailBounds b = tailBounds(tail ? tail->get(inst.plugin) : 0, cfg.tailMax, src.rate);
    s.tailShortest = b.shortest;
    s.tailLongest = b.longest;
    s.tailInfinite = b.infinite;
    return {};
}

std::string renderAll(host::Instance& inst, Source& src, AudioWriter& out, const RenderConfig& cfg, PlotData* plot,
                      Summary& s) {
    const uint32_t pc = portChannels(src.channels);
    const int fc = src.channels;
    const uint32_t block = cfg.block;
    host::AudioPort in(pc, block, false), outPort(pc, block, false);
    host::InputEvents noEvents;
    std::vector<float> fileIn(static_cast<size_t>(block) * fc), fileOut(static_cast<size_t>(block) * fc);

    const int64_t outMost = s.inputFrames + s.tailLongest;
    // The dropped latency frames must be processed on top of the wanted output, or the end of the
    // tail would be lost.
    const int64_t processMost = outMost + s.latency;
    const int64_t quietEnough = static_cast<int64_t>(std::llround(s.rate));  // a second below -90 dBFS
    int64_t fed = 0, written = 0, skipped = 0, processed = 0, quiet = 0;
    // With no input and no tail there is nothing to write, so the loop is skipped even when the
    // latency alone would make processMost positive.
    bool sourceDone = false, tailOver = s.inputFrames + s.tailLongest == 0;
    Progress bar(cfg.progress, outMost);
    const auto t0 = std::chrono::steady_clock::now();

    while (!tailOver && processed < processMost) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(block, processMost - processed));
        // Input frames, then silence once the source is exhausted.
        int64_t got = 0;
        if (!sourceDone) {
            got = src.read(fileIn.data(), n);
            // A short read marks the end, and the source is not read again. The rest of this block
            // and all later ones are fed silence.
            if (got < n) sourceDone = true;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (i >= got) {
                for (uint32_t c = 0; c < pc; ++c) in.ch32[c][i] = 0;
                continue;
            }
            const float* f = &fileIn[static_cast<size_t>(i) * fc];
            if (pc == 2) {
                in.ch32[0][i] = f[0];
                in.ch32[1][i] = f[1];
            } else {
                double sum = 0;
                for (int c = 0; c < fc; ++c) sum += f[c];
                // Dividing by the channel count keeps the mono mix within the range of the file's
                // channels.
                in.ch32[0][i] = static_cast<float>(sum / fc);
            }
        }
        inst.process(n, &in, &outPort, &noEvents, nullptr);
        processed += n;

        // The first `latency` frames are the plug-in's delay, not the signal.
        const uint32_t skip = static_cast<uint32_t>(std::min<int64_t>(n, s.latency - skipped));
        // The latency may span blocks: with 700 frames and blocks of 512, the first block skips
        // 512 and keeps none, the second skips 188 and keeps 324.
        skipped += skip;
        uint32_t keep = n - skip;
        for (uint32_t i = 0; i < keep; ++i) {
            bool silent = true;
            for (int c = 0; c < fc; ++c) {
                // A stereo file gets its two channels back; for other files the single output
                // channel is copied to each file channel.
                const float v = outPort.ch32[std::min<uint32_t>(c, pc - 1)][skip + i];
                fileOut[static_cast<size_t>(i) * fc + c] = v;
                s.peak = std::max(s.peak, static_cast<double>(std::fabs(v)));
                silent = silent && std::fabs(v) < SILENCE;
            }
            // The count runs across blocks and also during the input, so an input that ends in a
            // second of silence can finish right at its last frame if the shortest tail is 0.
            quiet = silent ? quiet + 1 : 0;
            // The tail ends after this frame once it has run its shortest and the output has
            // been silent for a second, or once it has run its longest.
            const int64_t tail = written + i + 1 - s.inputFrames;
            if (tail >= s.tailLongest || (tail >= s.tailShortest && quiet >= quietEnough)) {
                // Shrinking `keep` also ends this loop, so nothing after the final tail frame is
                // written or plotted.
                keep = i + 1;
                tailOver = true;
            }
        }
        // The plot pairs each output frame with the input frame it belongs to.
        if (plot) {
            // Both indexes count from the start of the file, because the latency is already
            // removed from the output. The output is plotted from its first channel, the input as
            // the mean of its channels.
            for (uint32_t i = 0; i < keep; ++i) plot->addOutput(written + i, outPort.ch32[0][skip + i]);
            for (uint32_t i = 0; i < static_cast<uint32_t>(got); ++i) {
                double sum = 0;
                for (int c = 0; c < fc; ++c) sum += fileIn[static_cast<size_t>(i) * fc + c];
                plot->addInput(fed + i, static_cast<float>(sum / fc));
            }
        }
        fed += got;
        if (keep > 0) {
            if (std::string e = out.write(fileOut.data(), keep); !e.empty()) return e;
            written += keep;
        }
        bar.update(written);
    }
    s.tailFrames = written - s.inputFrames;
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bar.finish();
    // CLAP requires processing to stop before the plug-in is deactivated.
    inst.plugin->stop_processing(inst.plugin);
    inst.plugin->deactivate(inst.plugin);
    // Missing input was replaced by silence above, so the output keeps its length, but the
    // shortfall is still reported as an error.
    if (fed != s.inputFrames)
        return "the input ended after " + std::to_string(fed) + " of " + std::to_string(s.inputFrames) +
               " frames (damaged file?)";
    return {};
}

}  // namespace render
