/*
 * Normalises a script path in place by lower-casing ASCII letters and turning each slash outside a
 * two-byte character into a backslash.
 */
#include "core/engine_path_text.h"

#include <cstdint>

#include "core/shift_jis.h"

void NormaliseScriptPath(char* text) {
    LowercaseAsciiInPlace(text);
    for (size_t i = 0; text[i]; ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (IsLeadByte(b) && text[i + 1])
            ++i;
        else if (b == '/')
            text[i] = '\\';
    }
}
