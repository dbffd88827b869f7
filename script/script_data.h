// The compiled script data in memory: the command list, the script list, the
// variable declarations, the labels and the compiled scripts, as the loader
// (script/script_loader.h) builds them from the files of the "qvbin" folder.
//
// Every table is built once at start-up (compiled scripts on first use) and lives
// until the process ends. The loader checks every count, offset and length against
// the file that holds it, so the readers below can index these tables without
// further checks:
//   - gCommandListTables.commands has at least kCommandSlotCount entries, and each
//     has kMaxArgumentCount argument entries: ids the list does not define read as
//     "not evaluated" (kArgumentModeNone), range type 0 and an empty name;
//   - every argument record of a loaded script has an id below kMaxArgumentCount,
//     every command at most 103 records, and every record's byte code lies inside
//     the data pool, except where the flow commands keep command indexes in the
//     length field (open block 30 records 2 and 3, branch 11 record 2, counted
//     loop 41 record 2);
//   - every command number of a loaded script is below kCommandSlotCount.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/command_table.h"
#include "script/decoded_expression.h"

static_assert(std::endian::native == std::endian::little,
              "the compiled records are read in place and are little-endian");

inline constexpr int kErrnoTextCount = 37;
// Argument ids index a 100-entry position table.
inline constexpr int kMaxArgumentCount = 100;
inline constexpr int kMaxDimensionCount = 8;
inline constexpr uint32_t kCompiledDataVersion = 474;
// A go-to record whose length field carries a resolved label: label number + this.
inline constexpr uint32_t kResolvedLabelFlag = 0x10000000;

// ArgumentMode values (per command and argument id, from the command list).
inline constexpr uint8_t kArgumentModeInt = 0;
inline constexpr uint8_t kArgumentModeText = 1;
inline constexpr uint8_t kArgumentModeCode = 2;
inline constexpr uint8_t kArgumentModeNone = 3;  // and every value above

// One command of a compiled script (4 bytes, in command-index order).
struct CommandRecord {
    uint8_t commandNumber;  // the CommandHandlerTable slot
    uint8_t argumentCount;
    uint8_t unused[2];
};
static_assert(sizeof(CommandRecord) == 4);

// One argument of a compiled command (12 bytes); the records of one command are
// consecutive. Read in place from the compiled script's buffer.
struct ArgumentRecord {
    uint8_t argumentId;      // index of the argument definition in the command list
    uint8_t unused;
    uint8_t expressionType;  // 1 int, 2 float, 3 text (int arithmetic), 4 text (float arithmetic)
    uint8_t assignOperator;  // AssignOperator
    uint32_t codeLength;     // byte-code length; the flow commands keep command indexes here
    uint32_t codeOffset;     // offset of the byte code in the data pool
};
static_assert(sizeof(ArgumentRecord) == 12 && alignof(ArgumentRecord) == 4);

// The call command keeps the label number of a constant target in the 16-bit field
// made of the expression type and operator bytes (0: look the name up at run time).
inline uint16_t GetArgumentLabelField(const ArgumentRecord& record) {
    return static_cast<uint16_t>(record.expressionType | record.assignOperator << 8);
}
inline void SetArgumentLabelField(ArgumentRecord& record, uint16_t value) {
    record.expressionType = static_cast<uint8_t>(value);
    record.assignOperator = static_cast<uint8_t>(value >> 8);
}

// One loaded compiled script. The ScriptFileTable owns it; it never moves, so a
// task may keep pointers to its arrays.
struct ScriptFile {
    uint32_t commandCount = 0;
    // [0]: the pre-handler (pause gate) of every command; [1]: each command's handler.
    CommandHandler* handlerArrays[2] = {nullptr, nullptr};
    uint8_t* argumentCounts = nullptr;         // per command
    ArgumentRecord** firstRecords = nullptr;   // per command, its first argument record
    uint8_t* dataPool = nullptr;
    uint8_t* lineTable = nullptr;              // u32 source line per command, unaligned
    uint32_t dataPoolSize = 0;
    // Set when the compiled file was missing or damaged (already reported): the file
    // has no commands and must not be entered.
    uint8_t loadFailed = 0;

