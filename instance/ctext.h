// Number text exactly as in the C locale: hosts built on Qt or GTK switch the process
// to the user's locale, where printf writes a decimal comma and strtod stops at a point.
#pragma once

#include <cstddef>

namespace ctext {

// Writes value as printf's "%.<precision>f" (with a forced sign when plus) and returns its length.
size_t fixed(char* out, size_t room, double value, int precision, bool plus = false);

// Writes value as printf's "%.17g": every double comes back bit for bit.
size_t exact(char* out, size_t room, double value);

// snprintf in the C locale: texts a user reads beside the parameter texts (the editor's) look
// the same, whatever locale the host put the process in.
int format(char* out, size_t room, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// strtod in the C locale: leading blanks and a sign allowed, trailing text ignored, 0 when no number.
double toDouble(const char* text, const char** end = nullptr);

// strtol base 10 in the C locale.
long toLong(const char* text);

}  // namespace ctext
