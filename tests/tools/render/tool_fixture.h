// Runs korvel-render as a process in a private temporary folder and reads what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct Audio {
    int rate = 0, channels = 0, format = 0;
    std::vector<std::vector<float>> ch;  // per channel
    size_t frames() const { return ch.empty() ? 0 : ch[0].size(); }
};

struct Outcome {
    int status = -1;  // exit status, or -1 when the tool did not exit normally
    std::string out, err;
};

struct ToolTest : ::testing::Test {
    std::string dir;
    // The data home the tool sees, beside the folder: user presets land there, and the
    // user's own stay out of the tests.
    std::string data;

    void SetUp() override {
        char pattern[] = "/tmp/korvel-render-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        data = dir + "-data";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override {
        for (const std::string& f : files()) std::remove((dir + "/" + f).c_str());
        rmdir((dir + "/sub").c_str());
        rmdir(dir.c_str());
        std::filesystem::remove_all(data);
        unsetenv("XDG_DATA_HOME");
    }

    std::string userPresets() const { return data + "/korvel-vantrell/presets"; }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Every entry of the folder, hidden ones included (a left-over temporary file shows).
    std::set<std::string> files() const {
        std::set<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
            closedir(d);
        }
        return out;
    }

    // The tool with `args`, run in the test's folder.
    Outcome run(const std::vector<std::string>& args) const {
        std::vector<std::string> all{KORVEL_RENDER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string outFile = dir + "/../" + baseName() + ".stdout",
                          errFile = dir + "/../" + baseName() + ".stderr";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
        Outcome r;
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
            int st = 0;
            waitpid(pid, &st, 0);
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        r.out = slurp(outFile);
        r.err = slurp(errFile);
        std::remove(outFile.c_str());
        std::remove(errFile.c_str());
        return r;
    }

    // Starts the tool, waits until its temporary output shows in the folder, interrupts
    // it and returns how it ended (the signal number, or -1).
    int interrupt(const std::vector<std::string>& args, int sig) const {
        std::vector<std::string> all{KORVEL_RENDER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
        pid_t pid;
        const bool started = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&fa);
        if (!started) return -1;
        for (int i = 0; i < 2000; ++i) {
            bool temp = false;
            for (const std::string& f : files()) temp = temp || f[0] == '.';
            if (temp) break;
            usleep(5000);
        }
        kill(pid, sig);
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFSIGNALED(st) ? WTERMSIG(st) : -1;
    }

    std::string baseName() const { return dir.substr(dir.rfind('/') + 1); }

    static std::string slurp(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    static void writeText(const std::string& p, const std::string& text) {
        std::ofstream f(p, std::ios::binary);
        f << text;
    }

    // 32-bit float WAV; every channel holds `signal` scaled by its own gain.
    static void writeWav(const std::string& p, int rate, const std::vector<std::vector<float>>& channels) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = static_cast<int>(channels.size());
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << p;
        std::vector<float> inter(channels[0].size() * channels.size());
        for (size_t i = 0; i < channels[0].size(); ++i)
            for (size_t c = 0; c < channels.size(); ++c) inter[i * channels.size() + c] = channels[c][i];
        sf_writef_float(f, inter.data(), static_cast<sf_count_t>(channels[0].size()));
        sf_close(f);
    }

    static Audio readWav(const std::string& p) {
        Audio a;
        SF_INFO info{};
        SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
        if (!f) return a;
        a.rate = info.samplerate;
        a.channels = info.channels;
        a.format = info.format;
        std::vector<float> inter(static_cast<size_t>(info.frames) * info.channels);
        sf_readf_float(f, inter.data(), info.frames);
        sf_close(f);
        a.ch.assign(info.channels, std::vector<float>(static_cast<size_t>(info.frames)));
        for (sf_count_t i = 0; i < info.frames; ++i)
            for (int c = 0; c < info.channels; ++c) a.ch[c][i] = inter[i * info.channels + c];
        return a;
    }
};

// A single-sample impulse of height `a` at `at` seconds in `seconds` of silence.
inline std::vector<float> impulse(int rate, double seconds, double at, float a = 0.5f) {
    std::vector<float> s(static_cast<size_t>(seconds * rate), 0.0f);
    s[static_cast<size_t>(at * rate)] = a;
    return s;
}

// Index of the largest magnitude in [from, to).
inline size_t peakIndex(const std::vector<float>& x, size_t from, size_t to) {
    size_t best = from;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}
