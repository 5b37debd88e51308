// The process in de_DE.UTF-8, where printf writes a decimal comma, as in a host built on Qt
// or GTK for a German user. The locale is built with localedef (Debian package locales) into
// a directory of its own, and the C locale comes back when the object goes.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

class GermanLocale {
public:
    GermanLocale() {
        char dir[] = "/tmp/korvel-locale-XXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return;
        setenv("LOCPATH", dir_.c_str(), 1);
        ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // False when localedef is missing or the locale would not load.
    bool ok() const { return ok_; }

private:
    std::string dir_;
    bool ok_ = false;
};
