/*
 * Serializes the engine's compiled data files into byte buffers, one builder per file, each
 * returning the whole file image. Each builder first writes a fixed run of zero bytes (4, 8 or
 * 16). It then writes its fields in little-endian order through PutU16, PutU32 and PutU64, with
 * texts either ending in a zero byte (PutText) or preceded by a length. The builders share no
 * state of their own; the only globals they read are the engine's table of error code meanings and
 * the script key that scrambles the compiled script's sections. SetU32 overwrites four bytes of a
 * buffer already built, so a finished file can be patched afterwards.
 */
#include "tools/lib/compiled_files.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/error_code_meanings.h"
#include "core/resource_files.h"
#include "core/scramble_keys.h"

// Low byte first: 0x1234 appends 0x34 then 0x12.
void PutU16(ByteBuffer& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(ByteBuffer& out, uint32_t value) {
    // Byte i holds bits 8i to 8i+7, so 0x11223344 appends 44 33 22 11.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU64(ByteBuffer& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Unlike the Put helpers this writes over existing bytes and grows nothing; offset + 4 must not
// exceed the buffer's size, since operator[] does no bounds check.
void SetU32(ByteBuffer& out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {
// Appends the text's bytes and one zero byte, so an empty text still takes one byte.
void PutText(ByteBuffer& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
void PutZeros(ByteBuffer& out, size_t count) { out.insert(out.end(), count, 0); }
}  // namespace

// After the 16 zero bytes come width, height and shown as u32, then 8 image-order bytes and 4
// sound-order bytes. Next, gameThread, debug, sound, sizingFrame and windowKind are each widened
// to u32, followed by 4 zero bytes and the title with a u16 length. The defaults give 16 + 12 + 8
// + 4 + 20 + 4 + 2 + 6 = 72 bytes.
ByteBuffer BuildConfigFile(const ConfigFileFields& config) {
    ByteBuffer out(16, 0);
    PutU32(out, config.width);
    PutU32(out, config.height);
    PutU32(out, config.shown);
    out.insert(out.end(), config.imageOrder, config.imageOrder + 8);
    out.insert(out.end(), config.soundOrder, config.soundOrder + 4);
    PutU32(out, static_cast<uint32_t>(config.gameThread));
    PutU32(out, config.debug);
    PutU32(out, config.sound);
    PutU32(out, config.sizingFrame);
    PutU32(out, config.windowKind);
    PutZeros(out, 4);
    // The count of title bytes; the bytes follow with no terminating zero.
    PutU16(out, static_cast<uint16_t>(config.title.size()));
    out.insert(out.end(), config.title.begin(), config.title.end());
    return out;
}

// Eight zero bytes, the entry count and 4 more zeros; then, per entry in the order given, its code
// and its zero-terminated text.
ByteBuffer BuildErrorTextFile(const std::vector<ErrorTextEntry>& texts) {
    ByteBuffer out(8, 0);
    PutU32(out, static_cast<uint32_t>(texts.size()));
    PutZeros(out, 4);
    for (const ErrorTextEntry& entry : texts) {
        PutU32(out, entry.code);
        PutText(out, entry.text);
    }
    return out;
}

// Builds one entry from each meaning in the engine's table and returns them ordered by code.
std::vector<ErrorTextEntry> DefaultErrorTexts() {
    // The meanings the engine's list of codes gives, so a text cannot drift
    // from what the engine raises the code for.
    std::vector<ErrorTextEntry> texts;
    for (const ErrorCodeMeaning& meaning : kErrorCodeMeanings)
        texts.push_back({static_cast<uint32_t>(meaning.code), meaning.text});
    // Sorted so the file lists codes in ascending order; std::sort is not stable, so two meanings
    // sharing a code may come out in either order.
    std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    return texts;
}

// The index is the errno value: entry 0 is errno 0 and entry 36 is the last of the 37 slots
// BuildCommandListFile writes.
std::vector<std::string> DefaultErrnoTexts() {
    return {"No error", "Operation not permitted", "No such file or directory", "No such process",
            "Interrupted system call", "Input/output error", "No such device or address",
            "Argument list too long", "Exec format error", "Bad file descriptor", "No child processes",
            "Resource temporarily unavailable", "Cannot allocate memory", "Permission denied", "Bad address",
            "Block device required", "Device or resource busy", "File exists", "Invalid cross-device link",
            "No such device", "Not a directory", "Is a directory", "Invalid argument",
            "Too many open files in system", "Too many open files", "Inappropriate ioctl for device",
            "Text file busy", "File too large", "No space left on device", "Illegal seek",
            "Read-only file system", "Too many links", "Broken pipe", "Numerical argument out of domain",
            "Numerical result out of range", "Resource deadlock avoided", "File name too long"};
}

// Per command: its zero-terminated name, a one-byte argument count, then each argument's
// zero-terminated name, mode byte and range-type byte. After all commands come the errno texts and
// the 256 bytes of keyMap, which the caller must supply in full.
ByteBuffer BuildCommandListFile(const std::vector<CommandDefinitionEntry>& commands,
                                const std::vector<std::string>& errnoTexts, const uint8_t keyMap[256]) {
    ByteBuffer out(8, 0);
    PutU32(out, static_cast<uint32_t>(commands.size()));
    PutZeros(out, 4);
    for (const CommandDefinitionEntry& command : commands) {
        PutText(out, command.name);
        // The count is one byte, so a command needs at most 255 arguments for it to match the
        // records that follow.
        out.push_back(static_cast<uint8_t>(command.arguments.size()));
        for (const ArgumentDefinitionEntry& argument : command.arguments) {
            PutText(out, argument.name);
            out.push_back(argument.mode);
            out.push_back(argument.rangeType);
        }
    }
    // Always 37 slots: a shorter list is padded with empty texts (one zero byte each) and entries
    // past index 36 are dropped.
    for (size_t i = 0; i < 37; ++i) PutText(out, i < errnoTexts.size() ? errnoTexts[i] : "");
    out.insert(out.end(), keyMap, keyMap + 256);
    return out;
}

// Four zero bytes, then the three u32 values: 16 bytes in all.
ByteBuffer BuildVariableCountFile(uint32_t version, uint32_t highestVariable, uint32_t value) {
    ByteBuffer out(4, 0);
    PutU32(out, version);
    PutU32(out, highestVariable);
    PutU32(out, value);
    return out;
}

// Header: 8 zero bytes, then the count. Each entry: file number, name length, the name's bytes
// with no terminator, 16 zero bytes, then value; a 5-byte name makes an entry of 4 + 4 + 5 + 16 +
// 4 = 33 bytes.
ByteBuffer BuildScriptListFile(const std::vector<ScriptListEntry>& entries) {
    ByteBuffer out(8, 0);
    PutU32(out, static_cast<uint32_t>(entries.size()));
    for (const ScriptListEntry& entry : entries) {
        PutU32(out, static_cast<uint32_t>(entry.fileNumber));
        PutU32(out, static_cast<uint32_t>(entry.sourceName.size()));
        out.insert(out.end(), entry.sourceName.begin(), entry.sourceName.end());
        PutZeros(out, 16);
        PutU32(out, entry.value);
    }
    return out;
}

// Header: 8 zero bytes, then a u16 count. Each record holds scope, file number (u16), variable
// number (u16), type, a one-byte size count with that many u32 sizes, and then the initial value
// in a form chosen by type.
ByteBuffer BuildDeclarationFile(const std::vector<DeclarationEntry>& declarations) {
    ByteBuffer out(8, 0);
    PutU16(out, static_cast<uint16_t>(declarations.size()));
    for (const DeclarationEntry& declaration : declarations) {
        out.push_back(declaration.scope);
        PutU16(out, declaration.fileNumber);
        PutU16(out, declaration.variableNumber);
        out.push_back(declaration.type);
        out.push_back(static_cast<uint8_t>(declaration.sizes.size()));
        for (uint32_t size : declaration.sizes) PutU32(out, size);
        // Type 1 writes the integer's two's-complement bits, type 2 the double's bits, type 3 a
        // u16 length and the text's byte code; any other type writes no value at all.
        if (declaration.type == 1) {
            PutU64(out, static_cast<uint64_t>(declaration.intValue));
        } else if (declaration.type == 2) {
            uint64_t bits;
            // Copies the double's bytes as they are; 1.0 gives 0x3FF0000000000000.
            std::memcpy(&bits, &declaration.floatValue, 8);
            PutU64(out, bits);
        } else if (declaration.type == 3) {
            PutU16(out, static_cast<uint16_t>(declaration.textCode.size()));
            out.insert(out.end(), declaration.textCode.begin(), declaration.textCode.end());
        }
    }
    return out;
}

// The Sorted entries point into the by-value `labels`, which lives until the function returns, so
// the pointers stay valid throughout.
ByteBuffer BuildLabelFile(std::vector<LabelEntry> labels) {
    struct Sorted {
        uint32_t crc;
        const LabelEntry* label;
    };
    std::vector<Sorted> sorted;
    for (const LabelEntry& label : labels) sorted.push_back({ComputeCrc32(label.name.data(), label.name.size()), &label});
    // stable_sort keeps labels whose CRCs are equal in the order they were given.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) { return a.crc < b.crc; });
    ByteBuffer out(8, 0);
    // After the count come a 256-entry index of u32 positions and then the records.
    PutU32(out, static_cast<uint32_t>(sorted.size()));
    // Entry b: the first label whose CRC's top byte is b or more (the count when none).
    size_t next = 0;
    // Labels whose top byte is b lie from entry b to entry b+1, or up to the count for b = 255.
    // With top bytes 00, 05, 05, FF, the index holds 0 for b = 0, 1 for b = 1 to 5 and 3 for b = 6
    // to 255.
    for (uint32_t top = 0; top < 256; ++top) {
        while (next < sorted.size() && (sorted[next].crc >> 24) < top) ++next;
        PutU32(out, static_cast<uint32_t>(next));
    }
    for (const Sorted& entry : sorted) {
        const LabelEntry& label = *entry.label;
        // One length byte, then the name with no terminator; each record repeats its CRC.
        out.push_back(static_cast<uint8_t>(label.name.size()));
        out.insert(out.end(), label.name.begin(), label.name.end());
        PutU32(out, entry.crc);
        PutU32(out, label.commandIndex);
        PutU16(out, label.fileNumber);
        out.push_back(label.blockDepth);
        out.push_back(label.loopDepth);
    }
    return out;
}

// One pass builds four sections: 4 bytes per command (number, argument count, two zeros), 12 bytes
// per argument, the pooled code bytes, and a u32 line per command. Each argument's offset is the
// pool's size before its code is appended, so offsets count from the pool's start.
ByteBuffer BuildCompiledScriptFile(const std::vector<CommandEntry>& commands) {
    ByteBuffer commandSection, argumentSection, pool, lineTable;
    for (const CommandEntry& command : commands) {
        commandSection.push_back(command.commandNumber);
        commandSection.push_back(static_cast<uint8_t>(command.arguments.size()));
        PutZeros(commandSection, 2);
        PutU32(lineTable, command.line);
        for (const ArgumentEntry& argument : command.arguments) {
            argumentSection.push_back(argument.argumentId);
            argumentSection.push_back(0);
            argumentSection.push_back(argument.expressionType);
            argumentSection.push_back(argument.assignOperator);
            // A nonnegative lengthOverride replaces the code's length in the length field while
            // the code still goes into the pool: override 7 with 3 code bytes writes 7 and
            // advances the pool by 3.
            uint32_t length = argument.lengthOverride >= 0 ? static_cast<uint32_t>(argument.lengthOverride)
                                                           : static_cast<uint32_t>(argument.code.size());
            PutU32(argumentSection, length);
            PutU32(argumentSection, static_cast<uint32_t>(pool.size()));
            pool.insert(pool.end(), argument.code.begin(), argument.code.end());
        }
    }
    // Header: 8 zero bytes, the command count, the four section sizes in the order the sections
    // follow, and 4 zero bytes, 32 bytes in all.
    ByteBuffer out(8, 0);
    PutU32(out, static_cast<uint32_t>(commands.size()));
    PutU32(out, static_cast<uint32_t>(commandSection.size()));
    PutU32(out, static_cast<uint32_t>(argumentSection.size()));
    PutU32(out, static_cast<uint32_t>(pool.size()));
    PutU32(out, static_cast<uint32_t>(lineTable.size()));
    PutZeros(out, 4);
    for (ByteBuffer* section : {&commandSection, &argumentSection, &pool, &lineTable}) {
        // Each section is XORed with the 4-byte script key, starting again at the key's first byte
        // with each section rather than at its file offset; the header stays unscrambled, and
        // sizes were taken before this since XOR leaves them unchanged.
        for (size_t i = 0; i < section->size(); ++i) (*section)[i] ^= gScriptKey[i & 3];
        out.insert(out.end(), section->begin(), section->end());
    }
    return out;
}
