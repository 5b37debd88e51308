/*
 * Writes into a hidden sibling file made by mkstemp and gives it the wanted name in commit(). The
 * order is open(), any number of write() calls, commit(); an object destroyed before that closes
 * and unlinks its temporary. A fixed table of names, filled by open() and cleared by commit() or
 * the destructor, lets the signal handler unlink the same files when the process is stopped.
 */
#include "tools/render/out_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace render {

namespace {

std::string failure(const std::string& path, int err) { return "cannot write " + path + ": " + std::strerror(err); }

// Temporary files still open, kept where a signal handler can reach them without
// allocating: an interrupted render must not leave its pieces behind either.
constexpr int MAX_TEMPS = 8;
char tempNames[MAX_TEMPS][4096];
volatile sig_atomic_t tempUsed[MAX_TEMPS];

// Restoring the default action and raising the signal again ends the process by the signal itself,
// so a parent sees an interrupt and not a normal exit.
void removeTempsAndDie(int sig) {
    for (int i = 0; i < MAX_TEMPS; ++i)
        if (tempUsed[i]) unlink(tempNames[i]);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

sigset_t stopSignals() {
    static const bool handlersInstalled = [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, removeTempsAndDie);
        return true;
    }();
    (void)handlersInstalled;
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    return set;
}

int remember(const std::string& path) {
    for (int i = 0; i < MAX_TEMPS; ++i)
        if (!tempUsed[i] && path.size() < sizeof tempNames[i]) {
            std::memcpy(tempNames[i], path.c_str(), path.size() + 1);
            tempUsed[i] = 1;
            return i;
        }
    // With eight slots taken, or a path of 4096 bytes or more, the file is still written; it is
    // just not removed on a signal.
    return -1;
}

void forget(int slot) {
    if (slot >= 0) tempUsed[slot] = 0;
}

}  // namespace

OutFile::~OutFile() {
    if (fd_ >= 0) close(fd_);
    if (!temp_.empty()) unlink(temp_.c_str());
    forget(slot_);
}

std::string OutFile::open(const std::string& finalPath) {
    final_ = finalPath;
    struct stat st;
    if (stat(finalPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return failure(finalPath, EISDIR);
    const size_t slash = finalPath.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    // "a/b.wav" gives "a/.b.wav.XXXXXX". Staying in one folder keeps link and rename within one
    // file system.
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // No signal between creating the file and listing it for removal.
    const sigset_t stops = stopSignals();
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &stops, &saved);
    fd_ = mkstemp(name.data());
    const int err = errno;
    if (fd_ >= 0) {
        temp_ = name.data();
        slot_ = remember(temp_);
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (fd_ < 0) return failure(finalPath, err);
    // mkstemp makes the file private; a rendered file gets the usual permissions.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old one goes back at once. A mask of 022
    // gives the file mode 0644.
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return {};
}

std::string OutFile::write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(final_, errno);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

std::string OutFile::commit(bool replace) {
    if (fd_ < 0) return failure(final_, EBADF);
    const int fd = fd_;
    // Given up before close, so the destructor cannot close the same descriptor again when close
    // fails.
    fd_ = -1;
    if (close(fd) != 0) return failure(final_, errno);
    // A hard link is made only where no file is: the check and the write in one step.
    if (!replace) {
        if (link(temp_.c_str(), final_.c_str()) != 0) return failure(final_, errno);
        unlink(temp_.c_str());
    } else if (rename(temp_.c_str(), final_.c_str()) != 0) {
        return failure(final_, errno);
    }
    // Reached once the final name exists. On the failures above, temp_ stays set and the
    // destructor removes the temporary.
    forget(slot_);
    slot_ = -1;
    temp_.clear();
    return {};
}

std::string writeTextFile(const std::string& path, const std::string& text) {
    OutFile f;
    if (std::string e = f.open(path); !e.empty()) return e;
    if (std::string e = f.write(text.data(), text.size()); !e.empty()) return e;
    return f.commit();
}

}  // namespace render
