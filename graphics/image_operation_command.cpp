/*
 * Runs layer image command 2. It fills the command's argument slots, resolves the target layer and
 * up to three further layers, builds a pixel rectangle, a fine rectangle in hundredths and a new
 * size, and evaluates v and w. The first group (resizes, rotation, the pixel-effect table) is
 * tested first, and the first operation given runs alone. Otherwise text is drawn when asked, then
 * the first second-group operation given runs (blends, trim, canvas, copies, swaps, sprite paste).
 * The order of the tests decides which operation wins when several are given. The font slot goes
 * back to 0 after every call.
 */
#include "graphics/image_operation_command.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/shift_jis.h"
#include "core/tree_roots.h"
#include "graphics/canvas_trim.h"
#include "graphics/fonts.h"
#include "graphics/glyph_drawing.h"
#include "graphics/image_resampling.h"
#include "graphics/image_rotation.h"
#include "graphics/layer_blends.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_effects.h"
#include "graphics/texture_path.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"

namespace {

// The command number that selects the argument slots and the names in error reports.
constexpr uint32_t kCommand = 2;
// Resized sides must lie in 1..8192 whole pixels.
constexpr int32_t kMaxNewSide = 8192;

// Keeps the low 32 bits, so 0x100000005 gives 5. Saturate32 clamps instead: 3000000000 gives
// 2147483647.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t Saturate32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool Has(uint32_t id) { return HasArgument(id); }
// Callers test Has first; the slot is used without a null test.
int64_t IntegerOf(uint32_t id) { return FindArgument(id)->value; }
// An absent slot, or one without text, reads as "".
const char* TextOf(uint32_t id) {
    const ArgumentSlot* slot = FindArgument(id);
    return slot && slot->text ? slot->text : "";
}

// Bounds are inclusive. True means already reported, so callers return -1 at once.
bool OutOfRange(uint32_t id, int64_t value, int64_t low, int64_t high) {
    if (value >= low && value <= high) return false;
    ReportScriptError(kErrorArgumentOutOfRange, kFatal, GetCommandName(kCommand), GetArgumentName(kCommand, id),
                      value, low, high);
    return true;
}
// An error that names the command and one argument.
int Refuse(int code, uint32_t id) {
    ReportScriptError(code, kFatal, GetCommandName(kCommand), GetArgumentName(kCommand, id));
    return -1;
}

// v and w: expressions evaluated as integers here. False after the
// evaluator's report.
bool EvaluateValue(uint32_t id, int32_t* out) {
    *out = 0;
    // An absent argument leaves 0 and counts as success; a slot without code keeps its stored
    // value.
    const ArgumentSlot* slot = FindArgument(id);
    if (!slot) return true;
    int64_t value = slot->value;
    if (slot->code) {
        // The integer evaluator is chosen by the low byte of the slot's expression type, and its
        // result is cut to the low 32 bits.
        value = gEvaluatorTables.integer[slot->expressionType & 0xFF](slot->code, slot->codeLength);
        if (gEvalLastRunFailed) return false;
    }
    *out = Low32(value);
    return true;
}

// The argument range checks that belong with the argument list: the method
// and mode numbers that exist, and the font slots.
bool ArgumentsInRange() {
    const struct {
        uint32_t id;
        int64_t low, high;
    } ranges[] = {
        {kImgResize20, 1, 1}, {kImgResize30, 1, 1}, {kImgResize40, 1, 4}, {kImgResize50, 1, 1},
        {kImgRotate, 1, 2},   {kImgFontSlot, 0, kFontSlotCount - 1},
    };
    // Only arguments that are present are checked; the first one out of range is reported and
    // stops the command.
    for (const auto& r : ranges)
        if (Has(r.id) && OutOfRange(r.id, IntegerOf(r.id), r.low, r.high)) return false;
    return true;
}

// The resolved layers and values of one call.
struct Request {
    TreeNode* target = nullptr;
    TreeNode* layers[3] = {};  // second, third, fourth
    int32_t layerCount = 0;
    // Whole-pixel rectangle; fx1..fy2, fw and fh are in hundredths of a pixel.
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0, fw = 0, fh = 0;
    int32_t v = 0, w = 0;
    TreeNode* Second() const { return layers[0]; }
};

bool RectangleGiven() { return Has(kImgX1) || Has(kImgY1) || Has(kImgX2) || Has(kImgY2); }

void MarkWholeImageDirty(LayerImage* image) {
    image->dirtyRect = {0, 0, image->width - 1, image->height - 1};
    image->dirtyFlag = 1;
    image->dirtyCount += 1;
    image->changedFlag = 1;
}

// The second, third and fourth layers: looked up as leaves, made when missing
// (a 1 x 1 transparent image). -1 after a report.
int ResolveFurtherLayers(Request* r) {
    // Searching down from the fourth layer's id, the first id present becomes layerCount. Layers
    // from kImgSecond up to that count are then resolved, even lower ones not given, whose path
    // text reads as "".
    for (uint32_t id = kImgFourth; id >= kImgSecond; --id)
        if (Has(id)) {
            r->layerCount = static_cast<int32_t>(id);
            break;
        }
    for (int32_t i = 0; i < r->layerCount; ++i) {
        char path[kNodePathSize];
        const int form = ResolveNodePath(path, TextOf(kImgSecond + i), gLayerBasePath, 0);
        if (form < 0) return -1;
        // Form 1 is a folder path; further layers must be leaves.
        if (form == 1) {
            ReportScriptError(kErrorImgLayerIsFolder, kFatal, GetCommandName(kCommand), path);
            return -1;
        }
        TreeNode* node = FindNodeByPath(gLayerTreeRoot, path, kNodeLeaf);
        if (!node) {
            // A missing leaf is created holding a 1 x 1 image with all bytes 0, that is,
            // transparent.
            node = CreateTreeNode(gLayerTreeRoot, path, kNodeLeaf, 1);
            LayerImage* image = AttachNewLayerImage(node);
            if (!image) return -1;
            image->pixels = AllocPixelBuffer(nullptr, 1, 1, path);
            if (!image->pixels) return -1;
            std::memset(image->pixels, 0, PixelBufferBytes(1, 1));
        }
        // Every further layer is marked dirty up the tree, whether it was found or made.
        MarkLayerDirtyUpward(node);
        r->layers[i] = node;
    }
    return 0;
}

// The pixel rectangle, the fine rectangle and the new size. The operations
// that place the image elsewhere or read outside it take the values as given.
void BuildRectangles(Request* r, const LayerImage& image) {
    // The operations listed may place the image elsewhere or read outside it, so their coordinates
    // are not clamped.
    const bool clamp = !(Has(kImgResizeNearest) || Has(kImgResize20) || Has(kImgResize30) ||
                         Has(kImgResize40) || Has(kImgResize50) || Has(kImgBlend) ||
                         Has(kImgBlendKeepingOpacity) || Has(kImgCrossfade) || Has(kImgTransition) ||
                         Has(kImgKeepDiffering) || Has(kImgKeepEqual) || Has(kImgCanvas));
    // Below 0 to 0, then above the last pixel to the last pixel: an image
    // without pixels has its last one at -1.
    auto limit = [](int64_t v, int64_t high) { return std::min(std::max<int64_t>(v, 0), high); };
    auto pick = [&](uint32_t id, int64_t absent, int64_t high) -> int32_t {
        // When absent, x1 and y1 default to 0 and x2 and y2 to the last pixel.
        const int64_t v = Has(id) ? Low32(IntegerOf(id)) : absent;
        return Saturate32(clamp ? limit(v, high) : v);
    };
    const int64_t lastX = image.width - 1, lastY = image.height - 1;
    r->x1 = pick(kImgX1, 0, lastX);
    r->y1 = pick(kImgY1, 0, lastY);
    r->x2 = pick(kImgX2, lastX, lastX);
    r->y2 = pick(kImgY2, lastY, lastY);
    auto fine = [&](uint32_t id, int32_t pixel, int64_t last) -> int32_t {
        // When absent, the fine value is the pixel value times 100, so x2 = 99 gives 9900; a given
        // value is clamped to 0..last x 100.
        if (!Has(id)) return Saturate32(int64_t{pixel} * 100);
        const int64_t v = Low32(IntegerOf(id));
        return Saturate32(clamp ? limit(v, last * 100) : v);
    };
    r->fx1 = fine(kImgFineX1, r->x1, lastX);
    r->fy1 = fine(kImgFineY1, r->y1, lastY);
    r->fx2 = fine(kImgFineX2, r->x2, lastX);
    r->fy2 = fine(kImgFineY2, r->y2, lastY);
    // A given fine width is taken as is; otherwise width x 100, or 0, which Resize later refuses.
    r->fw = Has(kImgFineWidth) ? Low32(IntegerOf(kImgFineWidth))
                               : Saturate32(int64_t{Has(kImgWidth) ? Low32(IntegerOf(kImgWidth)) : 0} * 100);
    r->fh = Has(kImgFineHeight) ? Low32(IntegerOf(kImgFineHeight))
                                : Saturate32(int64_t{Has(kImgHeight) ? Low32(IntegerOf(kImgHeight)) : 0} * 100);
}

// The preparation; 1 when there is a target to work on, 0 when the command
// ends without one, -1 after an error.
int Prepare(Request* r) {
    if (!FillArgumentSlots(kCommand)) return -1;
    if (!ArgumentsInRange()) return -1;
    char path[kNodePathSize];
    const int form = ResolveNodePath(path, TextOf(kImgTarget), gLayerBasePath, 0);
    if (form < 0) return -1;
    // Form 1 looks the path up as a folder, otherwise as a leaf.
    r->target = FindNodeByPath(gLayerTreeRoot, path, form == 1 ? kNodeFolder : kNodeLeaf);
    LayerImage* image = LayerImageOf(r->target);
    // No target, or a target without pixels, ends the command with 0 and does nothing.
    if (!image || !image->pixels) return 0;
    if (form == 1) {
        // The operation works on the flattened group.
        MarkWholeImageDirty(image);
        // Pending properties are committed before composing, so the flattened image includes them.
        CommitPendingLayerProperties();
        if (ComposeLayer(r->target, 1) != 0) return -1;
    }
    if (ResolveFurtherLayers(r) != 0) return -1;
    // Rectangles are clamped to the target's size after any composing.
    BuildRectangles(r, *image);
    // v is evaluated before w; a failed evaluation was reported by the evaluator and returns -1.
    if (!EvaluateValue(kImgValue, &r->v) || !EvaluateValue(kImgSecondValue, &r->w)) return -1;
    return 1;
}

// ---- First group --------------------------------------------------------

int Resize(const Request& r, int32_t method) {
    const struct {
        uint32_t id;
        int32_t size;
    } sides[] = {{kImgWidth, r.fw / 100}, {kImgHeight, r.fh / 100}};
    for (const auto& s : sides)
        if (OutOfRange(s.id, s.size, 1, kMaxNewSide)) return -1;
    // The fine values in hundredths are passed, not the whole-pixel sizes just checked.
    return ResizeLayerFromSource(r.target, r.Second(), r.fx1, r.fy1, r.fx2, r.fy2, r.fw, r.fh, r.layerCount,
                                 method);
}

int Rotate(const Request& r) {
    // Any rectangle argument is refused; the whole-image defaults are passed instead. The method
    // is 11 or 12, from the rotate value 1 or 2.
    if (RectangleGiven()) return Refuse(kErrorImgRotateWithRectangle, kImgRotate);
    return RotateLayerFromSource(r.target, r.Second(), r.x1, r.y1, r.x2, r.y2, r.v, r.layerCount,
                                 10 + static_cast<int32_t>(IntegerOf(kImgRotate)));
}

// The effects of the first group in their order of tests.
struct EffectEntry {
    uint32_t argument;
    int32_t effect;
    int32_t mode;          // effect 22's fill mode, else 0
    int64_t highestValue;  // v must lie in 0..highestValue; -1: any v
    int rectangleError;    // refused when arguments 8..11 are given; 0: allowed
};
// Tests run in table order, and only the first effect given runs.
constexpr EffectEntry kEffects[] = {
    {kImgSaturation, kEffectSaturation, 0, 256, 0},
    {kImgColourBalance, kEffectColourBalance, 0, 0xFFFFFF, 0},
    {kImgSepia, kEffectSepia, 0, 0xFFFFFF, 0},
    {kImgBrightness, kEffectBrightness, 0, 256, 0},
    {kImgThreshold, kEffectThreshold, 0, 256, 0},
    {kImgVerticalFlip, kEffectVerticalMirror, 0, 1, 0},
    {kImgHorizontalFlip, kEffectHorizontalMirror, 0, 1, 0},
    {kImgMosaic, kEffectMosaic, 0, 256, kErrorImgMosaicWithRectangle},
    {kImgBoxBlur, kEffectBoxBlur, 0, 256, 0},
    {kImgHorizontalBlur, kEffectHorizontalBlur, 0, 256, 0},
    {kImgVerticalBlur, kEffectVerticalBlur, 0, 256, 0},
    {kImgRunningBlur, kEffectBoxBlurRunning, 0, 256, 0},
    {kImgShuffle, kEffectBlockShuffle, 0, 256, kErrorImgShuffleWithRectangle},
    {kImgHorizontalWave, kEffectHorizontalWave, 0, -1, 0},
    {kImgVerticalWave, kEffectVerticalWave, 0, -1, 0},
    {kImgWave, kEffectWave, 0, -1, 0},
    {kImgSwirl, kEffectSwirl, 0, -1, 0},
    {kImgNegative, kEffectNegative, 0, 1, 0},
    {kImgFillColour, kEffectFillOrAlpha, kFillColour, -1, 0},
    {kImgFillAlpha, kEffectFillOrAlpha, kFillAlpha, -1, 0},
    {kImgFillPixel, kEffectFillOrAlpha, kFillPixel, -1, 0},
};

int RunEffect(const Request& r, int32_t effect, int32_t mode) {
    return ApplyPixelEffect(effect, r.target, r.Second(), r.x1, r.y1, r.x2, r.y2, r.v, r.w, r.layerCount, mode);
}

// The first group's operation; *ran tells whether one was present.
int RunFirstGroup(const Request& r, bool* ran) {
    *ran = true;
    if (Has(kImgResizeNearest)) return Resize(r, kResampleNearest);
    const uint32_t resizes[] = {kImgResize20, kImgResize30, kImgResize40, kImgResize50};
    for (int i = 0; i < 4; ++i)
        if (Has(resizes[i])) return Resize(r, 20 + 10 * i + static_cast<int32_t>(IntegerOf(resizes[i])));
    if (Has(kImgRotate)) return Rotate(r);
    for (const EffectEntry& e : kEffects) {
        if (!Has(e.argument)) continue;
        // v is checked against the entry's range; waves, swirl and the three fills take any v.
        if (e.highestValue >= 0 && OutOfRange(kImgValue, r.v, 0, e.highestValue)) return -1;
        // Mosaic and shuffle refuse an explicit rectangle after the v check.
        if (e.rectangleError && RectangleGiven()) return Refuse(e.rectangleError, e.argument);
        return RunEffect(r, e.effect, e.mode);
    }
    *ran = false;
    return 0;
}

// ---- Text -----------------------------------------------------------------

GlyphStyle CurrentSlotStyle() {
    // An out-of-range current slot falls back to slot 0.
    const FontSlot& slot = gFontSlots[gCurrentFontSlot >= 0 && gCurrentFontSlot < kFontSlotCount ? gCurrentFontSlot : 0];
    GlyphStyle style;
    style.colour = slot.colour;
    style.secondColour = slot.secondColour;
    style.direction = static_cast<int8_t>(slot.direction);
    style.rotation = static_cast<int8_t>(slot.rotation);
    style.characterSize = slot.characterSize;
    style.lineHeight = slot.lineHeight;
    style.bold = slot.bold;
    style.smoothing = slot.smoothing;
    style.glyphFlag = slot.glyphFlag;
    return style;
}

// One character after another from (x1, y1), no line breaking.
int DrawText(const Request& r) {
    // The slot is set even when no text is drawn; it lasts only until ProcessLayerImage resets it.
    if (Has(kImgFontSlot)) SetCurrentFontSlot(static_cast<int32_t>(IntegerOf(kImgFontSlot)));
    if (!Has(kImgDrawText)) return 0;
    // A draw request without text fails with -1 and no report here.
    if (!Has(kImgText)) return -1;
    const GlyphStyle style = CurrentSlotStyle();
    const char* text = TextOf(kImgText);
    int32_t x = r.x1;
    for (size_t i = 0; text[i];) {
        char character[3] = {text[i], 0, 0};
        size_t length = 1;
        // A lead byte followed by a non-NUL byte forms one 2-byte character; a lead byte at the
        // end of the text is drawn alone.
        if (IsLeadByte(static_cast<uint8_t>(text[i])) && text[i + 1]) {
            character[1] = text[i + 1];
            length = 2;
        }
        // x advances by the width DrawTextGlyph returns, saturated to 32 bits; y stays at y1, with
        // no line breaks.
        x = Saturate32(int64_t{x} + DrawTextGlyph(character, style, r.v, x, r.y1, r.target));
        i += length;
    }
    return 0;
}

// ---- Second group ---------------------------------------------------------

int RunSecondGroup(const Request& r) {
    TreeNode* second = r.Second();
    const uint32_t needSecond[] = {kImgBlend, kImgBlendKeepingOpacity, kImgCrossfade,
                                   kImgTransition, kImgKeepDiffering, kImgKeepEqual};
    // The first of these arguments present needs a second layer; without one the command is
    // refused under that argument's name.
    for (uint32_t id : needSecond)
        if (Has(id)) {
            if (!second) return Refuse(kErrorImgBlendWithoutSecond, id);
            break;
        }
    if (Has(kImgBlend)) return BlendLayerOnto(r.target, second, r.x1, r.y1);
    if (Has(kImgBlendKeepingOpacity)) return BlendLayerOntoWithDestOpacity(r.target, second, r.x1, r.y1);
    // The third layer may be null when it was not given.
    if (Has(kImgCrossfade)) return BlendLayerWithOpacity(r.target, second, r.layers[1], r.x1, r.y1, r.v);
    if (Has(kImgTransition))
        return CrossfadeLayersByMask(r.target, second, r.layers[1], r.layers[2], r.x1, r.y1, r.v, r.w);
    if (Has(kImgKeepDiffering)) return KeepDifferingPixels(r.target, second, r.x1, r.y1);
    if (Has(kImgKeepEqual)) return KeepEqualPixels(r.target, second, r.x1, r.y1);
    if (Has(kImgTrim)) {
        // The trim value must lie in 0..15.
        if (OutOfRange(kImgValue, r.v, 0, 15)) return -1;
        return TrimTransparentBorders(r.target, second, r.layerCount, r.v);
    }
    if (Has(kImgCanvas)) return ResizeLayerCanvas(r.target, second, r.layerCount, r.x1, r.x2, r.y1, r.y2);
    const struct {
        uint32_t id;
        int32_t effect;
    } copies[] = {{kImgCopyWithProperties, kEffectCopyWithProperties}, {kImgCopy, kEffectCopy}};
    for (const auto& c : copies)
        if (Has(c.id)) {
            if (!second) return Refuse(kErrorImgCopyWithoutSecond, c.id);
            return RunEffect(r, c.effect, 0);
        }
    const struct {
        uint32_t id;
        int32_t mode;
    } swaps[] = {{kImgSwap, 1}, {kImgSwapAll, 2}};
    for (const auto& s : swaps)
        if (Has(s.id)) {
            // A given rectangle is refused before the second layer is checked.
            if (RectangleGiven()) return Refuse(kErrorImgSwapWithRectangle, s.id);
            if (!second) return Refuse(kErrorImgSwapWithoutSecond, s.id);
            SwapLayers(r.target, second, s.mode);
            return 0;
        }
    // The paste's result is ignored and the command returns 0.
    if (Has(kImgSpritePaste)) PasteSpriteGpu(r.target, second);  // its result does not count
    return 0;
}

int Run() {
    Request r;
    const int prepared = Prepare(&r);
    // 0 means no target: success with nothing done. -1 means a reported error.
    if (prepared <= 0) return prepared;
    bool ran = false;
    const int first = RunFirstGroup(r, &ran);
    // A first-group operation ends the command with its result; text and the second group are
    // skipped.
    if (ran) return first;
    if (DrawText(r) != 0) return -1;
    return RunSecondGroup(r);
}

}  // namespace

int ProcessLayerImage() {
    const int result = Run();
    // The reset runs whatever the result, so a slot chosen by this command never carries over to
    // the next.
    SetCurrentFontSlot(0);
    return result;
}

// Only 0 continues the script; any other result fails the command.
int8_t CmdProcessLayerImage() { return ProcessLayerImage() == 0 ? kCommandContinue : kCommandFailed; }
