// Streaming audio file input and output with libsndfile.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "tools/render/out_file.h"

namespace render {

class AudioReader {
public:
    AudioReader() = default;
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    std::string open(const std::string& path);
    // Reads up to `frames` interleaved frames; returns how many were read.
    int64_t read(float* interleaved, int64_t frames);

    int channels() const { return info_.channels; }
    int rate() const { return info_.samplerate; }
    int64_t frames() const { return info_.frames; }

private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

// Writes 32-bit float WAV (or 24-bit PCM) under a temporary name; commit() makes it appear.
class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    std::string open(const std::string& path, int rate, int channels, bool pcm24);
    std::string write(const float* interleaved, int64_t frames);
    std::string commit();

private:
    OutFile out_;
    SNDFILE* file_ = nullptr;
};

}  // namespace render
