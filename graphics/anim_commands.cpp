// The animation commands: decode a frame into a layer (loading the file
// first when one is named), free the loaded file, read its values back.
#include <string>

#include "core/engine_path_text.h"
#include "graphics/anim_file.h"
#include "graphics/command_layer_lookup.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

// The numbers these commands pass to FillArgumentSlots and FindCommandLayer.
constexpr uint32_t kDecodeAnimFrameCommand = 92;
constexpr uint32_t kFreeAnimFileCommand = 93;
constexpr uint32_t kAnimFileInfoCommand = 94;

// Argument indices given to FindArgument and HasArgument.
enum DecodeArgument : uint32_t { kArgLayer = 0, kArgFile = 1, kArgFrame = 2 };
enum InfoArgument : uint32_t { kArgOutput = 0, kArgFrameCount = 1, kArgInfo1 = 2 };

}  // namespace

// Each argument is optional. The layer is looked up first, so an unknown layer fails before any
// file is loaded. A named file is loaded even without a layer, and a frame is decoded only when
// both a frame argument and a layer were found.
int8_t CmdDecodeAnimFrame() {
    if (!FillArgumentSlots(kDecodeAnimFrameCommand)) return kCommandFailed;
    TreeNode* layer = nullptr;
    if (const ArgumentSlot* a = FindArgument(kArgLayer)) {
        layer = FindCommandLayer(a->text ? a->text : "", kDecodeAnimFrameCommand);
        if (!layer) return kCommandFailed;
    }
    if (const ArgumentSlot* a = FindArgument(kArgFile)) {
        std::string name = a->text ? a->text : "";
        // Normalises the copy in place, so the argument's own text is left unchanged.
        NormaliseScriptPath(name.data());
        LoadAnimFile(name.c_str());  // a failure is reported and leaves nothing loaded
    }
    if (const ArgumentSlot* a = FindArgument(kArgFrame); a && layer)
        DecodeAnimFrame(layer, static_cast<int32_t>(a->value));
    return kCommandContinue;
}

int8_t CmdFreeAnimFile() {
    if (!FillArgumentSlots(kFreeAnimFileCommand)) return kCommandFailed;
    FreeAnimFile();
    return kCommandContinue;
}

// Only the first present argument among indices 1..4 picks the value, and the loop stops there. If
// only kArgInfo1 (index 2) is given, k is 1 and info[0] is written into the output variable's
// element.
int8_t CmdGetAnimFileInfo() {
    if (!FillArgumentSlots(kAnimFileInfoCommand)) return kCommandFailed;
    const int32_t values[4] = {gLoadedAnim.frameCount, gLoadedAnim.info[0], gLoadedAnim.info[1],
                               gLoadedAnim.info[2]};
    const ArgumentSlot* out = FindArgument(kArgOutput);
    for (uint32_t k = 0; k < 4; ++k) {
        if (!HasArgument(kArgFrameCount + k)) continue;
        if (out && out->variableNumber != kNoVariable)
            SetElementInt(out->variableNumber, out->element, int64_t{values[k]});
        break;
    }
    return kCommandContinue;
}
