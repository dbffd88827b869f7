// The three layer commands as plain operations over evaluated arguments: create
// or change a layer, delete a layer, query a layer. The script handlers fill a
// LayerArguments table from their argument slots and call these.
#pragma once
#include <cstdint>

#include "core/named_trees.h"
#include "graphics/layer_image.h"

// Argument ids of the layer commands run from 0 to 38.
inline constexpr int kLayerArgumentCount = 39;

// Argument ids of the set-layer command, grouped as it applies them (an absent
// argument does nothing). Ids 13 to 28 are values of the texture drawing path:
// this engine stores them in the record and draws on the CPU.
enum SetLayerArgument : int {
    kSetLayerPath = 0,             // the layer; a trailing "/" selects the folder form
    // Order and creation.
    kSetLayerOrder = 5,            // z-order key; a new layer needs one
    kSetLayerWidth = 6,            // a new folder's size; a folder's new size; a leaf's crop
    kSetLayerHeight = 7,
    // Image file.
    kSetLayerImageFile = 29,
    kSetLayerSharedLayer = 30,     // a layer whose record a new layer shares
    kSetLayerMaskImage = 31,       // a layer whose blue bytes become this layer's alpha
    kSetLayerMaskPath = 34,        // mask-layer path stored in the record
    // Display, pending until the frame's commit.
    kSetLayerVisible = 1,
    kSetLayerOpacity = 2,          // 0..256
    // Geometry: the position (the size is width and height above).
    kSetLayerX = 3,
    kSetLayerY = 4,
    // Display properties.
    kSetLayerMaskProgress = 33,    // 0..256
    kSetLayerMaskVagueness = 35,
    kSetLayerBlendMode = 36,
    kSetLayerAcceptedOnly = 12,    // accepted, does nothing
    kSetLayerDrawPositionX = 14,   // 1/100 pixel
    kSetLayerDrawPositionY = 15,
    kSetLayerDrawScaleX = 16,      // 1/100 percent
    kSetLayerDrawScaleY = 17,
    kSetLayerDrawFloat1 = 18,      // three float values, changed as integers
    kSetLayerDrawFloat2 = 19,
    kSetLayerDrawFloat3 = 20,
    kSetLayerDrawValue1 = 21,
    kSetLayerDrawValue2 = 22,
    kSetLayerSaturation = 23,      // 0..256
    kSetLayerColourBalance = 24,   // 0..0x1000000
    kSetLayerDrawingByte = 25,
    kSetLayerSecondLayer = 26,     // second layer path
    kSetLayerDrawingLevel = 27,    // 0..256
    kSetLayerResample = 28,        // 0..1
    kSetLayerCapture = 13,         // capture the screen into the layer
    kSetLayerScriptValue = 38,     // kept for the scripts, read back by the query
};

enum DeleteLayerArgument : int { kDeleteLayerPath = 0 };

// Argument ids of the layer query: the first present property id (in the order
// the query tests them) chooses the value written to the output.
enum LayerInfoArgument : int {
    kLayerInfoPath = 0,
    kLayerInfoExists = 1,
    kLayerInfoVisible = 2,
    kLayerInfoOpacity = 3,
    kLayerInfoX = 4,
    kLayerInfoY = 5,
    kLayerInfoOrder = 6,
    kLayerInfoMaskProgress = 8,
    kLayerInfoMaskPath = 9,
    kLayerInfoMaskVagueness = 10,
    kLayerInfoBlendMode = 11,
    kLayerInfoWidth = 12,
    kLayerInfoHeight = 13,
    kLayerInfoPointColour = 14,  // value: a window number; colour under its mouse point
    kLayerInfoPointAlpha = 15,
    kLayerInfoPointPixel = 16,
    kLayerInfoPixelColour = 17,  // colour at (kLayerInfoPixelX, kLayerInfoPixelY)
    kLayerInfoAlphaBound = 18,   // value: 1 top, 2 bottom, 3 left, 4 right
    kLayerInfoScriptValue = 19,
    kLayerInfoOutput = 20,
    kLayerInfoPixelX = 21,       // replaces the window point's x for ids 14 to 16
    kLayerInfoPixelY = 22,
};

struct LayerArgument {
    bool present = false;
    int32_t op = 0;            // assignment operator: 0 set, 1 add, 2 subtract, 3 multiply, 4 divide
    int64_t integer = 0;
    double number = 0;         // number arguments (the three float drawing values)
    const char* text = nullptr;  // path and text arguments (Shift-JIS)
};

struct LayerArguments {
    LayerArgument id[kLayerArgumentCount];
    LayerArgument& operator[](int i) { return id[i]; }
    const LayerArgument& operator[](int i) const { return id[i]; }
};

// Creates or changes the layer named by argument 0 (a trailing "/" selects the
// folder form). Returns 0 to go on, -1 after a reported error or a requested quit.
int SetLayer(const LayerArguments& args);
// Deletes the layer named by argument 0, a folder with its whole subtree. A
// missing layer is no error. Returns 0, or -1 when the path does not resolve.
int DeleteLayer(const LayerArguments& args);

// What the query writes into its output element.
struct LayerInfoResult {
    enum Kind : uint8_t {
        kMissing,   // no such layer: 0 into a number element, "" into a text element
        kInteger,
        kText,
    } kind = kMissing;
    int64_t integer = 0;
    char text[kLayerPathBufferSize] = {};
};
// Queries the layer named by argument 0; the first present property argument
// chooses the value. Returns 0, or -1 after a reported error (the output is then
// not to be written).
int GetLayerInfo(const LayerArguments& args, LayerInfoResult* result);


// Where the mouse stands in a window (game pixels) and the window's game size;
// false for a window that does not exist. Reads the window records unless a test
// replaces it.
extern bool (*gWindowPointForLayers)(int32_t window, int32_t* x, int32_t* y, int32_t* gameWidth,
                                     int32_t* gameHeight);

// The image decoder that the layer command loads files with (the engine's by
// default; tests may replace it).
extern int (*gLayerImageLoader)(LayerImage* image, const char* name);
