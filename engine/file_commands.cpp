// The file command (slot 15): preload into the memory file cache, export a
// layer's picture, create a folder tree, copy, delete, remove a folder, start
// a program or open a document. Exporting, creating, copying and deleting act
// only inside the game's folders (engine/file_command_paths.h).
#include <string>
#include <vector>

#include "core/engine_path_text.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "engine/file_command_paths.h"
#include "engine/file_commands.h"
#include "engine/program_start.h"
#include "core/resource_files.h"
#include "core/shift_jis.h"
#include "graphics/command_layer_lookup.h"
#include "graphics/image_export.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "script/command_arguments.h"
#include "script/command_table.h"

namespace {

constexpr uint32_t kFileOperationCommand = 15;

enum FileOperationArgument : uint32_t {
    kArgPathA = 0, kArgPathB = 1, kArgFolder = 2, kArgMakeFolder = 3, kArgCopy = 4, kArgRemove = 5,
    kArgStart = 6, kArgStartAndWait = 7, kArgParameters = 8, kArgQuality = 9, kArgExportLayer = 10,
    kArgBmp = 11, kArgPng = 12, kArgJpeg = 13, kArgImageCache = 14, kArgSoundCache = 15,
};

std::string NormalisedText(uint32_t id) {
    const ArgumentSlot* a = FindArgument(id);
    std::string text = a && a->text ? a->text : "";
    NormaliseScriptPath(text.data());
    return text;
}

bool ValueIsOne(uint32_t id) {
    const ArgumentSlot* a = FindArgument(id);
    return a && a->value == 1;
}

// The last character, stepping over two-byte characters, is a backslash.
bool EndsWithBackslash(const std::string& text) {
    bool last = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        last = b == '\\';
        if (IsLeadByte(b) && i + 1 < text.size()) ++i;
    }
    return last;
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != suffix[i]) return false;
    }
    return true;
}

// A cache list 1..4 from the script; false after a report for another value.
bool PreloadIntoCache(uint32_t id, const std::string& name, uint8_t kind) {
    const ArgumentSlot* a = FindArgument(id);
    if (!a || a->value == 0) return true;
    if (a->value < 1 || a->value > kMemoryCacheLists) {
        ReportScriptError(kErrorArgumentOutOfRange, kFatal, GetCommandName(kFileOperationCommand), id, a->value, 1,
                          kMemoryCacheLists);
        return false;
    }
    const int list = static_cast<int>(a->value) - 1;
    const int count = MemoryFileCacheCount(list);
    CacheFileInMemory(list, count, name.c_str(), kind, count >= kMemoryCacheListSize ? 1 : 0);
    return true;
}

int ExportLayer(const std::string& pathA) {
    const ArgumentSlot* layerArgument = FindArgument(kArgExportLayer);
    TreeNode* node = FindCommandLayer(layerArgument->text ? layerArgument->text : "", kFileOperationCommand);
    if (!node) return -1;
    uint8_t format = kExportPng;
    if (ValueIsOne(kArgBmp)) format = kExportBmp;
    if (ValueIsOne(kArgPng)) format = kExportPng;
    if (ValueIsOne(kArgJpeg)) format = kExportJpeg;
    static constexpr const char* kExtensions[] = {"", ".bmp", ".png", ".jpg"};
    std::string file = pathA;
    if (!EndsWithNoCase(file, kExtensions[format])) file += kExtensions[format];
    if (!AllowFileChange(file.c_str(), kFileOperationCommand)) return -1;
    const std::vector<std::string> inside = GameFolders();
    const ArgumentSlot* quality = FindArgument(kArgQuality);
    const LayerImage* image = LayerImageOf(node);
    int result = 0;
    switch (format) {
    case kExportBmp:
        result = SaveLayerAsBmp(image, file.c_str(), &inside);
        break;
    case kExportJpeg: {
        const int64_t q = quality ? quality->value : kDefaultJpegQuality;
        result = SaveLayerAsJpeg(image, file.c_str(), static_cast<int>(q < 1 ? 1 : q > 100 ? 100 : q), &inside);
        break;
    }
    default: {
        const int64_t level = quality ? quality->value : kDefaultPngLevel;
        result = SaveLayerAsPng(image, file.c_str(), static_cast<int>(level < 0 ? 0 : level > 9 ? 9 : level), &inside);
        break;
    }
    }
    return result == 0 ? 0 : -1;
}

bool Allowed(const std::string& path) { return AllowFileChange(path.c_str(), kFileOperationCommand); }

// Folder creation, copy, delete and folder removal; false after a refusal.
bool ChangeFiles(const std::string& a, const std::string& b, const std::string& folder) {
    const std::vector<std::string> inside = GameFolders();
    if (HasArgument(kArgMakeFolder) && !folder.empty()) {
        if (!Allowed(folder)) return false;
        CreateFolderTree(folder.c_str());
    }
    if (HasArgument(kArgCopy)) {
        if (!Allowed(a) || !Allowed(b)) return false;
        CopyHostFile(a, b, &inside);
    }
    if (HasArgument(kArgRemove)) {
        if (!a.empty()) {
            if (!Allowed(a)) return false;
            RemoveHostFile(a, &inside);
        }
        if (!folder.empty()) {
            if (!Allowed(folder)) return false;
            RemoveHostDirectory(folder.substr(0, folder.size() - 1), &inside);
        }
    }
    return true;
}

}  // namespace

int8_t CmdPerformFileOperation() {
    if (!FillArgumentSlots(kFileOperationCommand)) return kCommandFailed;
    const std::string a = NormalisedText(kArgPathA);
    const std::string b = NormalisedText(kArgPathB);
    std::string folder = NormalisedText(kArgFolder);
    // An empty folder text names no folder (with the separator appended it
    // would name the file system's root).
    if (!folder.empty() && !EndsWithBackslash(folder)) folder.push_back('\\');

    if (!PreloadIntoCache(kArgImageCache, a, 0) || !PreloadIntoCache(kArgSoundCache, a, 1)) return kCommandFailed;
    if (HasArgument(kArgExportLayer) && ExportLayer(a) != 0) return kCommandFailed;
    if (!ChangeFiles(a, b, folder)) return kCommandFailed;

    const ArgumentSlot* parameters = FindArgument(kArgParameters);
    const char* parameterText = parameters && parameters->text ? parameters->text : "";
    // A web address is no path: lower-cased and with "\" for "/" it would
    // name a file that does not exist, so it is opened as the script wrote it.
    const ArgumentSlot* raw = FindArgument(kArgPathA);
    const std::string target = raw && raw->text && IsAddress(raw->text) ? std::string(raw->text) : a;
    // Starting without waiting takes precedence; a failed start is not reported.
    if (HasArgument(kArgStart)) {
        if (!target.empty()) StartScriptProgram(target.c_str(), parameterText, false);
    } else if (HasArgument(kArgStartAndWait)) {
        if (!target.empty()) StartScriptProgram(target.c_str(), parameterText, true);
    }
    return kCommandContinue;
}
