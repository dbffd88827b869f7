#include "graphics/layer_operations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/window_records.h"
#include "core/error_report.h"
#include "core/frame_counters.h"
#include "core/tree_roots.h"
#include "graphics/blend_tables.h"
#include "graphics/image_decoding.h"
#include "graphics/layer_compositor.h"
#include "script/assignment_operators.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_primitives.h"
#include "graphics/texture_path.h"
#include "script/command_arguments.h"
#include "script/option_flags.h"
#include "script/script_data.h"

namespace {

constexpr uint32_t kSetLayerCommand = 1;

// The mouse position and game size of a window record.
bool WindowPointOfRecord(int32_t window, int32_t* x, int32_t* y, int32_t* gameWidth, int32_t* gameHeight) {
    const WindowRecord* record = window >= 0 && window < kWindowCount ? gWindows[window] : nullptr;
    if (!record) return false;
    *x = record->mouseX.load();
    *y = record->mouseY.load();
    *gameWidth = record->gameWidth;
    *gameHeight = record->gameHeight;
    return true;
}

// レイヤ画像とマスクレイヤ画像のサイズが異なります。
constexpr char kMaskSizeMismatch[] =
    "\x83\x8c\x83\x43\x83\x84\x89\xe6\x91\x9c\x82\xc6\x83\x7d\x83\x58\x83\x4e\x83\x8c\x83\x43\x83"
    "\x84\x89\xe6\x91\x9c\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xaa\x88\xd9\x82\xc8\x82\xe8\x82\xdc"
    "\x82\xb7\x81\x42";

template <class T>
T Saturate(int64_t v) {
    return static_cast<T>(std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// A value stored into a narrower field of the record keeps its low bits: the
// set operator is not clamped, so 40000 set into a 16-bit field reads -25536.
template <class T>
T LowBits(int64_t v) {
    return static_cast<T>(v);
}

// A float drawing value as the integer the operators work on.
int64_t TruncateToInteger(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

void CopyPath(char* out, const char* text) {
    const size_t length = text ? strnlen(text, kLayerPathBufferSize - 1) : 0;
    if (length) std::memcpy(out, text, length);
    out[length] = 0;
}

// A layer path made absolute against the current layer folder: 1 folder form,
// 0 leaf form, -1 after the resolver's report.
int ResolveLayerPath(char* out, const char* path) {
    return ResolveNodePath(out, path ? path : "", gLayerBasePath, 0);
}

// The layer named by a path argument, or null; -1 in *failed when it does not resolve.
TreeNode* LookUpLayer(const char* path, bool* failed) {
    char resolved[kNodePathSize];
    const int form = ResolveLayerPath(resolved, path);
    *failed = form < 0;
    if (form < 0) return nullptr;
    return FindNodeByPath(gLayerTreeRoot, resolved, form == 1 ? kNodeFolder : kNodeLeaf);
}

// Crops or pads the image to width x height: the overlapping top-left part is
// kept, the rest becomes opaque black. An empty size leaves an image without
// pixels.
bool CropOrPadImage(LayerImage* image, int32_t width, int32_t height, const char* name) {
    if (IsTooLargeImageSize(width, height)) {
        ShowImageTooLargeBox(width, height);
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return false;
    }
    uint8_t* pixels = NewImagePixelBuffer(width, height);
    if (!pixels) {
        ReportScriptError(kErrorFileOutOfMemory, kFatal, name);
        return false;
    }
    const size_t imageBytes = ImagePixelBytes(width, height);
    gPixelPrimitives.fillDwords(pixels, static_cast<int32_t>(imageBytes), 0xFF000000u);
    if (HasImagePixels(*image) && imageBytes > 0) {
        const int32_t w = std::min(width, image->width);
        const int32_t h = std::min(height, image->height);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(pixels + static_cast<size_t>(y) * width * 4,
                        image->pixels + static_cast<size_t>(y) * image->width * 4,
                        static_cast<size_t>(w) * 4);
    }
    FreePixelBuffer(image->pixels);
    image->pixels = pixels;
    image->width = width;
    image->height = height;
    return true;
}

// The part of a value that a stored field changes; true when it differs.
template <class T>
bool Store(T* field, T value) {
    if (*field == value) return false;
    *field = value;
    return true;
}

}  // namespace

bool (*gWindowPointForLayers)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) = WindowPointOfRecord;
int (*gLayerImageLoader)(LayerImage* image, const char* name) = LoadImageIntoLayer;

namespace {

// The layer a set-layer command works on, as its steps pass it on.
struct LayerToSet {
    const LayerArguments& args;
    char path[kNodePathSize] = {};
    bool folder = false;
    TreeNode* node = nullptr;     // null until found or made
    LayerImage* image = nullptr;  // the node's record, once there is a node
    bool changed = false;         // marks the layer dirty when the command ends

    const LayerArgument& operator[](SetLayerArgument id) const { return args[id]; }
    bool SizeGiven() const { return args[kSetLayerWidth].present || args[kSetLayerHeight].present; }
};

// Only the nineteen blend modes have rows; any other value is the script's error.
bool BlendModeInRange(const LayerArgument& blendMode) {
    if (!blendMode.present || (blendMode.integer >= 0 && blendMode.integer < kBlendModeCount)) return true;
    ReportScriptError(kErrorArgumentOutOfRange, kFatal, GetCommandName(kSetLayerCommand),
                      GetArgumentName(kSetLayerCommand, kSetLayerBlendMode), blendMode.integer, 0,
                      kBlendModeCount - 1);
    return false;
}

// Order: the layer's order key (1 for a new layer without one); an existing
// layer moves to it.
int64_t SetOrder(LayerToSet& layer) {
    const LayerArgument& order = layer[kSetLayerOrder];
    if (!order.present) return 1;
    const int64_t orderKey =
        ApplyOperatorMinClamped(order.op, layer.node ? layer.node->orderKey : 1, order.integer, 1);
    if (layer.node && SetNodeOrder(layer.node, orderKey)) layer.changed = true;
    return orderKey;
}

// Creation: what a layer that does not exist yet becomes.
enum class Creation { kMade, kNothingToMake, kFailed };

// A folder is made blank, at its size and order; without them nothing is made.
Creation CreateFolderLayer(LayerToSet& layer, int64_t orderKey) {
    if (layer[kSetLayerImageFile].present || layer[kSetLayerSharedLayer].present) {
        ReportScriptErrorNoArgs(kErrorImageInFolderForm, kFatal);
        return Creation::kFailed;
    }
    if (!layer[kSetLayerWidth].present || !layer[kSetLayerHeight].present || !layer[kSetLayerOrder].present)
        return Creation::kNothingToMake;
    if (!CreateBlankLayer(layer.path, Saturate<int32_t>(layer[kSetLayerWidth].integer),
                          Saturate<int32_t>(layer[kSetLayerHeight].integer), orderKey))
        return Creation::kFailed;
    layer.node = FindNodeByPath(gLayerTreeRoot, layer.path, kNodeFolder);
    return layer.node ? Creation::kMade : Creation::kFailed;
}

// The record a new leaf is to share, or null after the report.
LayerImage* FindSharedLayer(const LayerArgument& shared) {
    // An empty path names no layer to share: the same error as a missing one,
    // not a silent stop.
    if (!shared.text || !shared.text[0]) {
        ReportScriptError(kErrorLayerMissing, kFatal, GetCommandName(kSetLayerCommand), "");
        return nullptr;
    }
    char sharedPath[kNodePathSize];
    const int sharedForm = ResolveLayerPath(sharedPath, shared.text);
    if (sharedForm < 0) return nullptr;
    LayerImage* image =
        LayerImageOf(FindNodeByPath(gLayerTreeRoot, sharedPath, sharedForm == 1 ? kNodeFolder : kNodeLeaf));
    if (!image) ReportScriptError(kErrorLayerMissing, kFatal, GetCommandName(kSetLayerCommand), sharedPath);
    return image;
}

// A leaf is made for an image file (a new record) or a shared layer (its
// record), and needs an order.
Creation CreateLeafLayer(LayerToSet& layer, int64_t orderKey) {
    if (!layer[kSetLayerImageFile].present && !layer[kSetLayerSharedLayer].present) {
        if (gOptionFlags[1] == 0) return Creation::kNothingToMake;
        ReportScriptError(kErrorLayerMissingNoImage, kFatal, layer.path);
        return Creation::kFailed;
    }
    if (!layer[kSetLayerOrder].present) {
        ReportScriptErrorNoArgs(kErrorNewItemWithoutOrder, kFatal);
        return Creation::kFailed;
    }
    // The shared layer is found before the new node is made, so a missing one
    // leaves no node without a record behind.
    LayerImage* shared = nullptr;
    if (!layer[kSetLayerImageFile].present) {
        shared = FindSharedLayer(layer[kSetLayerSharedLayer]);
        if (!shared) return Creation::kFailed;
    }
    layer.node = CreateTreeNode(gLayerTreeRoot, layer.path, kNodeLeaf, orderKey);
    if (!layer.node) return Creation::kFailed;
    const LayerImage* image = shared ? AttachSharedLayerImage(layer.node, shared) : AttachNewLayerImage(layer.node);
    return image ? Creation::kMade : Creation::kFailed;
}

// Image file: the file loaded into a leaf, a mask layer's blue bytes as its
// alpha, the stored mask-layer path.
bool SetImageFile(LayerToSet& layer) {
    LayerImage* image = layer.image;
    if (layer[kSetLayerImageFile].present) {
        if (layer.folder) {
            ReportScriptErrorNoArgs(kErrorImageInFolderForm, kFatal);
            return false;
        }
        MarkLayerDirtyUpward(layer.node);
        const char* file = layer[kSetLayerImageFile].text;
        if (gLayerImageLoader(image, file ? file : "") != 0) {
            RequestQuit();
            return false;
        }
        layer.changed = true;
    }
    const LayerArgument& maskImage = layer[kSetLayerMaskImage];
    if (maskImage.present && maskImage.text && maskImage.text[0]) {
        bool failed = false;
        const LayerImage* mask = LayerImageOf(LookUpLayer(maskImage.text, &failed));
        if (failed) return false;
        if (mask && mask->pixels && image->pixels) {
            if (mask->width != image->width || mask->height != image->height) {
                ShowMessageBox("", kMaskSizeMismatch);
                RequestQuit();
                return false;
            }
            const size_t count = ImagePixelBytes(image->width, image->height) / 4;
            for (size_t i = 0; i < count; ++i) image->pixels[i * 4 + 3] = mask->pixels[i * 4];
            image->hasAlpha = 1;
            layer.changed = true;
        }
    }
    if (layer[kSetLayerMaskPath].present) CopyPath(image->maskLayerPath, layer[kSetLayerMaskPath].text);
    return true;
}

// Display: visibility and opacity wait for the frame's commit.
void SetPendingDisplay(LayerToSet& layer) {
    LayerImage* image = layer.image;
    if (layer[kSetLayerVisible].present) {
        image->pendingVisible = static_cast<uint8_t>(layer[kSetLayerVisible].integer);
        image->pendingVisibleFlag = 1;
    }
    const LayerArgument& opacity = layer[kSetLayerOpacity];
    if (opacity.present) {
        image->pendingOpacity =
            LowBits<int16_t>(ApplyOperatorClamped(opacity.op, image->opacity, opacity.integer, 0, 256));
        image->pendingOpacityFlag = 1;
    }
}

// Geometry: the position; a folder's canvas takes a new size at once.
void SetPosition(LayerToSet& layer) {
    for (const SetLayerArgument id : {kSetLayerX, kSetLayerY}) {
        const LayerArgument& a = layer[id];
        if (!a.present) continue;
        int64_t& field = id == kSetLayerX ? layer.image->x : layer.image->y;
        const int64_t value = ApplyOperator(a.op, field, a.integer);
        if (value == field) continue;
        if (layer.folder)
            MarkLayerChainDirty(layer.node);
        else
            MarkLayerDirtyUpward(layer.node);
        field = value;
        layer.changed = true;
    }
}

// The width, then the height: each is stored, and the canvas is made anew at
// the size only while both are above 0; a folder of width 0 (or less) keeps its
// size, draws nothing and the game goes on. When both steps leave a canvas,
// only the second one's is made and composed (the first one's would be
// replaced at once); the size checks still come in the steps' order.
bool ResizeFolder(LayerToSet& layer) {
    LayerImage* image = layer.image;
    const int32_t oldWidth = image->width, oldHeight = image->height;
    for (const SetLayerArgument id : {kSetLayerWidth, kSetLayerHeight}) {
        if (!layer[id].present) continue;
        MarkLayerChainDirty(layer.node);
        (id == kSetLayerWidth ? image->width : image->height) = Saturate<int32_t>(layer[id].integer);
        if (IsEmptyImageSize(image->width, image->height)) continue;
        if (IsTooLargeImageSize(image->width, image->height)) {
            ShowImageTooLargeBox(image->width, image->height);
            ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
            // The canvas was not made for the new size, so the record keeps
            // the size that its canvas has.
            image->width = oldWidth;
            image->height = oldHeight;
            return false;
        }
    }
    if (IsEmptyImageSize(image->width, image->height)) return true;
    image->dirtyFlag = 1;
    image->wholeImageFlag = 1;
    image->dirtyRect = {0, 0, image->width - 1, image->height - 1};
    if (!ResizeLayerCanvas(image, image->width, image->height, layer.path)) {
        image->width = oldWidth;
        image->height = oldHeight;
        return false;
    }
    MarkLayerChainDirty(layer.node);
    CommitPendingLayerProperties();
    ComposeLayerTree(layer.node, 1, 0);
    return true;
}

// A leaf's size crops or pads the image file just loaded.
bool CropOrPadLeaf(LayerToSet& layer) {
    if (!layer[kSetLayerImageFile].present) {
        ReportScriptErrorNoArgs(kErrorLayerSizeWithoutImage, kFatal);
        return false;
    }
    if (!layer[kSetLayerWidth].present || !layer[kSetLayerHeight].present) {
        ReportScriptErrorNoArgs(kErrorLayerSizeIncomplete, kFatal);
        return false;
    }
    MarkLayerDirtyUpward(layer.node);
    if (!CropOrPadImage(layer.image, Saturate<int32_t>(layer[kSetLayerWidth].integer),
                        Saturate<int32_t>(layer[kSetLayerHeight].integer), layer.path))
        return false;
    MarkLayerDirtyUpward(layer.node);
    return true;
}

bool SetGeometry(LayerToSet& layer) {
    SetPosition(layer);
    if (!layer.SizeGiven()) return true;
    return layer.folder ? ResizeFolder(layer) : CropOrPadLeaf(layer);
}

// A given argument applied with its operator, which keeps it within lo..hi
// except for the set operator; true when the stored value changed.
template <class T>
bool StoreClamped(const LayerArgument& a, T* field, int64_t lo, int64_t hi) {
    return a.present && Store(field, LowBits<T>(ApplyOperatorClamped(a.op, *field, a.integer, lo, hi)));
}

// Display properties: mask, blend mode, the values of the texture drawing
// path, the screen capture and the script's own value. Those that are stored
// count as a change when the stored value differs.
void SetDisplayProperties(LayerToSet& layer) {
    LayerImage* image = layer.image;
    bool& changed = layer.changed;
    changed |= StoreClamped(layer[kSetLayerMaskProgress], &image->maskProgress, 0, 256);
    if (layer[kSetLayerMaskVagueness].present)
        changed |= Store(&image->maskVagueness, LowBits<int16_t>(layer[kSetLayerMaskVagueness].integer));
    if (layer[kSetLayerBlendMode].present)
        changed |= Store(&image->blendMode, static_cast<int8_t>(layer[kSetLayerBlendMode].integer));
    const std::pair<SetLayerArgument, int64_t*> drawIntegers[] = {
        {kSetLayerDrawPositionX, &image->drawPositionX}, {kSetLayerDrawPositionY, &image->drawPositionY},
        {kSetLayerDrawScaleX, &image->drawScaleX},       {kSetLayerDrawScaleY, &image->drawScaleY},
        {kSetLayerDrawValue1, &image->drawValues[0]},    {kSetLayerDrawValue2, &image->drawValues[1]},
    };
    for (const auto& [id, field] : drawIntegers) {
        const LayerArgument& a = layer[id];
        if (a.present) changed |= Store(field, ApplyOperator(a.op, *field, a.integer));
    }
    const SetLayerArgument drawFloats[] = {kSetLayerDrawFloat1, kSetLayerDrawFloat2, kSetLayerDrawFloat3};
    for (int i = 0; i < 3; ++i) {
        const LayerArgument& a = layer[drawFloats[i]];
        if (!a.present) continue;
        const int64_t value =
            ApplyOperator(a.op, TruncateToInteger(image->drawFloats[i]), TruncateToInteger(a.number));
        changed |= Store(&image->drawFloats[i], static_cast<float>(value));
    }
    changed |= StoreClamped(layer[kSetLayerSaturation], &image->saturation, 0, 256);
    changed |= StoreClamped(layer[kSetLayerColourBalance], &image->colourBalance, 0, 0x1000000);
    if (layer[kSetLayerDrawingByte].present)
        changed |= Store(&image->drawingByte, static_cast<uint8_t>(layer[kSetLayerDrawingByte].integer));
    if (layer[kSetLayerSecondLayer].present) {
        char copy[kLayerPathBufferSize];
        CopyPath(copy, layer[kSetLayerSecondLayer].text);
        if (std::strcmp(copy, image->secondLayerPath) != 0) {
            std::memcpy(image->secondLayerPath, copy, sizeof copy);
            changed = true;
        }
    }
    changed |= StoreClamped(layer[kSetLayerDrawingLevel], &image->drawingLevel, 0, 256);
    changed |= StoreClamped(layer[kSetLayerResample], &image->resampleFlag, 0, 1);
    // The screen capture reads back what the texture path drew; without it the
    // layer keeps its pixels.
    if (layer[kSetLayerCapture].present) CaptureScreenToLayer(layer.node);
    const LayerArgument& scriptValue = layer[kSetLayerScriptValue];
    if (scriptValue.present) image->scriptValue = ApplyOperator(scriptValue.op, image->scriptValue, scriptValue.integer);
}

}  // namespace

int SetLayer(const LayerArguments& args) {
    if (!BlendModeInRange(args[kSetLayerBlendMode])) return -1;
    LayerToSet layer{args};
    const int form = ResolveLayerPath(layer.path, args[kSetLayerPath].text);
    if (form < 0) return -1;
    layer.folder = form == 1;
    layer.node = FindNodeByPath(gLayerTreeRoot, layer.path, layer.folder ? kNodeFolder : kNodeLeaf);
    const int64_t orderKey = SetOrder(layer);
    if (!layer.node) {
        const Creation made = layer.folder ? CreateFolderLayer(layer, orderKey) : CreateLeafLayer(layer, orderKey);
        if (made != Creation::kMade) return made == Creation::kNothingToMake ? 0 : -1;
    }
    layer.image = LayerImageOf(layer.node);
    if (!layer.image) return -1;
    if (!SetImageFile(layer)) return -1;
    SetPendingDisplay(layer);
    if (!SetGeometry(layer)) return -1;
    SetDisplayProperties(layer);
    if (layer.changed) MarkLayerDirtyUpward(layer.node);
    return 0;
}

int DeleteLayer(const LayerArguments& args) {
    char path[kNodePathSize];
    const int form = ResolveLayerPath(path, args[kDeleteLayerPath].text);
    if (form < 0) return -1;
    TreeNode* node = FindNodeByPath(gLayerTreeRoot, path, form == 1 ? kNodeFolder : kNodeLeaf);
    if (!node || !LayerImageOf(node)) return 0;
    MarkLayerDirtyUpward(node);
    if (form == 1)
        DestroyLayerSubtree(node);
    else
        DestroyLayer(node);
    return 0;
}

namespace {

// The pixel of a layer at (x, y) of its own image, or false outside it.
bool PixelAt(const LayerImage& image, int64_t x, int64_t y, uint32_t* pixel) {
    if (!image.pixels || x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    const uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4;
    *pixel = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return true;
}

// The pixel under a window point (the point colour, alpha and pixel queries);
// false gives -1.
bool PixelUnderWindowPoint(const TreeNode* node, const LayerImage& image, const LayerArguments& args,
                           int64_t window, uint32_t* pixel) {
    if (!gWindowPointForLayers) return false;
    int32_t mx = 0, my = 0, gameWidth = 0, gameHeight = 0;
    if (!gWindowPointForLayers(static_cast<int32_t>(std::clamp<int64_t>(window, 0, 3)), &mx, &my,
                               &gameWidth, &gameHeight))
        return false;
    const int64_t px = args[kLayerInfoPixelX].present ? args[kLayerInfoPixelX].integer : mx;
    const int64_t py = args[kLayerInfoPixelY].present ? args[kLayerInfoPixelY].integer : my;
    if (px < 0 || py < 0 || px >= gameWidth || py >= gameHeight) return false;
    int64_t left = 0, top = 0;
    for (const TreeNode* n = node; n && n->parent; n = n->parent) {
        if (const LayerImage* r = LayerImageOf(n)) {
            left = AddSaturated(left, r->x);
            top = AddSaturated(top, r->y);
        }
    }
    return PixelAt(image, AddSaturated(px, left == INT64_MIN ? INT64_MAX : -left),
                   AddSaturated(py, top == INT64_MIN ? INT64_MAX : -top), pixel);
}

// The first or last row or column holding a pixel whose alpha is not 0.
int64_t AlphaBound(const LayerImage& image, int64_t which) {
    if (which < 1 || which > 4) return 0;
    if (!image.pixels) return -1;
    const int32_t w = image.width, h = image.height;
    auto alpha = [&](int32_t x, int32_t y) {
        return image.pixels[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4 + 3];
    };
    int64_t left = w, right = -1, top = h, bottom = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (alpha(x, y)) {
                left = std::min<int64_t>(left, x);
                right = std::max<int64_t>(right, x);
                top = std::min<int64_t>(top, y);
                bottom = std::max<int64_t>(bottom, y);
            }
    if (right < 0) return -1;
    return which == 1 ? top : which == 2 ? bottom : which == 3 ? left : right;
}

}  // namespace

int GetLayerInfo(const LayerArguments& args, LayerInfoResult* result) {
    *result = LayerInfoResult{};
    char path[kNodePathSize];
    const int form = ResolveLayerPath(path, args[kLayerInfoPath].text);
    if (form < 0) return -1;
    const TreeNode* node = FindNodeByPath(gLayerTreeRoot, path, form == 1 ? kNodeFolder : kNodeLeaf);
    const LayerImage* image = LayerImageOf(node);
    if (!image) return 0;

    auto integer = [&](int64_t v) {
        result->kind = LayerInfoResult::kInteger;
        result->integer = v;
        return 0;
    };
    if (args[kLayerInfoExists].present) return integer(1);
    if (args[kLayerInfoVisible].present) return integer(image->visible);
    if (args[kLayerInfoOpacity].present) return integer(image->opacity);
    if (args[kLayerInfoMaskProgress].present) return integer(image->maskProgress);
    if (args[kLayerInfoMaskPath].present) {
        result->kind = LayerInfoResult::kText;
        CopyPath(result->text, image->maskLayerPath);
        return 0;
    }
    if (args[kLayerInfoMaskVagueness].present) return integer(image->maskVagueness);
    if (args[kLayerInfoX].present) return integer(image->x);
    if (args[kLayerInfoY].present) return integer(image->y);
    if (args[kLayerInfoOrder].present) return integer(node->orderKey);
    if (args[kLayerInfoBlendMode].present) return integer(image->blendMode);
    if (args[kLayerInfoWidth].present) return integer(image->width);
    if (args[kLayerInfoHeight].present) return integer(image->height);
    for (int id = kLayerInfoPointColour; id <= kLayerInfoPointPixel; ++id) {
        if (!args[id].present) continue;
        uint32_t p = 0;
        if (!PixelUnderWindowPoint(node, *image, args, args[id].integer, &p)) return integer(-1);
        if (id == kLayerInfoPointColour) return integer(p & 0xFFFFFF);
        if (id == kLayerInfoPointAlpha) return integer(p >> 24);
        return integer(p);
    }
    if (args[kLayerInfoPixelColour].present) {
        if (!args[kLayerInfoPixelX].present || !args[kLayerInfoPixelY].present) {
            ReportScriptErrorNoArgs(kErrorPixelWithoutCoordinates, kFatal);
            return -1;
        }
        uint32_t p = 0;
        if (!PixelAt(*image, args[kLayerInfoPixelX].integer, args[kLayerInfoPixelY].integer, &p))
            return integer(-1);
        return integer(p & 0xFFFFFF);
    }
    if (args[kLayerInfoAlphaBound].present)
        return integer(AlphaBound(*image, args[kLayerInfoAlphaBound].integer));
    if (args[kLayerInfoScriptValue].present) return integer(image->scriptValue);
    return integer(0);
}
