#include "tools/lib/compiled_files.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/resource_files.h"
#include "core/scramble_keys.h"

void PutU16(ByteBuffer& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(ByteBuffer& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU64(ByteBuffer& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void SetU32(ByteBuffer& out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {
void PutText(ByteBuffer& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
void PutZeros(ByteBuffer& out, size_t count) { out.insert(out.end(), count, 0); }
}  // namespace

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
    PutU16(out, static_cast<uint16_t>(config.title.size()));
    out.insert(out.end(), config.title.begin(), config.title.end());
    return out;
}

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

std::vector<ErrorTextEntry> DefaultErrorTexts() {
    // Texts whose placeholders take the arguments that the raising code passes; the
    // others name the problem without arguments.
    static const std::map<uint32_t, const char*> kTexts = {
        {100030, "%s: the file [%s] is not of a type this command can use."},
        {100070, "[%s] is not a BMP file, or it is damaged."},
        {100080, "[%s]: the pixel data offset of the BMP file is too small."},
        {100090, "[%s]: compressed 4- and 8-bit BMP files are not supported."},
        {100091, "[%s]: the image is larger than 8192 pixels."},
        {100092, "[%s]: top-down BMP files are not supported."},
        {100200, "The PNG file is damaged and could not be decoded."},
        {100210, "The JPEG file is damaged and could not be decoded."},
        {100215, "The GIF file is damaged and could not be decoded."},
        {100220, "[%s]: PSD images are not supported."},
        {100230, "The folder [%s] on the path does not exist."},
        {100240, "An order key is needed to create the object."},
        {100242, "The path [%s] holds a space."},
        {100243, "Both width and height are needed."},
        {100244, "A size needs an image file."},
        {100245, "The path [%s] is too long."},
        {100260, "%s: a caption is needed to create the menu item."},
        {100310, "The layer [%s] (%d x %d) and its mask layer [%s] (%d x %d) differ in size."},
        {101000, "%s: the argument %s = %I64d is outside %d to %d."},
        {101010, "%s: the argument %s = %I64d is below %d."},
        {101020, "%s: the argument %s = %I64d is not a colour or -1."},
        {101030, "%s: the argument %s = %I64d is not a colour."},
        {101100, "Too many elements (at most %d)."},
        {101110, "A variable needs at least one element."},
        {101140, "The value does not fit the variable's type."},
        {101150, "This system variable cannot be written."},
        {101210, "%s: the argument %s = %I64d is above %d."},
        {101220, "%s: the argument %s = %I64d is negative."},
        {101230, "The layer [%s] does not exist, and no image or layer to share is given to create it."},
        {101240, "%s: the argument %s = %I64d is above the font count %d."},
        {101250, "%s: the layer [%s] does not exist."},
        {101280, "A folder layer cannot hold an image."},
        {101281, "%s: the argument %s cannot be given with a rectangle."},
        {101282, "%s: the argument %s cannot be given with a rectangle."},
        {101283, "%s: the argument %s cannot be given with a rectangle."},
        {101284, "%s: the argument %s cannot be given with a rectangle."},
        {101291, "%s: [%s] is a layer folder; a layer is needed here."},
        {101292, "%s: a new sound folder cannot be given a file."},
        {101293, "%s: [%s] is a folder, not a task."},
        {101295, "The pixel position needs both coordinates."},
        {101296, "%s: the argument %s needs a second layer."},
        {101297, "%s: the argument %s needs a second layer."},
        {101298, "%s: the argument %s needs a second layer."},
        {101299, "The image effect %d cannot be applied to the area (%d, %d)-(%d, %d) of a %d x %d image."},
        {101300, "%s: %s is used without an open %s."},
        {101310, "%s: the argument %s = %I64d is not valid for this window."},
        {101320, "%s: a title is needed to create the window."},
        {101330, "%s: the argument %s = %I64d cannot name the main window."},
        {101400, "%s: the task [%s] does not exist."},
        {101420, "%s: the task SYSTEM cannot be ended."},
        {101450, "%s: the text of the argument %s is empty."},
        {101510, "There is no call to return from."},
        {101520, "There is no counted loop."},
        {101600, "%s: %s is nested more than %d deep."},
        {102000, "The message text is too long."},
        {102030, "The value text is too long."},
        {102040, "No font is available."},
        {102100, "%s: the save file of the argument %s [%s] could not be opened."},
        {102110, "%s: the save item of the argument %s does not exist."},
        {102120, "%s: the save item does not hold a value of the type of %s."},
        {102130, "%s: the snapshot names the unknown script file [%s]."},
        {102140, "%s: the save file [%s] could not be written (%d: %s)."},
        {102150, "%s: the save file name [%s] is not valid."},
        {102160, "%s: the save file name [%s] is too long."},
        {102170, "%s: the save item %s = %d is already in the cache."},
        {105000, "The compiled data was made for another engine version."},
        {105210, "The display mode could not be changed."},
        {105220, "The display mode could not be changed."},
        {107010, "An element index is out of range."},
        {107300, "%s: [%s] is outside the game's folders; only files inside the game and its save folder can be changed."},
        {107410, "The animation file %s is damaged."},
        {108010, "The variable is not declared."},
        {108030, "The file is not save data."},
        {108040, "The save data has another version."},
        {108050, "The save item holds a layer, not a variable."},
        {108070, "The save data is damaged."},
        {108080, "The save item has another number of dimensions than the variable."},
        {108090, "The save item has other sizes than the variable."},
        {108100, "The save item holds a variable, not a layer."},
        {108110, "The save item's layer record is damaged."},
        {108120, "There is no counted loop to leave."},
        {108180, "The label [%s] does not exist."},
        {108200, "The conversion needs a text and a number."},
        {108210, "The text is not a number."},
        {108220, "The variable is not a text variable."},
        {110010, "The sound device could not be set up."},
        {110200, "Too many sound commands are waiting."},
        {120010, "The start of the part to keep lies outside the text."},
        {120020, "The length of the part to keep is not valid."},
        {120110, "The start of the part to delete lies outside the text."},
        {120120, "The length of the part to delete is not valid."},
        {160010, "A text and a number were mixed in an expression."},
        {160020, "The expression is too complex to evaluate."},
        {160030, "The text is longer than a text value may be."},
        {900000, "The data is not a task snapshot or a save item of a known type."},
        {900010, "The message text is damaged."},
        {900020, "No path was given for the new object."},
        {900030, "The expression holds an unknown operation."},
        {900050, "The command does not exist."},
        {900060, "The command in slot %d is not available yet."},
        {900070, "The declared variable %d is outside the variable table."},
        {900080, "The script ran past its last command."},
        {901000, "The game title is too long."},
        {901020, "A value in the configuration file is out of range."},
        {901030, "The script list holds the bad file number %d."},
        {901050, "The data file [%s] is damaged."},
        {901060, "The script file number %d is not in the script list."},
    };
    std::vector<ErrorTextEntry> texts;
    for (const auto& [code, text] : kTexts) texts.push_back({code, text});
    return texts;
}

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

ByteBuffer BuildCommandListFile(const std::vector<CommandDefinitionEntry>& commands,
                                const std::vector<std::string>& errnoTexts, const uint8_t keyMap[256]) {
    ByteBuffer out(8, 0);
    PutU32(out, static_cast<uint32_t>(commands.size()));
    PutZeros(out, 4);
    for (const CommandDefinitionEntry& command : commands) {
        PutText(out, command.name);
        out.push_back(static_cast<uint8_t>(command.arguments.size()));
        for (const ArgumentDefinitionEntry& argument : command.arguments) {
            PutText(out, argument.name);
            out.push_back(argument.mode);
            out.push_back(argument.rangeType);
        }
    }
    for (size_t i = 0; i < 37; ++i) PutText(out, i < errnoTexts.size() ? errnoTexts[i] : "");
    out.insert(out.end(), keyMap, keyMap + 256);
    return out;
}

ByteBuffer BuildVariableCountFile(uint32_t version, uint32_t highestVariable, uint32_t value) {
    ByteBuffer out(4, 0);
    PutU32(out, version);
    PutU32(out, highestVariable);
    PutU32(out, value);
    return out;
}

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
        if (declaration.type == 1) {
            PutU64(out, static_cast<uint64_t>(declaration.intValue));
        } else if (declaration.type == 2) {
            uint64_t bits;
            std::memcpy(&bits, &declaration.floatValue, 8);
            PutU64(out, bits);
        } else if (declaration.type == 3) {
            PutU16(out, static_cast<uint16_t>(declaration.textCode.size()));
            out.insert(out.end(), declaration.textCode.begin(), declaration.textCode.end());
        }
    }
    return out;
}

ByteBuffer BuildLabelFile(std::vector<LabelEntry> labels) {
    struct Sorted {
        uint32_t crc;
        const LabelEntry* label;
    };
    std::vector<Sorted> sorted;
    for (const LabelEntry& label : labels) sorted.push_back({ComputeCrc32(label.name.data(), label.name.size()), &label});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) { return a.crc < b.crc; });
    ByteBuffer out(8, 0);
    PutU32(out, static_cast<uint32_t>(sorted.size()));
    // Entry b: the first label whose CRC's top byte is b or more (the count when none).
    size_t next = 0;
    for (uint32_t top = 0; top < 256; ++top) {
        while (next < sorted.size() && (sorted[next].crc >> 24) < top) ++next;
        PutU32(out, static_cast<uint32_t>(next));
    }
    for (const Sorted& entry : sorted) {
        const LabelEntry& label = *entry.label;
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
            uint32_t length = argument.lengthOverride >= 0 ? static_cast<uint32_t>(argument.lengthOverride)
                                                           : static_cast<uint32_t>(argument.code.size());
            PutU32(argumentSection, length);
            PutU32(argumentSection, static_cast<uint32_t>(pool.size()));
            pool.insert(pool.end(), argument.code.begin(), argument.code.end());
        }
    }
    ByteBuffer out(8, 0);
    PutU32(out, static_cast<uint32_t>(commands.size()));
    PutU32(out, static_cast<uint32_t>(commandSection.size()));
    PutU32(out, static_cast<uint32_t>(argumentSection.size()));
    PutU32(out, static_cast<uint32_t>(pool.size()));
    PutU32(out, static_cast<uint32_t>(lineTable.size()));
    PutZeros(out, 4);
    for (ByteBuffer* section : {&commandSection, &argumentSection, &pool, &lineTable}) {
        for (size_t i = 0; i < section->size(); ++i) (*section)[i] ^= gScriptKey[i & 3];
        out.insert(out.end(), section->begin(), section->end());
    }
    return out;
}
