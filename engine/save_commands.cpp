// The save data commands: cache an item and write the cache into a save file,
// load one item back, and empty the cache.
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "engine/file_command_paths.h"
#include "engine/frame_loop.h"
#include "core/named_trees.h"
#include "core/program_paths.h"
#include "core/tree_roots.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "platform/host_file_errors.h"
#include "platform/host_files.h"
#include "platform/stale_temp_files.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "engine/save_data.h"
#include "script/script_data.h"

namespace {

constexpr uint32_t kSlotSave = 69;
constexpr uint32_t kSlotLoad = 40;
constexpr uint32_t kSlotClear = 70;

// Ids of both commands' arguments.
constexpr uint32_t kArgFile = 0;
constexpr uint32_t kArgItem = 1;
constexpr uint32_t kArgVariable = 2;
constexpr uint32_t kArgLayer = 3;

// The runtime library's description of an errno value: the command list's texts
// for the values whose meaning every C library shares, the host's own beyond.
const char* ErrnoText(int error) {
    if (error >= 0 && error <= 34 && gErrnoTexts[error]) return gErrnoTexts[error];
    return std::strerror(error);
}

// Item number of argument 1, checked against 1..1024 (the command list may
// carry no range for it). 0 when absent; -1 after the report.
int ReadItemNumber(uint32_t slot) {
    const ArgumentSlot* a = FindArgument(kArgItem);
    if (!a) return 0;
    if (a->value < 1 || a->value > kSaveItemCount) {
        ReportScriptError(kErrorArgumentOutOfRange, kFatal, GetCommandName(slot), GetArgumentName(slot, kArgItem), a->value, 1,
                          kSaveItemCount);
        return -1;
    }
    return int(a->value);
}

// The layer of argument 3: resolved against the current layer folder and looked
// up as a leaf. Null after a report (100242, 100245, 100230, or 101250).
TreeNode* FindSaveLayer(uint32_t slot) {
    const ArgumentSlot* a = FindArgument(kArgLayer);
    char resolved[kNodePathSize];
    if (ResolveNodePath(resolved, a && a->text ? a->text : "", gLayerBasePath, 0) < 0) return nullptr;
    TreeNode* node = FindNodeByPath(gLayerTreeRoot, resolved, kNodeLeaf);
    if (!LayerImageOf(node)) {
        ReportScriptError(kErrorLayerMissing, kFatal, GetCommandName(slot), resolved);
        return nullptr;
    }
    return node;
}

// Replaces the layer with a new one of the same name made from a layer item's
// payload. Everything is checked and the pixels are allocated before the old
// layer goes, so a bad item leaves the layer as it was. 0, or -1 after a report.
int RestoreLayer(TreeNode* node, std::span<const uint8_t> payload, const char* fileName) {
    int32_t width = 0, height = 0;
    if (const int error = CheckLayerPayload(payload, &width, &height)) {
        ReportScriptErrorNoArgs(error, kFatal);
        return -1;
    }
    // Reported without the script's place, as the memory reports of a
    // restore are.
    if (IsTooLargeImageSize(width, height)) {
        ShowImageTooLargeBox(width, height);
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    uint8_t* pixels = NewImagePixelBuffer(width, height);
    if (!pixels) {
        ReportError(kErrorFileOutOfMemory, kFatal, fileName);
        return -1;
    }
    std::memcpy(pixels, payload.data() + kLayerPayloadPixelOffset, ImagePixelBytes(width, height));
    TreeNode* parent = node->parent;
    const std::string name(node->name ? node->name : "");
    MarkLayerDirtyUpward(node);
    DestroyLayer(node);
    TreeNode* fresh = CreateTreeNode(parent, name.c_str(), kNodeLeaf, 1);
    LayerImage* image = fresh ? AttachNewLayerImage(fresh) : nullptr;
    if (!image) {
        FreePixelBuffer(pixels);
        return -1;
    }
    image->width = width;
    image->height = height;
    image->pixels = pixels;
    // The new image may reach beyond the old one's place.
    MarkLayerDirtyUpward(fresh);
    ResetFrameClock();
    return 0;
}

// Writes every cached item into the file at `path`; 0, or -1 after a report.
int WriteCacheToFile(const char* path) {
    const char* command = GetCommandName(kSlotSave);
    // The name cannot hold a separator, but a link in the save folder could
    // still lead the write anywhere.
    if (!AllowFileChangeInGameFolders(path, kSlotSave)) return -1;
    const std::vector<std::string> inside = GameFolders();
    std::vector<uint8_t> old;
    const bool exists = HostFileExists(path);
    if (exists && !ReadHostFile(path, &old)) {
        const int error = errno;
        ReportScriptError(kErrorSaveCreateFailed, kFatal, command, HostPathForReports(path).c_str(), error,
                          ErrnoText(error));
        return -1;
    }
    if (!exists) CreateSaveFolder(gProgramPaths.saveFolder);
    std::vector<uint8_t> image;
    int error = 0;
    try {
        error = BuildSaveFileImage(exists ? &old : nullptr, &image);
    } catch (const std::bad_alloc&) {
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    if (error) {
        ReportScriptErrorNoArgs(error, kFatal);
        return -1;
    }
    // Writes that a killed run left unfinished are cleared away first.
    RemoveStaleTempFilesBeside(path);
    errno = 0;
    if (!WriteHostFileAtomically(path, image, &inside)) {
        // The old file is whole and the cache keeps its items.
        const int e = WriteFailureReason(path, errno);
        ReportScriptError(kErrorSaveCreateFailed, kFatal, command, HostPathForReports(path).c_str(), e,
                          ErrnoText(e));
        return -1;
    }
    FreeSaveItems(-1);
    return 0;
}

}  // namespace

int8_t CmdSaveData() {
    if (!FillArgumentSlots(kSlotSave)) return kCommandFailed;
    const char* command = GetCommandName(kSlotSave);
    TreeNode* layer = nullptr;
    if (HasArgument(kArgLayer) && !(layer = FindSaveLayer(kSlotSave))) return kCommandFailed;
    const ArgumentSlot* variable = FindArgument(kArgVariable);
    const ArgumentSlot* file = FindArgument(kArgFile);
    char path[kMaxPath * 2 + 64];
    if (file && MakeSaveFilePath(file->text, command, path, sizeof path) != 0) return kCommandFailed;

    const int item = ReadItemNumber(kSlotSave);
    if (item < 0) return kCommandFailed;
    if (item > 0) {
        if (IsSaveItemCached(item - 1)) {
            ReportScriptError(kErrorSaveItemCached, kFatal, command, GetArgumentName(kSlotSave, kArgItem), item);
            return kCommandFailed;
        }
        if (layer) {
            if (SerializeLayerSaveItem(item - 1, *LayerImageOf(layer)) != 0) return kCommandFailed;
        } else if (!variable || variable->variableNumber == kNoVariable) {
            ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
            return kCommandFailed;
        } else if (SerializeSaveItem(item - 1, variable->variableNumber, variable->element,
                                     variable->wholeVariable) != 0) {
            return kCommandFailed;
        }
    }
    if (!file) return kCommandContinue;
    return WriteCacheToFile(path) == 0 ? kCommandContinue : kCommandFailed;
}

int8_t CmdLoadSaveData() {
    if (!FillArgumentSlots(kSlotLoad)) return kCommandFailed;
    const char* command = GetCommandName(kSlotLoad);
    TreeNode* layer = nullptr;
    if (HasArgument(kArgLayer) && !(layer = FindSaveLayer(kSlotLoad))) return kCommandFailed;
    const ArgumentSlot* file = FindArgument(kArgFile);
    char path[kMaxPath * 2 + 64];
    if (MakeSaveFilePath(file ? file->text : "", command, path, sizeof path) != 0) return kCommandFailed;
    const ArgumentSlot* variable = FindArgument(kArgVariable);

    std::vector<uint8_t> bytes;
    if (!ReadHostFile(path, &bytes)) {
        const char* name = std::strrchr(path, '\\');
        ReportScriptError(kErrorSaveOpenFailed, kFatal, command, GetArgumentName(kSlotLoad, kArgFile),
                          name ? name + 1 : path);
        return kCommandFailed;
    }
    const int item = ReadItemNumber(kSlotLoad);
    if (item < 0) return kCommandFailed;
    SaveItemLocation location;
    const int located = LocateSaveItem(bytes, uint32_t(item), &location);
    if (located == kErrorSaveItemMissing) {
        ReportScriptError(kErrorSaveItemMissing, kFatal, command, GetArgumentName(kSlotLoad, kArgItem));
        return kCommandFailed;
    }
    if (located != 0) {
        ReportScriptErrorNoArgs(located, kFatal);
        return kCommandFailed;
    }
    std::vector<uint8_t> payload;
    if (!InflateSaveItem(location, &payload)) {
        ShowMessageBox("", "Load Error.");
        return kCommandFailed;
    }
    const char* fileName = std::strrchr(path, '\\') ? std::strrchr(path, '\\') + 1 : path;
    if (layer) {
        if (location.kind == kSaveItemVariable) {
            ReportScriptErrorNoArgs(kErrorSaveItemIsVariable, kFatal);
            return kCommandFailed;
        }
        return RestoreLayer(layer, payload, fileName) == 0 ? kCommandContinue : kCommandFailed;
    }
    if (location.kind != kSaveItemVariable) {
        ReportScriptErrorNoArgs(kErrorSaveItemIsLayer, kFatal);
        return kCommandFailed;
    }
    if (!variable || variable->variableNumber == kNoVariable) {
        ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
        return kCommandFailed;
    }
    if (ApplyVariablePayload(payload, variable->variableNumber, variable->element, variable->wholeVariable) != 0)
        return kCommandFailed;
    return kCommandContinue;
}

int8_t CmdClearSaveCache() {
    if (!FillArgumentSlots(kSlotClear)) return kCommandFailed;
    FreeSaveItems(-1);
    return kCommandContinue;
}
