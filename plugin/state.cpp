/*
 * Saves the parameters as text to a host stream and loads them back. Loading gathers the whole
 * text and checks it before loadStateText touches the store, so a refused text changes nothing.
 */
#include "plugin/state.h"

void loadStateText(Plugin& pl, const std::string& text) {
    // Values changed outside the host's automation: hosts keep showing stale ones unless told.
    if (applyStateText(pl, text))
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
            // A stream may take part of what is offered: 600 bytes against one taking 256 at a
            // time move done to 256, 512 and 600. The count is capped at what was left, so done
            // cannot pass the end.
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
            // Checked after each piece, so the text outgrows the limit by 256 bytes at most.
            if (text.size() > STATE_MAX_BYTES) return false;
        }
        if (!isStateText(text)) return false;
        loadStateText(pl, text);
        return true;
    } catch (...) {
        return false;
    }
}
