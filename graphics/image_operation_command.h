// The image operation command: one script command through which every image
// operation on layers is reached. It resolves the target and up to three more
// layers, builds the pixel and fine rectangles and the values v and w, and runs
// at most one operation of the first group (resize, rotate, pixel effects),
// then the text drawing, then at most one operation of the second group
// (blends, transition, keep, trim, canvas, copies, swaps, sprite paste). The
// first argument present in each group's order chooses its operation.
#pragma once
#include <cstdint>

// Argument ids of the command. "Flag" arguments act by their presence.
enum ImageOperationArgument : uint32_t {
    kImgTarget = 0,  // path of the target layer; a trailing "/" names a folder
    kImgSecond = 1,
    kImgThird = 2,
    kImgFourth = 3,
    kImgValue = 5,        // v, an expression evaluated here (low 32 bits)
    kImgSecondValue = 6,  // w, the same
    kImgText = 7,
    kImgX1 = 8,
    kImgY1 = 9,
    kImgX2 = 10,
    kImgY2 = 11,
    kImgWidth = 12,
    kImgHeight = 13,
    kImgFineX1 = 14,  // 1/100 pixel
    kImgFineY1 = 15,
    kImgFineX2 = 16,
    kImgFineY2 = 17,
    kImgFineWidth = 18,
    kImgFineHeight = 19,
    kImgResizeNearest = 20,
    kImgResize20 = 21,  // method 20 + n
    kImgResize30 = 22,
    kImgResize40 = 23,
    kImgResize50 = 24,
    kImgRotate = 25,  // mode 10 + n, angle v
    kImgSaturation = 27,
    kImgColourBalance = 28,
    kImgSepia = 29,
    kImgBlend = 30,
    kImgBlendKeepingOpacity = 31,
    kImgCrossfade = 32,
    kImgTransition = 33,
    kImgKeepDiffering = 34,
    kImgKeepEqual = 35,
    kImgTrim = 36,
    kImgCanvas = 37,
    kImgBrightness = 38,
    kImgThreshold = 39,
    kImgVerticalFlip = 40,
    kImgHorizontalFlip = 41,
    kImgMosaic = 42,
    kImgBoxBlur = 43,
    kImgHorizontalBlur = 44,
    kImgVerticalBlur = 45,
    kImgRunningBlur = 46,
    kImgShuffle = 47,
    kImgHorizontalWave = 48,
    kImgVerticalWave = 49,
    kImgWave = 50,
    kImgNegative = 51,
    kImgFillColour = 52,
    kImgFillAlpha = 53,
    kImgFillPixel = 54,
    kImgSwirl = 55,
    kImgFontSlot = 56,
    kImgDrawText = 57,
    kImgCopyWithProperties = 58,
    kImgCopy = 59,
    kImgSwap = 60,
    kImgSwapAll = 61,
    kImgSpritePaste = 62,
};

// The command's work; 0 to go on, -1 after an error. The current font slot is
// 0 again afterwards, whatever path ends it.
int ProcessLayerImage();