    // Storage behind the pointers above.
    std::vector<uint8_t> fileBuffer;
    std::vector<CommandHandler> preHandlerStorage;
    std::vector<CommandHandler> handlerStorage;
    std::vector<uint8_t> argumentCountStorage;
    std::vector<ArgumentRecord*> firstRecordStorage;

    // The argument expressions decoded at load time: one entry per argument
    // record, in record order from decodedRecords (script/decoded_expression.h).
    const ArgumentRecord* decodedRecords = nullptr;
    std::vector<DecodedExpression> decodedExpressions;
    std::vector<DecodedOp> decodedOps;
    // Per command: the decoded form of an assignment command.
    std::vector<DecodedAssignment> decodedAssignments;
};

// The source line of command `index` (0 when the index is outside the file).
inline uint32_t GetScriptLine(const ScriptFile& file, uint32_t index) {
    if (index >= file.commandCount || !file.lineTable) return 0;
    uint32_t line;
    std::memcpy(&line, file.lineTable + 4 * static_cast<size_t>(index), 4);
    return line;
}

// What the command list defines for one command.
struct CommandDefinition {
    const char* name = "";                  // points into the command list's buffer
    std::vector<const char*> argumentNames;  // by argument id
    std::vector<uint8_t> argumentModes;      // ArgumentMode by argument id
    std::vector<uint8_t> argumentRangeTypes; // ArgumentRangeType by argument id
};

struct CommandListTables {
    std::vector<uint8_t> fileBuffer;          // the whole command list, kept
    uint32_t definedCount = 0;                // definitions in the file
    std::vector<CommandDefinition> commands;  // kCommandSlotCount entries at least
};

// The command number of a command is its position in the command list.
extern CommandListTables gCommandListTables;
// Descriptions of the runtime library's errno values 0 to 36 (in the command list).
extern const char* gErrnoTexts[kErrnoTextCount];
// Script key slot -> key number, used by the system variables and the assignment.
extern uint8_t gScriptKeyMap[256];

// Helpers that never index outside the tables.
const char* GetCommandName(uint32_t command);
const char* GetArgumentName(uint32_t command, uint32_t argumentId);
uint8_t GetArgumentMode(uint32_t command, uint32_t argumentId);        // kArgumentModeNone outside
uint8_t GetArgumentRangeType(uint32_t command, uint32_t argumentId);   // 0 (no check) outside

// The script files: their source names and per-file values.
struct ScriptSourceList {
    uint32_t fileCount = 0;
    std::vector<std::string> names;         // by file number
    std::vector<uint8_t> named;             // by file number: 1 when a record gave the name
    std::vector<uint32_t> perFileValues;    // in record order
};
extern ScriptSourceList gScriptSourceList;

// One loaded script per file number; null until the file is first needed.
extern std::vector<std::unique_ptr<ScriptFile>> gScriptFileTable;

// One record of the declaration file, checked and decoded.
struct VariableDeclaration {
    uint8_t scope;            // 1 global, 2 local to fileNumber, other: never applied
    uint16_t fileNumber;
    uint16_t variableNumber;
    uint8_t type;             // 1 int64, 2 double, 3 text, other: declares nothing
    uint8_t dimensionCount;   // 0..kMaxDimensionCount
    uint32_t sizes[kMaxDimensionCount];
    int64_t intValue;
    double floatValue;
    const uint8_t* textCode;  // type 3: byte code of the initial text, inside the kept buffer
    uint16_t textCodeLength;
};

struct VariableDeclarations {
    std::vector<uint8_t> fileBuffer;  // kept: the text byte code points into it
    std::vector<VariableDeclaration> records;
};
extern VariableDeclarations gVariableDeclarations;

// The number of variable records (highest variable number + 1) and the value of the
// variable count file that the scripts read as integer system variable 102.
extern uint32_t gVariableCount;
extern uint32_t gVariableFileValue;

struct LabelRecord {
    std::string name;
    uint32_t crc = 0;           // CRC-32 of the name
    uint32_t commandIndex = 0;
    uint16_t fileNumber = 0;
    uint8_t blockDepth = 0;
    uint8_t loopDepth = 0;
};

struct LabelTable {
    uint32_t count = 0;
    std::vector<LabelRecord> labels;  // ascending CRC-32
    uint32_t firstIndex[256] = {};    // LabelFirstIndex by the CRC's top byte; entry 0 is 0
};
extern LabelTable gLabelTable;
