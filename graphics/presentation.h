// Presentation: turns a window's screen layer into the pixels its client area
// shows. Window 0 is drawn one to one when its whole picture changed at the
// output size, and otherwise scaled on the CPU into the ScaleBuffer (bilinear or
// nearest, by the settings and the window mode) and centred in full screen and
// the maximised mode; sub windows are drawn one to one. The window system then
// copies the finished frame into the window unchanged.
#pragma once
#include <cstdint>

struct WindowRecord;
struct LayerImage;

// The frame's presentation step for window `index` (0..3): a hidden window
// that shows a frame is painted black once; a shown window whose screen layer
// changed is presented. Returns the quit flag.
int PresentWindow(int index);

// Draws the layer into the window (also the immediate repaint of the window
// procedure). Does nothing while a quit is pending, for an empty compose
// rectangle, a zero output size or a window that does not exist.
void PresentLayerToWindow(WindowRecord* window, LayerImage* layer);

// Paints the window's client area black and marks it as showing no frame.
void PaintWindowBlack(WindowRecord* window);

// The window code's repaint (paint, activation, the tray click, restore): the
// whole screen layer is shown again at once and once more by the next frame.
// When frames run on the game thread the repaint is left to that thread's next
// frame, so a window thread never reads a canvas the game thread is writing.
void RepaintWindowLayer(WindowRecord* window);

// Makes the ScaleBuffer hold a frame of the current output size (4 x width + 4
// + 4 x width x height bytes), reallocating it when it is too small. False
// when no buffer can hold it (a side outside 1..8192, or no memory); the old
// buffer is then kept and nothing may be scaled into it.
bool FitScaleBufferToOutput();
