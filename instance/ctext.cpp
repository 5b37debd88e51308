/*
 * Writes and reads numbers in C-locale form whatever the process locale is. The to_chars writers
 * build their text on the stack and pass it to finish. The printf and strto routes share one
 * locale object, created on first use and never freed.
 */
#include "instance/ctext.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace ctext {
namespace {

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Copies what fits with a terminating zero, as snprintf truncates.
size_t finish(char* out, size_t room, const char* text, size_t n) {
    if (room == 0) return 0;
    size_t k = n < room - 1 ? n : room - 1;
    for (size_t i = 0; i < k; ++i) out[i] = text[i];
    out[k] = '\0';
    // The full length even when the text was cut: "12.50" with room 4 leaves "12." and returns 5.
    return n;
}

}  // namespace

size_t fixed(char* out, size_t room, double value, int precision, bool plus) {
    char buf[400];
    size_t n = 0;
    // signbit also catches -0.0, which keeps its minus and gets no plus.
    if (plus && !std::signbit(value)) buf[n++] = '+';
    auto r = std::to_chars(buf + n, buf + sizeof buf, value, std::chars_format::fixed, precision);
    n = static_cast<size_t>(r.ptr - buf);
    return finish(out, room, buf, n);
}

size_t exact(char* out, size_t room, double value) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    return finish(out, room, buf, static_cast<size_t>(r.ptr - buf));
}

int format(char* out, size_t room, const char* fmt, ...) {
    // The locale of this thread only, and only for this call: the host's own texts keep theirs.
    const locale_t c = cLocale();
    // With a null locale the thread's current one stays in force and nothing is restored below.
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(out, room, fmt, args);
    va_end(args);
    if (c) uselocale(previous);
    return n;
}

double toDouble(const char* text, const char** end) {
    char* e = nullptr;
    double v = strtod_l(text, &e, cLocale());
    // Equals text when no number was found.
    if (end) *end = e;
    return v;
}

long toLong(const char* text) { return strtol_l(text, nullptr, 10, cLocale()); }

}  // namespace ctext
