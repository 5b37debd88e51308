#include "instance/clean_text.h"

#include <cstdint>

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 character at `at` and its code point, or 0 when the
// bytes there are none (the ranges of the Unicode standard's table 3-7).
size_t utf8Char(std::string_view s, size_t at, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0u; };
    const unsigned b0 = byte(0);
    const auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(i) >= lo && byte(i) <= hi; };
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
        codePoint = (b0 & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;  // no overlong, no surrogate
        if (!cont(1, lo, hi) || !cont(2)) return 0;
        codePoint = (b0 & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;  // U+10000 to U+10FFFF
        if (!cont(1, lo, hi) || !cont(2) || !cont(3)) return 0;
        codePoint = (b0 & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
        return 4;
    }
    return 0;
}

bool isControl(uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

}  // namespace

bool isUtf8(std::string_view text) {
    uint32_t c;
    for (size_t at = 0, n; at < text.size(); at += n)
        if ((n = utf8Char(text, at, c)) == 0) return false;
    return true;
}

bool hasControlCharacter(std::string_view text) {
    uint32_t c;
    for (size_t at = 0, n; at < text.size(); at += n) {
        n = utf8Char(text, at, c);
        if (n == 0) {  // a stray byte stands for itself
            n = 1;
            c = static_cast<unsigned char>(text[at]);
        }
        if (isControl(c)) return true;
    }
    return false;
}

std::string cleanText(std::string_view text, size_t maxBytes) {
    std::string out;
    // The clean text, one character at a time, and where it could be cut for an ellipsis.
    size_t cutForEllipsis = 0;
    const size_t roomBeforeEllipsis = maxBytes >= sizeof ELLIPSIS - 1 ? maxBytes - (sizeof ELLIPSIS - 1) : 0;
    uint32_t c;
    for (size_t at = 0, n; at < text.size(); at += n) {
        n = utf8Char(text, at, c);
        std::string_view piece = text.substr(at, n);
        if (n == 0) {
            n = 1;
            piece = REPLACEMENT;
        } else if (c == '\t') {
            piece = " ";
        } else if (isControl(c)) {
            piece = REPLACEMENT;
        }
        if (out.size() + piece.size() > maxBytes) {
            out.resize(cutForEllipsis);
            if (maxBytes >= sizeof ELLIPSIS - 1) out += ELLIPSIS;
            return out;
        }
        out += piece;
        if (out.size() <= roomBeforeEllipsis) cutForEllipsis = out.size();
    }
    return out;
}
