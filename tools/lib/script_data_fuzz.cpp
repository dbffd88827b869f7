/*
 * Runs one fuzz input against either the engine's compiled-data loader or its expression
 * evaluator, chosen by the first byte modulo 3. For folder inputs, the files are installed in
 * memory and the start-up load runs. Every label is then looked up, and each loaded script's
 * argument records are evaluated under one shared command budget. For byte code, a fixed variable
 * table is built and the bytes go through every evaluator entry. Seed folders come from compiling
 * a built-in game text. Conditions that must hold on any input end in a trap, and engine-wide
 * state is reset before and after each run.
 */
#include "engine/command_handlers.h"
#include "tools/lib/script_data_fuzz.h"

#include <algorithm>
#include <cstring>

#include "core/compiler_link.h"
#include "core/engine_state.h"
#include "core/scramble_keys.h"
#include "script/command_arguments.h"
#include "script/expression_evaluator.h"
#include "script/script_loader.h"
#include "script/variables.h"
#include "tools/lib/expression_compiler.h"
#include "tools/lib/in_memory_scripts.h"
#include "tools/lib/script_text_compiler.h"

namespace {

// A game that reaches every kind of record the loader reads: global and local
// declarations of the three types with and without dimensions, a text initial
// value computed from another variable, labels in three files, constant and
// computed label names, calls with parameters, blocks, loops and text operators.
constexpr const char kSeedGame[] = R"(variables highest=1100 value=9
file 0 "main.txt" value=3
global int $1000 count = 0
int $1001[3, 4] = -1
global float $1002[5] = 1.5
global str $1003 name = "ab" + str($1000)
global str $1004[2, 2] = "x\\y\n"
local int $1005 = 7
:SYSTEM_START
  $1000 = 3
  $1001[1, 2] += $1000 * 2 - 1
  $1002[4] = $1002[0] / 3
  $1003 += "cd" + str($1001[2, 3])
  if $1000 > 10 && $1003 == "abcd"
    $1000 = 1
  elif $1000 == 3 || $1000 <= -2
    $1000 = num("0x1F") % 7
  else
    $1000 = -($1000 ^ 5) & 0xFF | 2
  end
  loop 3
    $1000 += 1
  end
  CallLabel label="SUB" int1=5 11=2.5 21="t"
  CheckLabelExists label="NEXT" out=$1000 ask=1
  JumpToLabel label="NEXT"
:NEXT
  Wait frames=1 ms=2
  CallLabel label=$1003
  JumpToLabel label="IN" + "TWO"
file 1 "sub.txt"
local float $1006 = 2.5
:SUB
  $1006 *= 2.0
  ReturnFromCall 0=$1000 + 1 20="back"
file 2 "two.txt"
:INTWO
  EndProgram restart=0
)";

// Only produced files whose names appear in kFuzzFolderFiles are kept, at the same index. A
// compile failure or a file the game lacks leaves an empty entry, so the result always has
// kFuzzFolderFileCount entries.
std::vector<std::vector<uint8_t>> BuildSeedFolder() {
    ScriptProject project;
    std::string error;
    std::vector<std::vector<uint8_t>> files(kFuzzFolderFileCount);
    if (!CompileScriptText(kSeedGame, &project, &error)) return files;
    for (auto& [name, bytes] : BuildProjectFiles(project))
        for (size_t k = 0; k < kFuzzFolderFileCount; ++k)
            if (name == kFuzzFolderFiles[k]) files[k] = std::move(bytes);
    return files;
}

// Hands the files to the loader the way the compiler link does: in memory, found
// before anything on disk.
void InstallFiles(const std::vector<std::vector<uint8_t>>& files, const std::vector<uint8_t>& present) {
    // Only entries marked present are installed, so an empty but present file still reaches the
    // loader while a missing one does not.
    std::vector<NamedFile> named;
    for (size_t k = 0; k < files.size(); ++k)
        if (present[k]) named.push_back({kFuzzFolderFiles[k], files[k]});
    InstallFilesInMemory(named);
}

// Every command of a loaded script has its arguments evaluated as the handler
// would, by the command list's modes; labels are looked up by their own names and
// by texts taken from the data pool.
void RunLoadedScript(const ScriptFile& file, ScriptDataFuzzResult* result, uint32_t* budget) {
    const auto* commands = reinterpret_cast<const CommandRecord*>(file.fileBuffer.data() + 32);
    // The budget is shared by all files of one run and drops once per command, so an input
    // evaluates at most 20000 commands in total.
    for (uint32_t i = 0; i < file.commandCount && *budget > 0; ++i, --*budget) {
        const uint8_t number = commands[i].commandNumber;
        if (number >= gCommandListTables.commands.size()) __builtin_trap();  // the loader must refuse it
        const ArgumentRecordsView view = {file.firstRecords[i], file.argumentCounts[i], file.dataPool,
                                          file.dataPoolSize};
        // Only command 29 passes true as the last argument. The record count is added to
        // argumentsRun only when evaluation returns 0.
        if (EvaluateArgumentRecords(gCommandListTables.commands[number], view, number == 29) == 0)
            result->argumentsRun += view.count;
        // Cleared after every command so a quit request raised by one evaluation does not stop the
        // next.
        gQuitRequested = 0;
    }
    // Up to 64 bytes from the start of the data pool are looked up as a label name, so FindLabel
    // also meets text that is not a label.
    const uint32_t probe = std::min<uint32_t>(file.dataPoolSize, 64);
    FindLabel(reinterpret_cast<const char*>(file.dataPool), probe);
}

