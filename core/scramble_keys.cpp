/*
 * Builds the two values shared with the packer and the script compiler: a byte permutation made by
 * twelve swaps of the identity, and a four-byte key taken from the CRC-32 of a fixed text.
 * BuildPackNameLengthTable must run before PackNameLengthCode, which searches the table in
 * reverse.
 */
#include "core/scramble_keys.h"

#include <utility>

#include "core/resource_files.h"

uint8_t gPackNameLengthTable[256];
uint8_t gScriptKey[4];

const char kScriptKeyText[] = "qorvel script scramble";

namespace {
// The twelve exchanges that turn the identity into the name-length table.
constexpr std::pair<uint8_t, uint8_t> kExchanges[12] = {
    {0x03, 0xA7}, {0x11, 0x5C}, {0x20, 0xE2}, {0x2F, 0x81}, {0x38, 0x14}, {0x42, 0xF9},
    {0x57, 0x6B}, {0x63, 0xC0}, {0x7A, 0x09}, {0x8D, 0x3E}, {0x9E, 0xD4}, {0xB1, 0x75},
};
}  // namespace

int BuildPackNameLengthTable() {
    for (int i = 0; i < 256; ++i) gPackNameLengthTable[i] = static_cast<uint8_t>(i);
    // No index appears in two pairs, so the order of the swaps does not change the table.
    for (auto [a, b] : kExchanges) std::swap(gPackNameLengthTable[a], gPackNameLengthTable[b]);
    // The size minus one leaves out the terminator, so only the text's characters are hashed.
    uint32_t crc = ComputeCrc32(kScriptKeyText, sizeof kScriptKeyText - 1);
    gScriptKey[0] = static_cast<uint8_t>(crc >> 24);
    gScriptKey[1] = static_cast<uint8_t>(crc >> 16);
    gScriptKey[2] = static_cast<uint8_t>(crc >> 8);
    gScriptKey[3] = static_cast<uint8_t>(crc);
    return 0;
}

uint8_t PackNameLengthCode(uint8_t length) {
    for (int code = 0; code < 256; ++code)
        if (gPackNameLengthTable[255 - code] == length) return static_cast<uint8_t>(code);
    return 0;  // unreachable: the table is a permutation
}
