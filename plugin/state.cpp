#include "plugin/state.h"

#include "plugin/ctext.h"
#include "plugin/state_lines.h"

bool isStateText(const std::string& text) {
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b == 0x7F || (b < 0x20 && b != '\n' && b != '\r' && b != '\t')) return false;
    }
    return true;
}

std::string stateText(const ParamStore& params) {
    char buf[1024];
    size_t n = 0;
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        // "%d=" by hand: the index has at most two digits.
        if (i >= 10) buf[n++] = static_cast<char>('0' + i / 10);
        buf[n++] = static_cast<char>('0' + i % 10);
        buf[n++] = '=';
        n += ctext::exact(buf + n, sizeof buf - n, params[i].load());
        buf[n++] = '\n';
    }
    return std::string(buf, n);
}

void loadStateText(Plugin& pl, const std::string& text) {
    std::array<double, PARAM_COUNT> before;
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) before[i] = pl.params[i].load();

    StateLines read;
    std::string unused;
    readStateLines(text, StateReading::Lenient, read, unused);
    for (uint32_t i = 0; i < PARAM_COUNT; ++i)
        pl.params[i].store(read.seen[i] ? clampParam(i, read.value[i]) : PARAM_TABLE[i].def);
    pl.dirty.store(true);

    // Values changed outside the host's automation: hosts keep showing stale ones unless told.
    bool changed = false;
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) changed = changed || pl.params[i].load() != before[i];
    if (changed)
        if (const auto* hp = hostExt<clap_host_params_t>(pl, CLAP_EXT_PARAMS); hp && hp->rescan)
            hp->rescan(pl.host, CLAP_PARAM_RESCAN_VALUES);
}

bool st_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    try {
        if (!stream || !stream->write) return false;
        const std::string text = stateText(self(plugin).params);
        size_t done = 0;
        while (done < text.size()) {
            const int64_t w = stream->write(stream, text.data() + done, text.size() - done);
            if (w <= 0) return false;
            done += static_cast<size_t>(w) < text.size() - done ? static_cast<size_t>(w) : text.size() - done;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool st_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    try {
        if (!stream || !stream->read) return false;
        Plugin& pl = self(plugin);
        std::string text;
        char piece[256];
        for (;;) {
            const int64_t r = stream->read(stream, piece, sizeof piece);
            if (r <= 0) break;  // an error ends the text like its end does
            text.append(piece, static_cast<size_t>(r) < sizeof piece ? static_cast<size_t>(r) : sizeof piece);
            if (text.size() > STATE_MAX_BYTES) return false;
        }
        if (!isStateText(text)) return false;
        loadStateText(pl, text);
        return true;
    } catch (...) {
        return false;
    }
}
