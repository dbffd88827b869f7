// The registry command (slot 61). Linux has no registry: every value is
// missing, so the script's defaults are stored, as on a system where the key
// was never written.
#include <cstring>
#include <string>

#include "engine/file_commands.h"
#include "core/shift_jis.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

// Slot of this command in the command table, used to fill its argument slots.
constexpr uint32_t kRegistryCommand = 61;
// Largest value text read back; the buffer holds one more byte for the terminator.
constexpr int kRegistryValueSize = 1024;

// Argument ids of the command: the key path, the value name and the output variable.
enum RegistryArgument : uint32_t { kArgKeyPath = 0, kArgValueName = 1, kArgOutput = 2 };

// Root keys by the text's beginning, compared with case.
constexpr const char* kRootKeys[] = {
    "HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\",     "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\",
};

// Example: "HKEY_CURRENT_USER/Software/x" becomes "HKEY_CURRENT_USER\Software\x". The second byte
// of a two-byte character is skipped even when it equals '/'.
void TurnSlashesIntoBackslashes(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (IsLeadByte(b) && i + 1 < text.size())
            ++i;
        else if (b == '/')
            text[i] = '\\';
    }
}

// Stores the zero of the output's type: empty text, 0.0 or 0. A variable with no record is treated
// as an integer and gets 0.
void StoreDefault(const ArgumentSlot* out) {
    const VariableRecord* variable = FindVariableRecord(out->variableNumber);
    switch (variable ? variable->type : kVariableInt) {
    case kVariableText: SetElementString(out->variableNumber, out->element, ""); break;
    case kVariableDouble: SetElementDouble(out->variableNumber, out->element, 0.0); break;
    default: SetElementInt(out->variableNumber, out->element, 0); break;
    }
}

}  // namespace

// The buffer is emptied when it has room. The -1 reports the value as missing for every root, key
// and name.
int ReadRegistryValue(const char* root, const char* subkey, const char* valueName, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = 0;
    return -1;
}

// ReadRegistryValue gives -1 every time, so each call with a known root (or no key argument) and
// an output variable ends in StoreDefault.
int8_t CmdReadRegistryValue() {
    if (!FillArgumentSlots(kRegistryCommand)) return kCommandFailed;
    const char* root = nullptr;
    std::string subkey;
    if (const ArgumentSlot* a = FindArgument(kArgKeyPath)) {
        std::string path = a->text ? a->text : "";
        TurnSlashesIntoBackslashes(path);
        for (const char* key : kRootKeys) {
            // Example: "HKEY_USERS\abc" gives root "HKEY_USERS\" and subkey "abc".
            // "hkey_users\abc" matches no root, because the comparison keeps case.
            if (path.starts_with(key)) {
                root = key;
                subkey = path.substr(std::strlen(key));
                break;
            }
        }
        if (!root) return kCommandContinue;  // no known root: nothing is stored
    }
    const ArgumentSlot* name = FindArgument(kArgValueName);
    const ArgumentSlot* out = FindArgument(kArgOutput);
    // Without an output variable there is nothing to store, and the command goes on quietly.
    if (!out || out->variableNumber == kNoVariable) return kCommandContinue;
    char value[kRegistryValueSize + 1];
    if (ReadRegistryValue(root, subkey.c_str(), name && name->text ? name->text : nullptr, value,
                          kRegistryValueSize) == 0) {
        // Terminates the value even when the reader filled every byte it was given.
        value[kRegistryValueSize] = 0;
        const VariableRecord* variable = FindVariableRecord(out->variableNumber);
        // A value that was found is stored only into a text variable; other types are left
        // unchanged.
        if (variable && variable->type == kVariableText) SetElementString(out->variableNumber, out->element, value);
        return kCommandContinue;
    }
    StoreDefault(out);
    return kCommandContinue;
}
