// The file question command (slot 16): whether a folder, file, image or sound
// exists, a file's size, the program that opens a file.
#include <string>
#include <vector>

#include "core/engine_path_text.h"
#include "engine/file_commands.h"
#include "core/resource_files.h"
#include "platform/desktop_association.h"
#include "platform/host_files.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

constexpr uint32_t kFileInfoCommand = 16;

enum FileInfoArgument : uint32_t {
    kArgFolder = 0, kArgFile = 1, kArgImage = 2, kArgSound = 3, kArgExists = 4, kArgSize = 5,
    kArgProgram = 6, kArgOutput = 7,
};
enum NameKind : uint8_t { kKindFolder = 1, kKindFile = 2, kKindImage = 3, kKindSound = 4 };

// The extensions tried after the bare name, in the order the loaders use.
const std::vector<const char*> kImageProbe = {"", ".bmp", ".png", ".jpg", ".gif", ".psd"};
const std::vector<const char*> kSoundProbe = {"", ".ogg", ".wav"};

bool AnyFormExists(const std::string& name, const std::vector<const char*>& extensions) {
    for (const char* extension : extensions)
        if (CheckFileExists((name + extension).c_str(), 0)) return true;
    return false;
}

bool NameExists(const std::string& name, uint8_t kind) {
    switch (kind) {
    case kKindFolder: return CheckFileExists(name.c_str(), 1);
    case kKindImage: return AnyFormExists(name, kImageProbe);
    case kKindSound: return AnyFormExists(name, kSoundProbe);
    default: return CheckFileExists(name.c_str(), 0);
    }
}

uint8_t OutputType(const ArgumentSlot* out) {
    const VariableRecord* variable = FindVariableRecord(out->variableNumber);
    return variable ? variable->type : kVariableInt;
}

// The program that opens the file: its path into a text variable, 0 into a
// number variable.
void StoreAssociatedProgram(const ArgumentSlot* out, const std::string& name, uint8_t kind) {
    std::string program;
    if (kind != kKindFolder) {
        const std::vector<std::string> command = FindAssociatedProgram(name);
        if (!command.empty()) program = command.front();
    }
    switch (OutputType(out)) {
    case kVariableText: SetElementString(out->variableNumber, out->element, program.c_str()); break;
    case kVariableDouble: SetElementDouble(out->variableNumber, out->element, 0.0); break;
    default: SetElementInt(out->variableNumber, out->element, 0); break;
    }
}

}  // namespace

bool CheckFileExists(const char* path, uint8_t mode) {
    if (mode == 1) return HostIsDirectory(path);
    if (mode != 0) return false;
    ResourceLocator locator;
    return RunProbeSequence(&locator, path, 0) > 0;
}

int8_t CmdGetFileInfo() {
    if (!FillArgumentSlots(kFileInfoCommand)) return kCommandFailed;
    // The highest of the name arguments wins; without one the name is empty
    // and every answer is "no".
    uint8_t kind = kKindFile;
    std::string name;
    for (uint32_t id = kArgFolder; id <= kArgSound; ++id) {
        if (const ArgumentSlot* a = FindArgument(id)) {
            kind = static_cast<uint8_t>(kKindFolder + id);
            name = a->text ? a->text : "";
        }
    }
    NormaliseScriptPath(name.data());
    const ArgumentSlot* out = FindArgument(kArgOutput);
    const bool hasOutput = out && out->variableNumber != kNoVariable;
    if (HasArgument(kArgExists)) {
        const bool exists = !name.empty() && NameExists(name, kind);
        if (hasOutput) SetElementInt(out->variableNumber, out->element, exists ? 1 : 0);
    } else if (HasArgument(kArgSize)) {
        const int64_t size = kind == kKindFile && !name.empty() ? HostFileSize(name) : 0;
        if (hasOutput) SetElementInt(out->variableNumber, out->element, size < 0 ? 0 : size);
    } else if (HasArgument(kArgProgram)) {
        if (hasOutput) StoreAssociatedProgram(out, name, kind);
    }
    return kCommandContinue;
}
