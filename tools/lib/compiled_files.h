// Builders of the compiled data files of a game's "qvbin" folder. Every builder
// returns the file's bytes; the unread header bytes are written as zeros.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/command_definitions.h"

using ByteBuffer = std::vector<uint8_t>;

// "qvcfg.qbn".
struct ConfigFileFields {
    uint32_t width = 640;
    uint32_t height = 480;
    uint8_t shown = 1;
    uint8_t imageOrder[8] = {1, 2, 3, 4};
    uint8_t soundOrder[4] = {1, 2};
    int32_t gameThread = 0;
    uint8_t debug = 0;
    uint8_t sound = 1;
    uint8_t sizingFrame = 0;
    uint8_t windowKind = 0;
    std::string title = "QORVEL";  // Shift-JIS
};
ByteBuffer BuildConfigFile(const ConfigFileFields& config);

// "qve.qbn": (code, printf format in Shift-JIS) pairs.
struct ErrorTextEntry {
    uint32_t code;
    std::string text;
};
ByteBuffer BuildErrorTextFile(const std::vector<ErrorTextEntry>& texts);
// The writer's default texts, one per error code the engine raises.
std::vector<ErrorTextEntry> DefaultErrorTexts();

// "qvc.qbn": the definitions, 37 errno texts and the 256-byte key map.
ByteBuffer BuildCommandListFile(const std::vector<CommandDefinitionEntry>& commands,
                                const std::vector<std::string>& errnoTexts, const uint8_t keyMap[256]);
// Descriptions of errno values 0 to 36.
std::vector<std::string> DefaultErrnoTexts();

// "qvt.qbn".
ByteBuffer BuildVariableCountFile(uint32_t version, uint32_t highestVariable, uint32_t value);

// "qvt_list.qbn".
struct ScriptListEntry {
    int32_t fileNumber;
    std::string sourceName;  // Shift-JIS
    uint32_t value = 0;
};
ByteBuffer BuildScriptListFile(const std::vector<ScriptListEntry>& entries);

// "qvv.qbn".
struct DeclarationEntry {
    uint8_t scope = 1;  // 1 global, 2 local
    uint16_t fileNumber = 0;
    uint16_t variableNumber = 0;
    uint8_t type = 1;   // 1 int, 2 float, 3 text
    std::vector<uint32_t> sizes;
    int64_t intValue = 0;
    double floatValue = 0;
    ByteBuffer textCode;  // type 3: byte code of the initial text
};
ByteBuffer BuildDeclarationFile(const std::vector<DeclarationEntry>& declarations);

// "qvl.qbn": labels in any order; the builder sorts them by CRC-32.
struct LabelEntry {
    std::string name;  // Shift-JIS
    uint32_t commandIndex = 0;
    uint16_t fileNumber = 0;
    uint8_t blockDepth = 0;
    uint8_t loopDepth = 0;
};
ByteBuffer BuildLabelFile(std::vector<LabelEntry> labels);

// "qvt%05d.qbn", its sections scrambled with the script key.
struct ArgumentEntry {
    uint8_t argumentId = 0;
    uint8_t expressionType = 1;
    uint8_t assignOperator = 0;
    ByteBuffer code;                   // goes into the data pool
    int64_t lengthOverride = -1;       // >= 0: the length field holds this (a command index)
};
struct CommandEntry {
    uint8_t commandNumber = 0;
    uint32_t line = 0;
    std::vector<ArgumentEntry> arguments;
};
ByteBuffer BuildCompiledScriptFile(const std::vector<CommandEntry>& commands);

// Little-endian helpers shared with the tests that damage files on purpose.
void PutU16(ByteBuffer& out, uint16_t value);
void PutU32(ByteBuffer& out, uint32_t value);
void PutU64(ByteBuffer& out, uint64_t value);
void SetU32(ByteBuffer& out, size_t offset, uint32_t value);
