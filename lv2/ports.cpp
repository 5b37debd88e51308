/*
 * Derives a parameter's LV2 port symbol from its name in the parameter table.
 */
#include "lv2/ports.h"

#include <cctype>

std::string portSymbol(uint32_t param) {
    std::string symbol;
    bool gap = false;
    for (const char* c = PARAM_TABLE[param].name; *c && *c != '('; ++c) {
        const unsigned char b = static_cast<unsigned char>(*c);
        if (std::isalnum(b)) {
            // The underscore waits for the next letter or digit, so separators at either end leave
            // none: "Bass (dB)" gives "bass", not "bass_".
            if (gap && !symbol.empty()) symbol += '_';
            symbol += static_cast<char>(std::tolower(b));
            gap = false;
        } else {
            gap = true;
        }
    }
    // A symbol may not start with a digit.
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) symbol.insert(0, "p_");
    return symbol;
}
