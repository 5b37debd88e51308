// An output file that appears whole or not at all: written under a temporary name in the
// same folder and renamed over the final name only when complete.
#pragma once

#include <string>

namespace render {

class OutFile {
public:
    OutFile() = default;
    ~OutFile();  // removes the temporary file unless committed
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Empty on success, otherwise a message naming the path.
    std::string open(const std::string& finalPath);
    std::string write(const void* data, size_t size);
    // Renames the file into place; without `replace`, a file already there is an error
    // and stays as it was.
    std::string commit(bool replace = true);

    int fd() const { return fd_; }
    const std::string& path() const { return final_; }

private:
    std::string final_, temp_;
    int fd_ = -1;
    int slot_ = -1;  // its place in the list an interrupt cleans up
};

// Writes a whole text file through OutFile.
std::string writeTextFile(const std::string& path, const std::string& text);

}  // namespace render
