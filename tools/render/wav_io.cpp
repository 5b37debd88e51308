/*
 * Wraps libsndfile handles for reading audio of the formats it supports and for writing WAV. The
 * writer encodes through a descriptor owned by its OutFile, so a finished file needs open, the
 * writes and then commit, in that order.
 */
#include "tools/render/wav_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace render {

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

std::string AudioReader::open(const std::string& path) {
    // libsndfile says "unknown format" for a missing file too: tell the two apart first.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
    } else {
        return "cannot read " + path + ": " + std::strerror(errno);
    }
    // On Linux fopen can open a directory for reading, so directories need their own check to get
    // a clear message.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "cannot read " + path + ": " + std::strerror(EISDIR);
    info_ = SF_INFO{};
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_) return path + ": unsupported or damaged audio file (" + sf_strerror(nullptr) + ")";
    if (info_.channels < 1 || info_.samplerate < 1) return path + ": unsupported audio file (no channels or no rate)";
    return {};
}

int64_t AudioReader::read(float* interleaved, int64_t frames) { return sf_readf_float(file_, interleaved, frames); }

AudioWriter::~AudioWriter() {
    if (file_) sf_close(file_);
}

std::string AudioWriter::open(const std::string& path, int rate, int channels, bool pcm24) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
    // Checked before the output is opened, so an impossible format creates no file.
    if (!sf_format_check(&info)) return path + ": this rate and channel count cannot be written as WAV";
    if (std::string e = out_.open(path); !e.empty()) return e;
    // SF_FALSE leaves the descriptor open when libsndfile closes its handle; it still belongs to
    // `out_`.
    file_ = sf_open_fd(out_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file_) return "cannot write " + path + ": " + sf_strerror(nullptr);
    // Integer output saturates instead of wrapping around on overs.
    if (pcm24) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return {};
}

std::string AudioWriter::write(const float* interleaved, int64_t frames) {
    if (sf_writef_float(file_, interleaved, frames) != frames)
        return "cannot write " + out_.path() + ": " + sf_strerror(file_);
    return {};
}

std::string AudioWriter::commit() {
    // Closing completes the WAV header and must come before `out_.commit()`. The handle is gone
    // even on error, hence the null pointer for the destructor and the message looked up by
    // number.
    const int err = sf_close(file_);
    file_ = nullptr;
    if (err != 0) return "cannot write " + out_.path() + ": " + sf_error_number(err);
    return out_.commit();
}

}  // namespace render
