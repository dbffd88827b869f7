/*
 * Script commands 88, 89 and 90 set, hide and query the engine's windows. Each command fills its
 * argument slots and checks the window index. It then acts only on the arguments present, in a
 * fixed order. A gWindowSlots value of -1 marks an index with no platform window yet; command 88
 * creates one there on first use. Errors are reported and return kCommandFailed, which stops the
 * command with the earlier arguments already applied. ComputeShapeRects turns a layer image into
 * per-row rectangles for the main window's shape.
 */
#include "engine/window_commands.h"

#include <algorithm>
#include <cstdio>

#include "core/config_files.h"
#include "core/error_codes.h"
#include "engine/display_modes.h"
#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/frame_loop.h"
#include "engine/menus.h"
#include "core/program_paths.h"
#include "core/screen_geometry.h"
#include "core/tree_roots.h"
#include "core/window_config.h"
#include "engine/window_mode.h"
#include "engine/window_sizing.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/variables.h"

namespace {

// These numbers fill the argument slots and name the command and its arguments in error reports.
constexpr uint32_t kSetWindowCommand = 88;
constexpr uint32_t kHideSubWindowCommand = 89;
constexpr uint32_t kGetWindowInfoCommand = 90;

const ArgumentSlot* Arg(uint32_t id) { return FindArgument(id); }

// Clamps rather than wraps, so a script value of 5,000,000,000 becomes 2,147,483,647.
int32_t ArgInt(const ArgumentSlot* slot) {
    return static_cast<int32_t>(std::clamp<int64_t>(slot->value, INT32_MIN, INT32_MAX));
}

// Precondition: the index is already checked to lie in 0..kWindowCount-1. CreateSubWindow sets the
// slot to 1 once its window exists.
bool WindowExists(int index) { return gWindowSlots[index] != -1; }

// The window index, checked again here: every record access depends on it.
bool ReadWindowIndex(uint32_t command, uint32_t id, int* index) {
    const ArgumentSlot* slot = Arg(id);
    // A missing index argument reads as 0, the main window.
    const int64_t value = slot ? slot->value : 0;
    // A record pointer that is null is refused like an index out of range. The report gives the
    // value and the range 0..kWindowCount-1.
    if (value < 0 || value >= kWindowCount || !gWindows[value]) {
        ReportScriptError(kErrorArgumentOutOfRange, kFatal, GetCommandName(command), GetArgumentName(command, id),
                          value, 0, kWindowCount - 1);
        return false;
    }
    *index = static_cast<int>(value);
    return true;
}

// Always reports against command 88 and returns kCommandFailed, so callers can return its result
// directly.
int8_t RefuseValue(uint32_t id, int64_t value) {
    ReportScriptError(kErrorWindowValueNotAllowed, kFatal, GetCommandName(kSetWindowCommand),
                      GetArgumentName(kSetWindowCommand, id), value);
    return kCommandFailed;
}

// Resolves a layer path argument against the current layer folder.
bool ResolveLayerArgument(const ArgumentSlot* slot, char* resolved) {
    // A null argument text resolves as an empty path, and a negative result from ResolveNodePath
    // means failure.
    return ResolveNodePath(resolved, slot->text ? slot->text : "", gLayerBasePath, 0) >= 0;
}

int8_t ReportLayerMissing(const char* path) {
    ReportScriptError(kErrorLayerMissing, kFatal, GetCommandName(kSetWindowCommand), path);
    return kCommandFailed;
}

// Resizes the window so that its client keeps the game's aspect at the given
// width or height (the other side follows), limited to the screen.
void ResizeClientKeepingAspect(WindowRecord* record, const ArgumentSlot* width, const ArgumentSlot* height) {
    // Example: with a game size of 640 x 480 and a width of 800, h = 480 * 800 / 640 = 600. The
    // width is first capped at the screen width. If both sides are given, the height pass runs
    // second and its size wins.
    const WindowHandle window = record->window.load();
    const int32_t gw = record->gameWidth, gh = record->gameHeight;
    if (!window || gw <= 0 || gh <= 0) return;
    if (width) {
        const int32_t w = std::min(ArgInt(width), gScreenGeometry.screenWidth);
        // The product is formed in 64 bits so gh * w cannot overflow. A side that truncates to 0
        // skips the resize.
        const int32_t h = static_cast<int32_t>(int64_t{gh} * w / gw);
        if (w > 0 && h > 0) SetPlatformWindowClientSize(window, w, h);
    }
    if (height) {
        const int32_t h = std::min(ArgInt(height), gScreenGeometry.screenHeight);
        const int32_t w = static_cast<int32_t>(int64_t{gw} * h / gh);
        if (w > 0 && h > 0) SetPlatformWindowClientSize(window, w, h);
    }
    // The main window's record follows the request (within its limits).
    int w = 0, h = 0;
    // The size read back from the window system, not the one requested, goes into gNormalWindow
    // before the main window's mode is applied again.
    if (record->index == 0 && (width || height) && GetPlatformWindowClientSize(window, &w, &h)) {
        gNormalWindow.width = w;
        gNormalWindow.height = h;
        ApplyMainWindowMode();
    }
}

// The position and game size are set before the title check, so even a refused call leaves them
// set. A missing or non-positive side defaults to 128. gWindowSlots is marked only after creation
// succeeds, so a failed index stays creatable by the next command.
int8_t CreateSubWindow(int index, WindowRecord* record, bool sizeTaken, int32_t gameWidth, int32_t gameHeight) {
    const ArgumentSlot* title = Arg(kSetWindowTitle);
    record->positionX = record->positionY = 0;
    record->gameWidth = sizeTaken && gameWidth > 0 ? gameWidth : 128;
    record->gameHeight = sizeTaken && gameHeight > 0 ? gameHeight : 128;
    if (!title) {
        ReportScriptError(kErrorWindowNeedsTitle, kFatal, GetCommandName(kSetWindowCommand));
        return kCommandFailed;
    }
    // An empty title becomes a single space, both here and in CmdSetWindow.
    const char* caption = title->text && title->text[0] ? title->text : " ";
    char className[kWindowCaptionSize + 16];
    // The class name joins the instance name and the index; snprintf cuts it to the buffer.
    std::snprintf(className, sizeof className, "%s_sub_%d", gProgramPaths.instanceName, index);
    if (!CreateEngineWindow(record, className, caption)) return kCommandFailed;
    // Only sub windows are shown here.
    if (index > 0) ShowPlatformWindow(record->window.load());
    InitWindowRecordDisplay(record, caption);
    gWindowSlots[index] = 1;
    return kCommandContinue;
}

int8_t ApplyScreenLayer(WindowRecord* record, const ArgumentSlot* slot) {
    char path[kNodePathSize];
    if (!ResolveLayerArgument(slot, path)) return kCommandFailed;
    // The outgoing screen layer loses its flag before the new path is looked up. The new node must
    // be a folder that carries a layer image.
    if (LayerImage* current = LayerImageOf(record->screenLayer)) current->screenLayerFlag = 0;
    TreeNode* node = gLayerTreeRoot ? FindNodeByPath(gLayerTreeRoot, path, kNodeFolder) : nullptr;
    LayerImage* image = LayerImageOf(node);
    if (!node || !image) return ReportLayerMissing(path);
    record->screenLayer = node;
    image->screenLayerFlag = 1;
    // Marking the whole layer dirty makes the next frame redraw all of it from the new screen
    // layer.
    MarkScreenLayerWhollyDirty(record);
    return kCommandContinue;
}

int8_t ApplyMenuPath(WindowRecord* record, const ArgumentSlot* slot) {
    // Empty or absent text clears the menu path. Any non-zero result from SetWindowMenuByPath
    // counts as failure.
    record->menuPath[0] = 0;
    if (slot->text && slot->text[0]) {
        char path[kNodePathSize];
        if (ResolveNodePath(path, slot->text, gMenuBasePath, 0) < 0) return kCommandFailed;
        std::snprintf(record->menuPath, sizeof record->menuPath, "%s", path);
    }
    return SetWindowMenuByPath(record) != 0 ? kCommandFailed : kCommandContinue;
}

// A leaf node is required here, unlike ApplyScreenLayer, which looks for a folder.
TreeNode* FindLayerLeaf(const ArgumentSlot* slot, char* path) {
    if (!ResolveLayerArgument(slot, path)) return nullptr;
    return gLayerTreeRoot ? FindNodeByPath(gLayerTreeRoot, path, kNodeLeaf) : nullptr;
}

void ApplyZOrder(WindowRecord* record, int32_t order) {
    const WindowHandle window = record->window.load();
    // (The window system leaves a style that did not change alone.)
    WindowStyle style = GetPlatformWindowStyle(window);
    // Only order 1 makes the window topmost; every other value clears the flag. Orders 0, 2 and 3
    // also restack the window, and other values change only the style.
    style.topmost = order == 1;
    SetPlatformWindowStyle(window, style);
    switch (order) {
        case 0: RestackPlatformWindow(window, WindowStacking::kTop, 0); break;
        case 2: RestackPlatformWindow(window, WindowStacking::kBottom, 0); break;
        case 3:
            // Order 3 is refused for window 0 in CmdSetWindow, so here a sub window goes behind
            // the main one. Nothing happens without a main record.
            if (gWindows[0]) RestackPlatformWindow(window, WindowStacking::kBehind, gWindows[0]->window.load());
            break;
        default: break;
    }
}

void ApplyMinimize(WindowRecord* record, int32_t value) {
    if (value < 0) return;
    // A negative value is ignored, 0 restores, 2 minimises, and any other positive value hides.
    // For example, 1 maps to kHide, so a sub window is minimised and then hidden.
    const ModeEvent event = value == 0 ? ModeEvent::kShowRestored : value == 2 ? ModeEvent::kMinimise : ModeEvent::kHide;
    if (record->index == 0) {
        // The main window changes state only through its mode machine. A restore also invalidates
        // its layer so the whole picture is redrawn.
        ChangeMainWindowMode(event);
        if (value == 0) InvalidateWindowLayer(record);
        return;
    }
    const WindowHandle window = record->window.load();
    if (value == 0) {
        ShowPlatformWindow(window);
        RestorePlatformWindow(window);
        InvalidateWindowLayer(record);
        return;
    }
    MinimizePlatformWindow(window);
    if (event == ModeEvent::kHide) HidePlatformWindow(window);
}

void ApplySizingFrame(WindowRecord* record, int32_t value) {
    const bool wanted = value != 0;
    // An unchanged setting does nothing. A changed one is stored in both configuration copies even
    // in full screen, where the frame is not touched. Sub windows only record the setting.
    if (wanted == ReadWindowConfig().sizingFrame) return;
    gWindowConfigSource.sizingFrame = wanted;
    gConfig.sizingFrame = wanted ? 1 : 0;
    if (gScreenGeometry.mode.FullScreen()) return;
    // The frame stays where it was as it gains or loses its sizing border.
    if (record->index == 0) ApplyMainWindowMode();
}

// Writes an integer the way slot 90 writes its plain values.
void WriteInt(const ArgumentSlot* out, int64_t value) {
    // Does nothing when there is no output variable. The value is always written as an integer.
    if (out && out->variableNumber != kNoVariable) SetElementInt(out->variableNumber, out->element, value);
}

// Writes ids 2 and 17: an integer or a float variable takes the value as its
// own type; any other type is error 101140.
void WriteDirect(const ArgumentSlot* out, int64_t value) {
    if (!out || out->variableNumber == kNoVariable) return;
    const VariableRecord* variable = FindVariableRecord(out->variableNumber);
    // An output with no variable record falls through to the integer write.
    if (variable && variable->type == kVariableDouble)
        SetElementDouble(out->variableNumber, out->element, static_cast<double>(value));
    else
        SetElementInt(out->variableNumber, out->element, value);
}

// Writes the zero of the output variable's own type. An undeclared variable, or one of any other
// type, is left unchanged.
void ClearOutput(const ArgumentSlot* out) {
    if (!out || out->variableNumber == kNoVariable) return;
    const VariableRecord* variable = FindVariableRecord(out->variableNumber);
    const uint8_t type = variable ? variable->type : kVariableUndeclared;
    if (type == kVariableInt)
        SetElementInt(out->variableNumber, out->element, 0);
    else if (type == kVariableDouble)
        SetElementDouble(out->variableNumber, out->element, 0.0);
    else if (type == kVariableText)
        SetElementString(out->variableNumber, out->element, "");
}

}  // namespace

