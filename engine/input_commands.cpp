// The input switch command and the mouse cursor command.
#include "engine/engine_windows.h"
#include "engine/input_sampling.h"
#include "engine/mouse_cursor.h"
#include "core/named_trees.h"
#include "core/screen_geometry.h"
#include "core/tree_roots.h"
#include "script/command_arguments.h"
#include "script/command_table.h"

namespace {

// Slot numbers of the two commands; FillArgumentSlots fills that command's arguments, and
// FindArgument looks them up by the ids of the enums below.
constexpr uint32_t kSetInputEnabledCommand = 35;
constexpr uint32_t kSetMouseCursorCommand = 55;

enum SetInputEnabledArgument : uint32_t { kInputKeyboard = 0, kInputJoysticks = 1, kInputMouse = 2 };

// A hot spot (8, 9) is read only when a layer (10) is also given.
enum SetMouseCursorArgument : uint32_t {
    kCursorMode = 0,
    kCursorHideDelay = 1,
    kCursorRevealOnMove = 2,
    kCursorRevealOnButton = 3,
    kCursorRevealOnWheel = 4,
    kCursorX = 5,
    kCursorY = 6,
    kCursorShape = 7,
    kCursorHotX = 8,
    kCursorHotY = 9,
    kCursorLayer = 10,
};

// Only the low eight bits are kept, so 257 becomes 1 and 256 becomes 0.
uint8_t LowByte(const ArgumentSlot* slot) { return static_cast<uint8_t>(slot->value); }

// The mode is always stored, but only the three known modes ask for a show or hide. Auto-hide
// shows a hidden cursor unless the main window's auto-hide hid it. The shown mode also stops a
// running auto-hide.
void SetCursorMode(WindowRecord& main, uint8_t mode) {
    gCursorState.mode = mode;
    switch (mode) {
        case kCursorModeHidden:
            if (gCursorState.shown.load()) RequestCursorHide();
            gCursorState.autoHideOn = 0;
            break;
        case kCursorModeAutoHide:
            if (!gCursorState.shown.load() && !main.autoHideRunning) RequestCursorShow();
            gCursorState.autoHideOn = 1;
            break;
        case kCursorModeShown:
            RequestCursorShow();
            gCursorState.autoHideOn = 0;
            main.autoHideRunning = 0;
            break;
        default: break;
    }
}

// Game x, y of window 0 to a desktop position: through the output scaling (so
// the cursor lands on the game pixel even when the picture is scaled) and the
// centring borders.
void MoveCursorTo(WindowRecord& main, int32_t x, int32_t y) {
    // The game position is stored before any conversion, so a later call that gives only x or only
    // y keeps the other coordinate.
    main.mouseX = x;
    main.mouseY = y;
    const ScreenGeometry& g = gScreenGeometry;
    int clientX = x, clientY = y;
    // A game 640 wide shown 1280 wide turns x 100 into client x 200. A zero size on either side
    // leaves the value unscaled, and the 64-bit product cannot overflow.
    if (g.gameWidth > 0 && g.outputWidth > 0) clientX = static_cast<int>(int64_t{x} * g.outputWidth / g.gameWidth);
    if (g.gameHeight > 0 && g.outputHeight > 0) clientY = static_cast<int>(int64_t{y} * g.outputHeight / g.gameHeight);
    // The centring borders are in output pixels, so they are added after scaling.
    clientX += g.presentOffsetX;
    clientY += g.presentOffsetY;
    const WindowHandle handle = main.window.load();
    // Without a window, or when the conversion fails, the host cursor stays put although the
    // stored position has changed.
    if (handle && ClientToScreenPosition(handle, &clientX, &clientY)) SetHostCursorPosition(clientX, clientY);
}

}  // namespace

int8_t CmdSetInputEnabled() {
    if (!FillArgumentSlots(kSetInputEnabledCommand)) return kCommandFailed;
    // Each switch changes only when its argument is given.
    if (const ArgumentSlot* keyboard = FindArgument(kInputKeyboard)) gInputSwitches.keyboardOn = LowByte(keyboard);
    if (const ArgumentSlot* joysticks = FindArgument(kInputJoysticks)) gInputSwitches.joysticksOn = LowByte(joysticks);
    if (const ArgumentSlot* mouse = FindArgument(kInputMouse)) {
        const uint8_t was = gInputSwitches.mouseOn.load(), now = LowByte(mouse);
        // Only a change between exactly 0 and 1 asks for the cursor to be shown or hidden; other
        // values are stored without a request.
        if (was == 1 && now == 0) RequestCursorHide();
        if (was == 0 && now == 1) RequestCursorShow();
        gInputSwitches.mouseOn = now;
    }
    return kCommandContinue;
}

int8_t CmdSetMouseCursor() {
    if (!FillArgumentSlots(kSetMouseCursorCommand)) return kCommandFailed;
    WindowRecord* main = gWindows[0];
    // Without a main window nothing changes, and the command still succeeds.
    if (!main) return kCommandContinue;
    if (const ArgumentSlot* mode = FindArgument(kCursorMode)) SetCursorMode(*main, static_cast<uint8_t>(mode->value));
    if (const ArgumentSlot* delay = FindArgument(kCursorHideDelay)) gCursorState.autoHideDelay = static_cast<uint32_t>(delay->value);
    if (const ArgumentSlot* onMove = FindArgument(kCursorRevealOnMove)) main->revealOnMove = LowByte(onMove);
    if (const ArgumentSlot* onButton = FindArgument(kCursorRevealOnButton)) main->revealOnButton = LowByte(onButton);
    if (const ArgumentSlot* onWheel = FindArgument(kCursorRevealOnWheel)) main->revealOnWheel = LowByte(onWheel);
    const ArgumentSlot* x = FindArgument(kCursorX);
    const ArgumentSlot* y = FindArgument(kCursorY);
    // Given one coordinate, the other comes from the main window's last stored game position.
    if (x || y)
        MoveCursorTo(*main, x ? static_cast<int32_t>(x->value) : main->mouseX.load(),
                     y ? static_cast<int32_t>(y->value) : main->mouseY.load());
    if (const ArgumentSlot* shape = FindArgument(kCursorShape)) SetHostSystemCursor(CursorShapeFromNumber(shape->value));
    if (const ArgumentSlot* layer = FindArgument(kCursorLayer)) {
        const ArgumentSlot* hotX = FindArgument(kCursorHotX);
        const ArgumentSlot* hotY = FindArgument(kCursorHotY);
        // Hot spot values are cut to 16 bits unsigned, so -1 becomes 65535.
        const int32_t hx = hotX ? static_cast<uint16_t>(hotX->value) : 0;
        const int32_t hy = hotY ? static_cast<uint16_t>(hotY->value) : 0;
        char path[kNodePathSize];
        // A layer path that cannot be resolved fails the command. A layer that is not found, or
        // whose picture cannot be read, leaves the cursor as it was.
        if (ResolveNodePath(path, layer->text ? layer->text : "", gLayerBasePath, 0) < 0) return kCommandFailed;
        if (TreeNode* node = FindNodeByPath(gLayerTreeRoot, path, kNodeAnyKind)) {
            LayerCursorPicture picture;
            if (ReadLayerCursorPicture(node, &picture))
                UseLayerCursor(CreateCursorFromLayer(picture.pixels, picture.width, picture.height, picture.pitch,
                                                     picture.width, picture.height, hx, hy));
        }
    }
    return kCommandContinue;
}
