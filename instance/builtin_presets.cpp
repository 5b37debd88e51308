/*
 * Scans the preset table in order for an exact, case-sensitive key; null finds nothing.
 */
#include "instance/builtin_presets.h"

#include <cstring>

const BuiltinPreset* findBuiltinPreset(const char* key) {
    if (!key) return nullptr;
    for (size_t i = 0; i < BUILTIN_PRESET_COUNT; ++i)
        if (std::strcmp(BUILTIN_PRESETS[i].key, key) == 0) return &BUILTIN_PRESETS[i];
    return nullptr;
}