// Each pixel is 4 bytes. It counts as black when its first three bytes are all zero; the fourth
// byte is ignored. Every maximal run of non-black pixels in a row becomes one rectangle with an
// exclusive right and bottom edge. Example: in row 3 of width 6, pixels 0–1 black, 2–4 coloured
// and 5 black give {2, 3, 5, 4}. Null or empty input gives no rectangles and true.
bool ComputeShapeRects(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                       std::vector<ShapeRect>* rects) {
    rects->clear();
    if (!pixels || width <= 0 || height <= 0) return true;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        int32_t x = 0;
        while (x < width) {
            auto black = [&](int32_t px) { return (row[px * 4] | row[px * 4 + 1] | row[px * 4 + 2]) == 0; };
            while (x < width && black(x)) ++x;
            if (x >= width) break;
            const int32_t first = x;
            while (x < width && !black(x)) ++x;
            // Checked before each push, so false returns with exactly kMaxShapeRects rectangles
            // already collected.
            if (rects->size() >= kMaxShapeRects) return false;
            rects->push_back({first, y, x, y + 1});
        }
    }
    return true;
}

// Shapes window 0. It returns -1 when the main window is missing or not created, when the image is
// empty, when there are too many runs, or when the window system refuses; it returns 0 otherwise.
int SetWindowShapeFromImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
    WindowRecord* main = gWindows[0];
    if (!main || gWindowSlots[0] == -1 || !pixels || width <= 0 || height <= 0) return -1;
    std::vector<ShapeRect> rects;
    if (!ComputeShapeRects(pixels, width, height, pitch, &rects)) return -1;
    return SetPlatformWindowShape(main->window.load(), rects) ? 0 : -1;
}