void RunFolder(const std::vector<std::vector<uint8_t>>& files, const std::vector<uint8_t>& present,
               ScriptDataFuzzResult* result) {
    InstallFiles(files, present);
    SystemScriptStart start;
    // A start that returns 0 must name a loaded file and a command index inside it; otherwise the
    // run traps.
    result->started = LoadSystemScriptData(&start) == 0;
    gQuitRequested = 0;
    if (result->started && (!start.file || start.commandIndex >= start.file->commandCount)) __builtin_trap();
    for (const LabelRecord& label : gLabelTable.labels) {
        // A damaged first-index table may hide a label (the lookup then reports it
        // missing); what it finds must be a label.
        const int32_t found = FindLabel(label.name.data(), static_cast<uint32_t>(label.name.size()));
        if (found >= 0 && uint32_t(found) >= gLabelTable.count) __builtin_trap();
    }
    uint32_t budget = 20000;
    // At most 16 script files are loaded, however many the script list names.
    const size_t fileCount = std::min<size_t>(gScriptFileTable.size(), 16);
    for (size_t n = 0; n < fileCount; ++n) {
        LoadScriptFile(static_cast<uint16_t>(n));
        gQuitRequested = 0;
        const ScriptFile* file = GetLoadedScriptFile(static_cast<uint16_t>(n));
        if (!file) continue;
        ++result->scriptsLoaded;
        RunLoadedScript(*file, result, &budget);
    }
}

// Variables 1000 to 1006 are built, with one scalar and arrays of each type, and each is filled
// with one value. For example, 1001 is a 3 x 4 int array of -1. The types match those
// CompileFuzzExpression declares, so compiled seeds name variables that exist here.
void PrepareByteCodeVariables() {
    CreateVariableTable(1008);
    const uint32_t sizes34[] = {3, 4};
    const uint32_t sizes5[] = {5};
    const uint32_t sizes22[] = {2, 2};
    const uint32_t sizes234[] = {2, 3, 4};
    SetVariableShape(1000, kVariableInt, 0, nullptr);
    AllocIntVariable(1000, 7);
    SetVariableShape(1001, kVariableInt, 2, sizes34);
    AllocIntVariable(1001, -1);
    SetVariableShape(1002, kVariableDouble, 1, sizes5);
    AllocFloatVariable(1002, 1.5);
    SetVariableShape(1003, kVariableText, 0, nullptr);
    AllocStringVariable(1003, "abc", 3);
    SetVariableShape(1004, kVariableText, 2, sizes22);
    AllocStringVariable(1004, "12.5", 4);
    SetVariableShape(1005, kVariableDouble, 3, sizes234);
    AllocFloatVariable(1005, -2.25);
    // A text as long as the text buffers allow: joins with it must be refused.
    const std::string longest(kScriptTextCapacity - 1, 'z');
    SetVariableShape(1006, kVariableText, 0, nullptr);
    AllocStringVariable(1006, longest.data(), static_cast<uint32_t>(longest.size()));
}

// A text result must be a NUL-terminated text of the returned length that fits
// the caller's buffer.
void CheckText(const char* out, uint32_t length) {
    if (length >= kScriptTextCapacity || std::strlen(out) != length) __builtin_trap();
}

void RunByteCode(const uint8_t* code, size_t size, ScriptDataFuzzResult* result) {
    PrepareByteCodeVariables();
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    // Set to an empty text before each text evaluation, so CheckText judges only what that call
    // wrote against its returned length.
    static char out[kScriptTextCapacity];
    // Counts a run only when the evaluator did not flag a failure. It traps when the last variable
    // reference holds more indexes than kExprMaxIndexes, and clears any quit request before the
    // next entry.
    auto count = [&] {
        if (!gEvalLastRunFailed) ++result->expressionRuns;
        if (gEvalVariableRef.indexCount > kExprMaxIndexes) __builtin_trap();
        gQuitRequested = 0;
    };
    FillExprOpcodeTable(kExprTableNormal);
    for (uint8_t type = 0; type <= 5; ++type) {
        gEvaluatorTables.integer[type](code, length);
        count();
        gEvaluatorTables.real[type](code, length);
        count();
        gEvaluatorTables.realFloat[type](code, length);
        count();
        out[0] = 0;
        CheckText(out, gEvaluatorTables.text[type](out, code, length));
        count();
    }
    out[0] = 0;
    CheckText(out, EvalExprStringFloat(out, code, length));
    count();
    // The declaration commands' target: a variable or its dimension list.
    gEvalDeclareMode = 1;
    // Declare mode is on for this one integer evaluation only, so no other entry runs in it.
    EvalExprInt(code, length);
    gEvalDeclareMode = 0;
    count();
    // The loader's constant mode.
    FillExprOpcodeTable(kExprTableConstant);
    gExprNotConstant = 0;
    out[0] = 0;
    CheckText(out, EvalExprString(out, code, length));
    count();
    FillExprOpcodeTable(kExprTableNormal);
    // The hexadecimal reader on the bytes as a text.
    char text[64] = {};
    std::memcpy(text, code, std::min<size_t>(size, sizeof text - 1));
    char decimal[24];
    ConvertHexLiteralToDecimal(decimal, text);
}

}  // namespace

