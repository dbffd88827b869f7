// The three layer commands as plain operations over evaluated arguments: create
// or change a layer, delete a layer, query a layer. The script handlers fill a
// LayerArguments table from their argument slots and call these.
#pragma once
#include <cstdint>

#include "core/named_trees.h"
#include "graphics/layer_image.h"

// Argument ids of the layer commands run from 0 to 38.
inline constexpr int kLayerArgumentCount = 39;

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