int8_t CmdSetWindow() {
    if (!FillArgumentSlots(kSetWindowCommand)) return kCommandFailed;
    int index = 0;
    if (!ReadWindowIndex(kSetWindowCommand, kSetWindowIndex, &index)) return kCommandFailed;
    WindowRecord* record = gWindows[index];
    // Game size arguments and client resizing apply only in the normal layout.
    const bool windowed = gScreenGeometry.mode.layout == WindowLayout::kNormal;

    const ArgumentSlot* gameWidth = windowed ? Arg(kSetWindowGameWidth) : nullptr;
    const ArgumentSlot* gameHeight = windowed ? Arg(kSetWindowGameHeight) : nullptr;
    const bool sizeTaken = gameWidth || gameHeight;
    // The client size arguments reach only a window that already exists; at the call that creates
    // a window, they are ignored.
    if (windowed && WindowExists(index))
        ResizeClientKeepingAspect(record, Arg(kSetWindowClientWidth), Arg(kSetWindowClientHeight));

    if (!WindowExists(index)) {
        const int8_t made = CreateSubWindow(index, record, sizeTaken, gameWidth ? ArgInt(gameWidth) : 0,
                                            gameHeight ? ArgInt(gameHeight) : 0);
        if (made != kCommandContinue) return made;
    } else if (sizeTaken) {
        // A side of 0 or less, or beyond what any frame can be, keeps its value.
        auto accept = [](const ArgumentSlot* s, int32_t old) {
            return s && s->value > 0 && s->value <= kMaxScaleBufferWidth ? static_cast<int32_t>(s->value) : old;
        };
        // Example: a width of 800 and a height of -1 on a 640 x 480 window give 800 x 480.
        const int32_t w = accept(gameWidth, record->gameWidth), h = accept(gameHeight, record->gameHeight);
        // Only a real change resizes the client. For the main window, it also updates
        // gNormalWindow and applies the mode again.
        if (w != record->gameWidth || h != record->gameHeight) {
            record->gameWidth = w;
            record->gameHeight = h;
            SetPlatformWindowClientSize(record->window.load(), w, h);
            if (index == 0) {
                gNormalWindow.width = w;
                gNormalWindow.height = h;
                ApplyMainWindowMode();
            }
        }
    }
    // Read only now, because CreateSubWindow may just have made the window.
    const WindowHandle window = record->window.load();

    if (const ArgumentSlot* title = Arg(kSetWindowTitle)) {
        const char* text = title->text && title->text[0] ? title->text : " ";
        // The caption is cut to its buffer, and the stored copy is what the window receives.
        CopyTextCut(record->caption, sizeof record->caption, text);
        SendWindowMessage(window, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(record->caption));
    }
    // The alpha is only stored here.
    if (const ArgumentSlot* alpha = Arg(kSetWindowAlpha)) record->alpha = static_cast<uint32_t>(alpha->value);
    if (const ArgumentSlot* shown = Arg(kSetWindowShown)) {
        // The value is cut to a byte, and a window is shown or hidden only when that byte changes.
        // Read as a signed byte, 1..127 shows and everything else hides; for example, -1 becomes
        // 255, then -1, which hides.
        const auto value = static_cast<uint8_t>(shown->value);
        if (value != record->shown) {
            record->shown = value;
            if (static_cast<int8_t>(value) > 0)
                ShowPlatformWindow(window);
            else
                HidePlatformWindow(window);
        }
    }
    const ArgumentSlot* x = Arg(kSetWindowX);
    const ArgumentSlot* y = Arg(kSetWindowY);
    if (x) record->positionX = ArgInt(x);
    if (y) record->positionY = ArgInt(y);
    // Setting either coordinate moves the frame using the stored value of the other, then raises
    // the window to the top.
    if (x || y) {
        SetPlatformWindowFramePosition(window, record->positionX, record->positionY);
        RestackPlatformWindow(window, WindowStacking::kTop, 0);
    }
    if (const ArgumentSlot* order = Arg(kSetWindowZOrder)) {
        if (index == 0 && order->value == 3) return RefuseValue(kSetWindowZOrder, order->value);
        ApplyZOrder(record, ArgInt(order));
    }
    // Both permissions are only stored, cut to a byte.
    if (const ArgumentSlot* a = Arg(kSetWindowMaximizeAllowed)) record->maximiseAllowed = static_cast<uint8_t>(a->value);
    if (const ArgumentSlot* a = Arg(kSetWindowMinimizeAllowed)) record->minimiseAllowed = static_cast<uint8_t>(a->value);
    if (const ArgumentSlot* close = Arg(kSetWindowCloseBehaviour)) {
        // Only the main window limits this value to 0..2. Sub windows store any value, cut to a
        // byte.
        if (index == 0 && (close->value < 0 || close->value > 2))
            return RefuseValue(kSetWindowCloseBehaviour, close->value);
        record->closeBehaviour = static_cast<uint8_t>(close->value);
    }
    if (const ArgumentSlot* count = Arg(kSetWindowFlashCount)) {
        const ArgumentSlot* interval = Arg(kSetWindowFlashInterval);
        // An absent interval passes 0.
        FlashPlatformWindow(window, ArgInt(count), interval ? ArgInt(interval) : 0);
    }
    if (const ArgumentSlot* screen = Arg(kSetWindowScreenLayer))
        if (ApplyScreenLayer(record, screen) != kCommandContinue) return kCommandFailed;
    if (const ArgumentSlot* menu = Arg(kSetWindowMenuPath))
        if (ApplyMenuPath(record, menu) != kCommandContinue) return kCommandFailed;
    if (const ArgumentSlot* shape = Arg(kSetWindowShape)) {
        char path[kNodePathSize];
        TreeNode* node = FindLayerLeaf(shape, path);
        LayerImage* image = LayerImageOf(node);
        if (!node || !image) return ReportLayerMissing(path);
        // The row pitch is taken as width * 4, so the image rows are read as packed. A shaping
        // failure yields without reporting an error.
        if (SetWindowShapeFromImage(image->pixels, image->width, image->height, image->width * 4) != 0)
            return kCommandYield;
    }
    if (const ArgumentSlot* drag = Arg(kSetWindowDragLayer)) {
        char path[kNodePathSize];
        TreeNode* node = FindLayerLeaf(drag, path);
        if (!node || !LayerImageOf(node)) return ReportLayerMissing(path);
        // gDragLayer is a single global, so each command that sets it replaces the previous drag
        // layer, whichever window it names.
        gDragLayer.node = node;
        gDragLayer.image = LayerImageOf(node);
        gDragLayer.enabled = 1;
    }
    // Ignored in full screen. A value of 1 adds the maximise box, and any other value removes it.
    if (const ArgumentSlot* box = Arg(kSetWindowMaximizeBox); box && !gScreenGeometry.mode.FullScreen()) {
        WindowStyle style = GetPlatformWindowStyle(window);
        style.maximizeBox = box->value == 1;
        SetPlatformWindowStyle(window, style);
    }
    if (const ArgumentSlot* foreground = Arg(kSetWindowForeground))
        if (foreground->value == 1) RaisePlatformWindow(window);
    if (const ArgumentSlot* full = Arg(kSetWindowFullScreen))
        if (index == 0) SetFullScreen(static_cast<uint8_t>(full->value));
    if (const ArgumentSlot* minimize = Arg(kSetWindowMinimize)) ApplyMinimize(record, ArgInt(minimize));
    // The argument's presence alone toggles the state; its value is ignored. The request is
    // posted, so it takes effect later. Restoring also asks for the desktop to be redrawn.
    if (Arg(kSetWindowToggleMaximised)) {
        if (!gScreenGeometry.mode.Maximised()) {
            PostWindowMessage(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        } else {
            PostWindowMessage(window, WM_SYSCOMMAND, SC_RESTORE, 0);
            gDesktopRedrawRequested = 1;
        }
    }
    // The sizing frame is applied last, after every other change.
    if (const ArgumentSlot* frame = Arg(kSetWindowSizingFrame)) ApplySizingFrame(record, ArgInt(frame));
    return kCommandContinue;
}

int8_t CmdHideSubWindow() {
    if (!FillArgumentSlots(kHideSubWindowCommand)) return kCommandFailed;
    const ArgumentSlot* slot = Arg(kHideSubWindowIndex);
    // A command without an index does nothing. Index 0 gets its own error before the range check.
    if (!slot) return kCommandContinue;
    if (slot->value == 0) {
        ReportScriptError(kErrorMainWindowNotHidden, kFatal, GetCommandName(kHideSubWindowCommand),
                          GetArgumentName(kHideSubWindowCommand, kHideSubWindowIndex), slot->value);
        return kCommandFailed;
    }
    int index = 0;
    if (!ReadWindowIndex(kHideSubWindowCommand, kHideSubWindowIndex, &index)) return kCommandFailed;
    // The window is only hidden. Its slot stays marked, so command 88 can show it again without
    // creating it.
    if (WindowExists(index)) HidePlatformWindow(gWindows[index]->window.load());
    return kCommandContinue;
}

int8_t CmdGetWindowInfo() {
    if (!FillArgumentSlots(kGetWindowInfoCommand)) return kCommandFailed;
    int index = 0;
    if (!ReadWindowIndex(kGetWindowInfoCommand, kWindowInfoIndex, &index)) return kCommandFailed;
    // One output variable receives the answer. Only the first selector present, in the order
    // below, is answered.
    const ArgumentSlot* out = Arg(kWindowInfoOutput);
    if (!WindowExists(index)) {
        // An index with no window yet zeroes the output in its own type instead of reporting an
        // error.
        ClearOutput(out);
        return kCommandContinue;
    }
    WindowRecord* record = gWindows[index];
    const WindowHandle window = record->window.load();
    const ScreenGeometry& g = gScreenGeometry;
    int a = 0, b = 0;
    if (HasArgument(kWindowInfoExists)) {
        // Written through WriteDirect, so a float output receives 1.0.
        WriteDirect(out, 1);
    } else if (HasArgument(kWindowInfoAlpha)) {
        WriteInt(out, record->alpha);
    } else if (HasArgument(kWindowInfoShown)) {
        WriteInt(out, record->shown);
    } else if (HasArgument(kWindowInfoFocus)) {
        WriteInt(out, record->hasFocus.load());
    } else if (HasArgument(kWindowInfoCaption)) {
        // The caption reaches only a text variable; any other output is left unchanged.
        const VariableRecord* variable = out ? FindVariableRecord(out->variableNumber) : nullptr;
        if (variable && variable->type == kVariableText) SetElementString(out->variableNumber, out->element, record->caption);
    } else if (HasArgument(kWindowInfoX)) {
        // The stored position is refreshed from the window system when the query succeeds.
        // Otherwise the last stored value is returned.
        if (GetPlatformWindowFramePosition(window, &a, &b)) record->positionX = a;
        WriteInt(out, record->positionX);
    } else if (HasArgument(kWindowInfoY)) {
        if (GetPlatformWindowFramePosition(window, &a, &b)) record->positionY = b;
        WriteInt(out, record->positionY);
    } else if (HasArgument(kWindowInfoGameWidth)) {
        WriteInt(out, record->gameWidth);
    } else if (HasArgument(kWindowInfoGameHeight)) {
        WriteInt(out, record->gameHeight);
    } else if (HasArgument(kWindowInfoClientWidth)) {
        // The client size reads 0 when the query fails.
        WriteInt(out, GetPlatformWindowClientSize(window, &a, &b) ? a : 0);
    } else if (HasArgument(kWindowInfoClientHeight)) {
        WriteInt(out, GetPlatformWindowClientSize(window, &a, &b) ? b : 0);
    } else if (HasArgument(kWindowInfoFullScreen)) {
        // Full screen, maximised and monitor describe the engine's single display state, so every
        // window index gets the same answer.
        WriteInt(out, g.mode.FullScreen());
    } else if (HasArgument(kWindowInfoMaximised)) {
        WriteInt(out, g.mode.Maximised());
    } else if (HasArgument(kWindowInfoMonitor)) {
        WriteInt(out, gCurrentMonitor.load());
    } else if (HasArgument(kWindowInfoMinimised)) {
        // The main window answers from its mode, and a sub window asks the window system.
        WriteDirect(out, (index == 0 ? g.mode.Minimised() : IsPlatformWindowMinimized(window)) ? 1 : 0);
    }
    return kCommandContinue;
}