const std::vector<std::vector<uint8_t>>& FuzzSeedFolder() {
    static const std::vector<std::vector<uint8_t>> folder = BuildSeedFolder();
    return folder;
}

// Each file becomes a little-endian u16 length followed by its bytes. A missing or empty entry
// writes kFuzzMissingFile with no bytes. Larger files are cut to kFuzzMissingFile - 1 bytes so the
// length never reads as missing. For example, a 300-byte file writes 0x2C, 0x01 and then 300
// bytes.
std::vector<uint8_t> JoinFuzzFolder(const std::vector<std::vector<uint8_t>>& files) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k < kFuzzFolderFileCount; ++k) {
        const std::vector<uint8_t>* file = k < files.size() ? &files[k] : nullptr;
        const bool present = file && !file->empty();
        const size_t size = present ? std::min<size_t>(file->size(), kFuzzMissingFile - 1) : kFuzzMissingFile;
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(static_cast<uint8_t>(size >> 8));
        if (present) out.insert(out.end(), file->begin(), file->begin() + static_cast<ptrdiff_t>(size));
    }
    return out;
}

// Entries are read while at least two bytes remain. A length past the end takes only what is left,
// so a truncated file is present but short, and entries after the data ends stay missing.
void SplitFuzzFolder(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>* files,
                     std::vector<uint8_t>* present) {
    files->assign(kFuzzFolderFileCount, {});
    present->assign(kFuzzFolderFileCount, 0);
    size_t at = 0;
    for (size_t k = 0; k < kFuzzFolderFileCount && size - at >= 2; ++k) {
        const size_t length = data[at] | size_t(data[at + 1]) << 8;
        at += 2;
        if (length == kFuzzMissingFile) continue;
        const size_t take = std::min(length, size - at);
        (*files)[k].assign(data + at, data + at + take);
        (*present)[k] = 1;
        at += take;
    }
}

// An empty input returns the zeroed result and leaves engine state alone. Any other input first
// resets the tables, handlers and quit flag, so it does not depend on earlier inputs.
ScriptDataFuzzResult RunScriptDataOnBytes(const uint8_t* data, size_t size) {
    ScriptDataFuzzResult result;
    if (size == 0) return result;
    BuildPackNameLengthTable();
    ResetScriptData();
    InstallCommandHandlers();
    gQuitRequested = 0;
    const uint8_t kind = data[0] % 3;
    if (kind == kFuzzByteCode) {
        RunByteCode(data + 1, size - 1, &result);
    } else {
        std::vector<std::vector<uint8_t>> files;
        std::vector<uint8_t> present;
        if (kind == kFuzzWholeFolder) {
            SplitFuzzFolder(data + 1, size - 1, &files, &present);
        } else {
            // The run starts from a copy of the seed folder. With a second byte, that byte modulo
            // the file count picks the file to replace with bytes 2 onward. For example, 11 % 9 =
            // 2 replaces qvt.qbn. A one-byte input runs the seed folder unchanged.
            files = FuzzSeedFolder();
            present.assign(files.size(), 0);
            for (size_t k = 0; k < files.size(); ++k) present[k] = !files[k].empty();
            if (size >= 2) {
                const size_t which = data[1] % kFuzzFolderFileCount;
                files[which].assign(data + 2, data + size);
                present[which] = 1;
            }
        }
        RunFolder(files, present, &result);
    }
    // Resets the compiler file list, declare mode and opcode table after the run, so this input's
    // global state does not reach the next.
    gCompilerFileList = CompilerFileList{};
    gEvalDeclareMode = 0;
    FillExprOpcodeTable(kExprTableNormal);
    gQuitRequested = 0;
    return result;
}

// Types 1 (int), 2 (double) and 3 (text) are given to 1000 to 1006 as PrepareByteCodeVariables
// shapes them. A compile error returns empty code and discards its message.
std::vector<uint8_t> CompileFuzzExpression(const std::string& expression) {
    VariableNames names;
    for (uint16_t n = 1000; n <= 1006; ++n) names.types[n] = n == 1000 || n == 1001 ? 1 : (n == 1002 || n == 1005) ? 2 : 3;
    CompiledExpression compiled;
    std::string error;
    if (!CompileExpression(expression, names, &compiled, &error)) return {};
    return compiled.code;
}
