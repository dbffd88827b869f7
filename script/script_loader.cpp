/*
 * Loads the compiled data of the qvbin folder into the global script tables, and each compiled
 * script on its first use. LoadSystemScriptData runs the start-up loaders in an order where each
 * relies on the tables before it, then finds the SYSTEM_START label and loads its script. Every
 * file is parsed through ByteReader, whose failure is sticky, and most loaders build into a local
 * table that is moved into the global only after the whole file checks out. A script file is XORed
 * with the script key in place, its layout checked, its constant label targets resolved, its
 * expressions decoded and its local variables initialised.
 */
#include "script/script_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/error_texts.h"
#include "core/resource_files.h"
#include "core/scramble_keys.h"
#include "script/loader_links.h"

namespace {

constexpr const char kCommandListName[] = "qvbin\\qvc.qbn";
constexpr const char kVariableCountName[] = "qvbin\\qvt.qbn";
constexpr const char kScriptListName[] = "qvbin\\qvt_list.qbn";
constexpr const char kDeclarationName[] = "qvbin\\qvv.qbn";
constexpr const char kLabelName[] = "qvbin\\qvl.qbn";
constexpr const char kSystemStartLabel[] = "SYSTEM_START";
// The five header fields sit from byte 8, so the sections start at byte 32.
constexpr uint32_t kCompiledScriptHeaderSize = 32;
constexpr uint32_t kLabelHeaderSize = 1036;
// The argument slots have room for 103 positions.
constexpr uint32_t kMaxArgumentsPerCommand = 103;
constexpr size_t kTextBufferSize = 4096;
constexpr uint32_t kMaxVariableRecords = 0x10000;

constexpr uint8_t kSlotGoToLabel = 28;
constexpr uint8_t kSlotCallLabel = 29;

// Little-endian reads that never pass the end of the buffer: a short read marks the
// reader failed and yields zeros.
class ByteReader {
public:
    // A start past the end fails the reader at once: a 5-byte file read from byte 8 yields zeros
    // everywhere.
    ByteReader(const uint8_t* data, size_t size, size_t position = 0)
        : data_(data), size_(size), position_(position), ok_(position <= size) {}

    bool ok() const { return ok_; }
    size_t position() const { return position_; }
    size_t remaining() const { return ok_ ? size_ - position_ : 0; }

