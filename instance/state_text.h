// Saved state: the 25 parameter values as "index=value" lines, the same text in every format.
#pragma once

#include <string>

#include "instance/instance.h"

inline constexpr size_t STATE_MAX_BYTES = 65536;

// The text a save writes: 25 lines "%d=%.17g\n" in index order, as in the C locale.
std::string stateText(const ParamStore& params);

// Whether `text` can be a saved state: printable ASCII, line ends and tabs. A NUL, a byte of
// 0x80 or above or another control character is in no state a save writes or a person
// edits, so a stream holding one is something else (random bytes would otherwise load as a
// few values parsed out of the noise and defaults for the rest).
bool isStateText(const std::string& text);

// Loads a text into the store leniently (unseen keys get their defaults) and raises dirty;
// true when a stored value changed, which hosts showing the values need to be told.
bool applyStateText(Instance& inst, const std::string& text);
