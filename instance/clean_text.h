// Text from files on its way to a host. A preset file holds anyone's bytes, and a host shows
// a preset's name, description and our error messages in its browser, its log or a terminal,
// where an escape sequence would act and invalid UTF-8 or a 60 KB name would break the view.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char ELLIPSIS[] = "\xE2\x80\xA6";  // U+2026, where a text was cut

// Whether `text` is UTF-8 throughout: no stray byte, overlong form, surrogate or code point
// past U+10FFFF.
bool isUtf8(std::string_view text);

// Whether `text` holds a control character: one of C0 (a tab among them), DEL, or C1
// (U+0080 to U+009F, which some terminals take as the start of an escape sequence).
bool hasControlCharacter(std::string_view text);

// `text` made fit for a host: each byte that is no part of valid UTF-8 and each control
// character becomes U+FFFD (a tab a blank), and what is longer than `maxBytes` is cut at a
// character and ends with ELLIPSIS, within `maxBytes`.
std::string cleanText(std::string_view text, size_t maxBytes);