    bool Skip(size_t n) {
        if (!Need(n)) return false;
        position_ += n;
        return true;
    }
    uint8_t U8() { return static_cast<uint8_t>(Read(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
    int64_t I64() { return static_cast<int64_t>(Read(8)); }
    double F64() {
        uint64_t bits = Read(8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    // A NUL-terminated text inside the buffer; null (and failed) when it has no NUL.
    const char* CString() {
        if (!ok_) return nullptr;
        const void* end = std::memchr(data_ + position_, 0, size_ - position_);
        if (!end) {
            ok_ = false;
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(data_ + position_);
        position_ = static_cast<const uint8_t*>(end) - data_ + 1;
        return text;
    }
    const uint8_t* Bytes(size_t n) {
        if (!Need(n)) return nullptr;
        const uint8_t* bytes = data_ + position_;
        position_ += n;
        return bytes;
    }

private:
    // Compares n with the bytes left instead of adding it to the position, so no size can wrap; a
    // failure is sticky, and every later read then yields zero or null.
    bool Need(size_t n) {
        if (ok_ && n <= size_ - position_) return true;
        ok_ = false;
        return false;
    }
    uint64_t Read(size_t n) {
        if (!Need(n)) return 0;
        uint64_t value = 0;
        for (size_t i = 0; i < n; ++i) value |= static_cast<uint64_t>(data_[position_ + i]) << (8 * i);
        position_ += n;
        return value;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_;
    bool ok_;
};

// Reads one data file whole; false when it is missing (reported by the resource
// loader) or empty.
bool ReadDataFile(const char* name, std::vector<uint8_t>* buffer) {
    ResourceLocator locator;
    if (LoadResourceFile(&locator, name, 1, 1) != 0) return false;
    *buffer = std::move(locator.buffer);
    return true;
}

void ReportDamaged(const char* name) { ReportError(kErrorDamagedDataFile, kFatal, name); }

void UnscrambleSection(uint8_t* bytes, size_t size) {
    // XORs each byte with the script key, cycling through its first four bytes by the byte's
    // offset within the section.
    for (size_t i = 0; i < size; ++i) bytes[i] ^= gScriptKey[i & 3];
}

// The flow commands keep command indexes, not byte-code lengths, in these records
// (counted from 0): block open 30 records 1 and 2, branch 11 record 1, counted loop
// 41 record 1.
bool RecordHoldsCommandIndex(uint8_t command, uint32_t position) {
    switch (command) {
        case 30: return position == 1 || position == 2;
        case 11: return position == 1;
        case 41: return position == 1;
        default: return false;
    }
}

// Evaluates a record's byte code as a constant text and looks it up as a label.
// Returns the label number, or -1 when the text is computed at run time or is no label.
int32_t ResolveConstantLabel(const ScriptFile& file, const ArgumentRecord& record, char* scratch) {
    gExprNotConstant = 0;
    scratch[0] = 0;
    uint32_t length = EvalExprString(scratch, file.dataPool + record.codeOffset, record.codeLength);
    if (gExprNotConstant) return -1;
    return FindLabel(scratch, length);
}

// Rewrites constant label targets in place: a go-to's first record gets label + kResolvedLabelFlag
// in its length field (label 5 becomes 0x10000005), and each call record with argument id 0 gets
// the label number in its 16-bit field. It needs the arrays from BuildScriptFile and runs before
// DecodeScriptExpressions, which skips a length past the pool.
void ApplyLabelFixUps(ScriptFile& file) {
    std::vector<char> scratch(kTextBufferSize + 1, 0);
    for (uint32_t i = 0; i < file.commandCount; ++i) {
        // The file keeps no command numbers, so they are reread from the command section after the
        // header.
        const auto* command = reinterpret_cast<const CommandRecord*>(file.fileBuffer.data() + kCompiledScriptHeaderSize) + i;
        ArgumentRecord* records = file.firstRecords[i];
        if (command->commandNumber == kSlotGoToLabel && command->argumentCount > 0) {
            int32_t label = ResolveConstantLabel(file, records[0], scratch.data());
            if (label >= 0) records[0].codeLength = static_cast<uint32_t>(label) + kResolvedLabelFlag;
        } else if (command->commandNumber == kSlotCallLabel) {
            for (uint32_t k = 0; k < command->argumentCount; ++k) {
                if (records[k].argumentId != 0) continue;
                // Cleared first, so a target that is not constant or names no label reads 0, the
                // run-time lookup marker.
                SetArgumentLabelField(records[k], 0);
                int32_t label = ResolveConstantLabel(file, records[k], scratch.data());
                // Label 0 and numbers beyond the 16-bit field stay 0: looked up at run time.
                if (label > 0 && label <= 0xFFFF) SetArgumentLabelField(records[k], static_cast<uint16_t>(label));
            }
        }
    }
}

// Checks the compiled script in `file.fileBuffer` and builds its arrays. False when
// any count, size or offset does not fit the file (nothing reported yet).
bool BuildScriptFile(ScriptFile& file) {
    std::vector<uint8_t>& buffer = file.fileBuffer;
    // Reading from byte 8 covers the five fields; a buffer under 28 bytes fails them and one under
    // 32 bytes is refused next.
    ByteReader header(buffer.data(), buffer.size(), 8);
    uint32_t count = header.U32();
    uint32_t commandSize = header.U32();
    uint32_t argumentSize = header.U32();
    uint32_t poolSize = header.U32();
    uint32_t lineSize = header.U32();
    if (!header.ok() || buffer.size() < kCompiledScriptHeaderSize) return false;
    // Summed in 64 bits so large sizes cannot wrap. With count 3, commandSize and lineSize must
    // both be 12, and the argument section starts at byte 44.
    uint64_t total = uint64_t{kCompiledScriptHeaderSize} + commandSize + argumentSize + poolSize + lineSize;
    if (total > buffer.size() || uint64_t{commandSize} != 4ull * count || uint64_t{lineSize} != 4ull * count ||
        argumentSize % sizeof(ArgumentRecord) != 0)
        return false;

    uint8_t* commands = buffer.data() + kCompiledScriptHeaderSize;
    uint8_t* arguments = commands + commandSize;
    uint8_t* pool = arguments + argumentSize;
    uint8_t* lines = pool + poolSize;
    // Done before any record is checked, since the counts and offsets only mean something
    // afterwards.
    UnscrambleSection(commands, commandSize);
    UnscrambleSection(arguments, argumentSize);
    UnscrambleSection(pool, poolSize);
    UnscrambleSection(lines, lineSize);

    file.preHandlerStorage.assign(count, RunPauseGate);
    file.handlerStorage.resize(count);
    file.argumentCountStorage.resize(count);
    file.firstRecordStorage.resize(count);
    auto* records = reinterpret_cast<ArgumentRecord*>(arguments);
    const uint32_t recordCount = argumentSize / sizeof(ArgumentRecord);
    uint32_t next = 0;
    // Records are handed out in order: argument counts 2, 0 and 3 give first records 0, 2 and 2,
    // and the file must then hold exactly 5 records.
    for (uint32_t i = 0; i < count; ++i) {
        const auto* command = reinterpret_cast<const CommandRecord*>(commands) + i;
        if (command->commandNumber >= kCommandSlotCount || command->argumentCount > kMaxArgumentsPerCommand ||
            command->argumentCount > recordCount - next)
            return false;
        for (uint32_t k = 0; k < command->argumentCount; ++k) {
            const ArgumentRecord& record = records[next + k];
            if (record.argumentId >= kMaxArgumentCount) return false;
            if (RecordHoldsCommandIndex(command->commandNumber, k)) continue;
            if (record.codeOffset > poolSize || record.codeLength > poolSize - record.codeOffset) return false;
        }
        file.handlerStorage[i] = gCommandHandlerTable[command->commandNumber];
        file.argumentCountStorage[i] = command->argumentCount;
        file.firstRecordStorage[i] = records + next;
        next += command->argumentCount;
    }
    if (next != recordCount) return false;

    // Set only after every check passed, so a failed build leaves commandCount 0 and null
    // pointers.
    file.commandCount = count;
    file.handlerArrays[0] = file.preHandlerStorage.data();
    file.handlerArrays[1] = file.handlerStorage.data();
    file.argumentCounts = file.argumentCountStorage.data();
    file.firstRecords = file.firstRecordStorage.data();
    file.dataPool = pool;
    file.dataPoolSize = poolSize;
    file.lineTable = lines;
    return true;
}

}  // namespace

// Parses a definition count at byte 8, then per definition a name, an argument count and per
// argument a name, mode and range type, then the errno texts and the 256-byte key map. Returns 0
// or -1; the globals change only once the whole file parsed.
int LoadCommandList() {
    CommandListTables tables;
    if (!ReadDataFile(kCommandListName, &tables.fileBuffer)) return -1;
    ByteReader reader(tables.fileBuffer.data(), tables.fileBuffer.size(), 8);
    uint32_t count = reader.U32();
    reader.Skip(4);
    // Each definition takes at least two bytes: guard the reservation against a lying count.
    if (!reader.ok() || count > reader.remaining() / 2) {
        ReportDamaged(kCommandListName);
        return -1;
    }
    tables.definedCount = count;
    // Slots past the file's count keep an empty name, so every handler slot has a definition.
    tables.commands.resize(std::max<uint32_t>(count, kCommandSlotCount));
    for (uint32_t i = 0; i < count && reader.ok(); ++i) {
        CommandDefinition& command = tables.commands[i];
        const char* name = reader.CString();
        uint8_t argumentCount = reader.U8();
        if (!reader.ok() || argumentCount > kMaxArgumentCount) {
            ReportDamaged(kCommandListName);
            return -1;
        }
        command.name = name;
        command.argumentNames.reserve(argumentCount);
        // A short read ends this loop with the reader failed; the reads after the definitions then
        // fail as well and the file is reported below.
        for (uint32_t k = 0; k < argumentCount && reader.ok(); ++k) {
            const char* argumentName = reader.CString();
            command.argumentNames.push_back(argumentName ? argumentName : "");
            command.argumentModes.push_back(reader.U8());
            command.argumentRangeTypes.push_back(reader.U8());
        }
    }
    const char* errnoTexts[kErrnoTextCount];
    for (const char*& text : errnoTexts) text = reader.CString();
    const uint8_t* keyMap = reader.Bytes(256);
    if (!reader.ok()) {
        ReportDamaged(kCommandListName);
        return -1;
    }
    // Every command gets the full set of argument ids: ids the list does not define
    // are not evaluated and not checked.
    for (CommandDefinition& command : tables.commands) {
        command.argumentNames.resize(kMaxArgumentCount, "");
        command.argumentModes.resize(kMaxArgumentCount, kArgumentModeNone);
        command.argumentRangeTypes.resize(kMaxArgumentCount, 0);
    }
    gCommandListTables = std::move(tables);  // the names keep pointing into the moved buffer
    std::memcpy(gErrnoTexts, errnoTexts, sizeof errnoTexts);
    std::memcpy(gScriptKeyMap, keyMap, 256);
    FillCommandHandlerTable();
    return 0;
}

// Reads from byte 4 the data version, the highest variable number and the value for
// gVariableFileValue; returns 0 or -1.
int AllocVariableTable() {
    std::vector<uint8_t> buffer;
    if (!ReadDataFile(kVariableCountName, &buffer)) return -1;
    ByteReader reader(buffer.data(), buffer.size(), 4);
    uint32_t version = reader.U32();
    uint32_t highest = reader.U32();
    uint32_t value = reader.U32();
    // UINT32_MAX would wrap the count to 0. A short file is reported as damaged before the version
    // is compared.
    if (!reader.ok() || highest == UINT32_MAX) {
        ReportDamaged(kVariableCountName);
        return -1;
    }
    if (version != kCompiledDataVersion) {
        ReportErrorNoArgs(kErrorVersionMismatch, kFatal);
        return -1;
    }
    // Scripts name variables with 16-bit numbers, so records past 65535 could never be
    // reached: a larger count in the file only costs memory and is not honoured.
    uint32_t count = std::min<uint32_t>(highest + 1, kMaxVariableRecords);
    if (CreateVariableTable(count) != 0) return -1;
    gVariableCount = count;
    gVariableFileValue = value;
    return 0;
}

// Reads a count at byte 8, then per record a signed file number, a name length, the name, 16
// skipped bytes and a value. Returns 0, or 1 after any failure.
int LoadScriptFileList() {
    std::vector<uint8_t> buffer;
    if (!ReadDataFile(kScriptListName, &buffer)) return 1;
    ByteReader reader(buffer.data(), buffer.size(), 8);
    uint32_t count = reader.U32();
    // A record takes at least 28 bytes.
    if (!reader.ok() || count > reader.remaining() / 28) {
        ReportDamaged(kScriptListName);
        return 1;
    }
    ScriptSourceList list;
    list.fileCount = count;
    list.names.resize(count);
    list.named.resize(count);
    list.perFileValues.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        int32_t number = static_cast<int32_t>(reader.U32());
        uint32_t length = reader.U32();
        const uint8_t* name = reader.Bytes(length);
        reader.Skip(16);
        uint32_t value = reader.U32();
        if (!reader.ok()) {
            ReportDamaged(kScriptListName);
            return 1;
        }
        // Names are stored by file number and values by record position; a number listed twice
        // keeps its last name, and an unlisted one keeps an empty name with named 0.
        if (number < 0 || static_cast<uint32_t>(number) >= count) {
            ReportError(kErrorScriptListFileNumber, kFatal, number);
            return 1;
        }
        list.names[number].assign(reinterpret_cast<const char*>(name), length);
        list.named[number] = 1;
        list.perFileValues[k] = value;
    }
    gScriptSourceList = std::move(list);
    // Dropping the old entries frees any loaded scripts; each listed file gets an empty slot that
    // loads on demand.
    gScriptFileTable.clear();
    gScriptFileTable.resize(count);
    return 0;
}

// Reads a 16-bit count at byte 8, then per record scope, file number, variable number, type,
// dimension count, the sizes and a value shaped by the type: an 8-byte integer, an 8-byte double,
// or a 16-bit length and that much byte code. Returns 0 or 1.
int LoadVariableDeclarations() {
    VariableDeclarations declarations;
    if (!ReadDataFile(kDeclarationName, &declarations.fileBuffer)) return 1;
    const std::vector<uint8_t>& buffer = declarations.fileBuffer;
    ByteReader reader(buffer.data(), buffer.size(), 8);
    uint16_t count = reader.U16();
    declarations.records.reserve(count);
    for (uint32_t k = 0; k < count && reader.ok(); ++k) {
        VariableDeclaration record{};
        record.scope = reader.U8();
        record.fileNumber = reader.U16();
        record.variableNumber = reader.U16();
        record.type = reader.U8();
        record.dimensionCount = reader.U8();
        // Checked before the sizes are read, so the sizes array cannot overflow.
        if (record.dimensionCount > kMaxDimensionCount) {
            ReportDamaged(kDeclarationName);
            return 1;
        }
        for (uint32_t d = 0; d < record.dimensionCount; ++d) record.sizes[d] = reader.U32();
        switch (record.type) {
            case 1: record.intValue = reader.I64(); break;
            case 2: record.floatValue = reader.F64(); break;
            case 3:
                record.textCodeLength = reader.U16();
                record.textCode = reader.Bytes(record.textCodeLength);
                break;
            default: break;
        }
        declarations.records.push_back(record);
    }
    if (!reader.ok()) {
        ReportDamaged(kDeclarationName);
        return 1;
    }
    gVariableDeclarations = std::move(declarations);  // textCode keeps pointing into the moved buffer
    return 0;
}

// Applies each global (scope 1) record when fileNumber is negative, otherwise each scope 2 record
// of that file: first the shape, then the initial value, a text value being evaluated from its
// byte code into scratch. Returns -1 at the first failure, leaving later records unapplied.
int InitDeclaredVariables(int32_t fileNumber) {
    std::vector<char> scratch;
    try {
        scratch.resize(kTextBufferSize + 1);
    } catch (const std::bad_alloc&) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    for (const VariableDeclaration& record : gVariableDeclarations.records) {
        // Checked for every record, selected or not.
        if (record.variableNumber >= gVariableCount) {
            ReportError(kErrorDeclarationVariable, kFatal, record.variableNumber);
            return -1;
        }
        bool selected = fileNumber < 0 ? record.scope == 1
                                       : record.scope == 2 && record.fileNumber == static_cast<uint32_t>(fileNumber);
        if (!selected) continue;
        SetVariableShape(record.variableNumber, record.type, record.dimensionCount, record.sizes);
        int result = 0;
        switch (record.type) {
            case 1: result = AllocIntVariable(record.variableNumber, record.intValue); break;
            case 2: result = AllocFloatVariable(record.variableNumber, record.floatValue); break;
            case 3: {
                scratch[0] = 0;
                uint32_t length = EvalExprString(scratch.data(), record.textCode, record.textCodeLength);
                result = AllocStringVariable(record.variableNumber, scratch.data(), length);
                break;
            }
            default: break;
        }
        if (result != 0) return -1;
    }
    return 0;
}

// Reads a count at byte 8, 256 first indexes, then per label a length byte, the name, its CRC-32,
// command index, file number and two depth bytes. Needs LoadScriptFileList first, since file
// numbers are checked against its count.
int LoadLabelTable() {
    std::vector<uint8_t> buffer;
    // A missing label file is reported like the other data files: the start-up
    // cannot go on without it and must not end without a word.
    if (!ReadDataFile(kLabelName, &buffer)) return 1;
    ByteReader reader(buffer.data(), buffer.size(), 8);
    uint32_t count = reader.U32();
    LabelTable table;
    for (uint32_t& first : table.firstIndex) first = reader.U32();
    // A record takes at least 13 bytes.
    if (!reader.ok() || count > reader.remaining() / 13) {
        ReportDamaged(kLabelName);
        return 1;
    }
    table.count = count;
    table.labels.resize(count);
    for (LabelRecord& label : table.labels) {
        uint8_t length = reader.U8();
        const uint8_t* name = reader.Bytes(length);
        label.crc = reader.U32();
        label.commandIndex = reader.U32();
        label.fileNumber = reader.U16();
        label.blockDepth = reader.U8();
        label.loopDepth = reader.U8();
        if (!reader.ok() || label.fileNumber >= gScriptSourceList.fileCount) {
            ReportDamaged(kLabelName);
            return 1;
        }
        label.name.assign(reinterpret_cast<const char*>(name), length);
    }
    // Forced to 0 so a CRC with top byte 0 scans from the first label.
    table.firstIndex[0] = 0;
    gLabelTable = std::move(table);
    return 0;
}

// Starts at the first index for the CRC's top byte (0x7F for a CRC of 0x7F123456) and scans
// forward to the table's end, returning the first label whose CRC and name match, or -1.
int32_t FindLabel(const char* name, uint32_t length) {
    uint32_t crc = ComputeCrc32(name, length);
    // Names compare as NUL-terminated texts.
    std::string_view wanted(name, strnlen(name, length));
    for (uint32_t i = gLabelTable.firstIndex[crc >> 24]; i < gLabelTable.count; ++i) {
        const LabelRecord& label = gLabelTable.labels[i];
        if (label.crc == crc && std::string_view(label.name.c_str()) == wanted) return static_cast<int32_t>(i);
    }
    return -1;
}

// Returns 1 when the file is usable, else 0. The entry exists before the read, so a failed load is
// remembered and later calls return 0 without reading or reporting again.
int LoadScriptFile(uint16_t fileNumber) {
    if (fileNumber >= gScriptFileTable.size()) {
        ReportError(kErrorScriptFileNumber, kFatal, fileNumber);
        return 0;
    }
    std::unique_ptr<ScriptFile>& entry = gScriptFileTable[fileNumber];
    if (entry) return entry->loadFailed ? 0 : 1;
    entry = std::make_unique<ScriptFile>();
    ScriptFile& file = *entry;

    char name[32];
    // For example, file 7 reads qvbin\qvt00007.qbn.
    std::snprintf(name, sizeof name, "qvbin\\qvt%05d.qbn", fileNumber);
    // A script that cannot be read is refused with a report rather than left empty.
    if (!ReadDataFile(name, &file.fileBuffer)) {
        file.loadFailed = 1;
        return 0;
    }
    if (!BuildScriptFile(file)) {
        // Replacing the object drops its buffer and partial arrays and leaves it with no commands.
        ScriptFile failed;
        failed.loadFailed = 1;
        file = std::move(failed);
        ReportDamaged(name);
        return 0;
    }
    // The fix-ups evaluate with the constant opcode table; the normal one is restored before
    // decoding and before the file's local variables are set.
    FillExprOpcodeTable(kExprTableConstant);
    ApplyLabelFixUps(file);
    FillExprOpcodeTable(kExprTableNormal);
    DecodeScriptExpressions(file);
    InitDeclaredVariables(fileNumber);
    return 1;
}

// Never loads: null for a number outside the table, a file not loaded yet or a failed load.
ScriptFile* GetLoadedScriptFile(uint16_t fileNumber) {
    if (fileNumber >= gScriptFileTable.size() || !gScriptFileTable[fileNumber]) return nullptr;
    ScriptFile* file = gScriptFileTable[fileNumber].get();
    return file->loadFailed ? nullptr : file;
}

// Sets the normal opcode table first, since the global text values are evaluated during the loads;
// the steps stop at the first nonzero result. On success *start holds the SYSTEM_START label's
// file, command index, depths and loaded script.
int LoadSystemScriptData(SystemScriptStart* start) {
    FillExprOpcodeTable(kExprTableNormal);
    // The variable table must exist before the declarations are checked against gVariableCount,
    // and the script list before the label table.
    if (LoadErrorTexts() != 0 || LoadCommandList() != 0 || AllocVariableTable() != 0 ||
        LoadScriptFileList() != 0 || LoadVariableDeclarations() != 0 || InitDeclaredVariables(-1) != 0 ||
        LoadLabelTable() != 0)
        return 1;
    int32_t labelNumber = FindLabel(kSystemStartLabel, sizeof kSystemStartLabel - 1);
    if (labelNumber < 0) {
        ReportError(kErrorNoSuchLabel, kFatal, kSystemStartLabel);
        return 1;
    }
    const LabelRecord& label = gLabelTable.labels[labelNumber];
    if (LoadScriptFile(label.fileNumber) != 1) return 1;
    ScriptFile* file = GetLoadedScriptFile(label.fileNumber);
    // The command index can only be checked once the label's script is loaded.
    if (label.commandIndex >= file->commandCount) {
        ReportDamaged(kLabelName);
        return 1;
    }
    start->fileNumber = label.fileNumber;
    start->commandIndex = label.commandIndex;
    start->blockDepth = label.blockDepth;
    start->loopDepth = label.loopDepth;
    start->file = file;
    return 0;
}

// Destroying gScriptFileTable frees every loaded script, so pointers into their arrays no longer
// stay valid.
void ResetScriptData() {
    gCommandListTables = CommandListTables{};
    std::memset(gErrnoTexts, 0, sizeof gErrnoTexts);
    std::memset(gScriptKeyMap, 0, sizeof gScriptKeyMap);
    gScriptSourceList = ScriptSourceList{};
    gScriptFileTable.clear();
    gVariableDeclarations = VariableDeclarations{};
    gVariableCount = 0;
    gVariableFileValue = 0;
    gLabelTable = LabelTable{};
}
