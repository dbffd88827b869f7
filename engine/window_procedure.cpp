// The window procedure of the engine's windows: what each message does, the
// close behaviours, and the values recorded for scripts.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/screen_geometry.h"
#include "engine/desktop_commands.h"
#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "engine/menus.h"
#include "engine/mouse_cursor.h"
#include "graphics/layer_tree.h"
#include "core/window_config.h"
#include "engine/window_mode.h"
#include "engine/window_sizing.h"
#include "graphics/presentation.h"
#include "media/movie_state.h"
#include "platform/dialogs.h"
#include "platform/window_system.h"

namespace {

// "終了します。よろしいですか？"
constexpr const char* kQuitQuestion =
    "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";

// The dropped files, replaced by each drop; read by scripts on the frame thread.
std::mutex gDroppedLock;
std::vector<std::array<char, kDroppedFileNameSize>> gDroppedNames;

void StoreDroppedFiles(uintptr_t dropList) {
    uint32_t count = std::min(GetDroppedFileCount(dropList), kMaxDroppedFiles);
    std::vector<std::array<char, kDroppedFileNameSize>> names(count);
    // At most 260 bytes, never half a character.
    for (uint32_t i = 0; i < count; ++i)
        CopyTextCut(names[i].data(), kDroppedFileNameSize, GetDroppedFileName(dropList, i).c_str());
    std::lock_guard lock(gDroppedLock);
    gDroppedNames.swap(names);
    gWindowEvents.droppedFileCount = count;
}

// A left click on the drag layer's picture is left to the input sampling, which
// turns it into a drag of the main window by its caption.
void TestDragLayerClick(WindowRecord* record, intptr_t lParam) {
    if (!gDragLayer.enabled || !gDragLayer.node || !gDragLayer.image) return;
    // The layer's absolute position (its node's position plus every ancestor's
    // up to the root) and its picture come from the layer tree.
    const LayerPicture p = GetLayerAbsolutePicture(gDragLayer.node, gDragLayer.image);
    if (IsDragLayerHit(record->mouseX, record->mouseY, p.x, p.y, p.width, p.height, p.pixels, p.pitch)) {
        gDragClick.lParam = lParam;
        gDragClick.window = static_cast<uint8_t>(record->index + 1);
    }
}

}  // namespace

bool CopyDroppedFileName(uint32_t index, char out[kDroppedFileNameSize]) {
    std::lock_guard lock(gDroppedLock);
    if (index >= gDroppedNames.size()) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, gDroppedNames[index].data(), kDroppedFileNameSize);
    return true;
}

bool IsDragLayerHit(int32_t mx, int32_t my, int32_t ax, int32_t ay, int32_t width, int32_t height,
                    const uint8_t* pixels, int32_t pitch) {
    if (!pixels || mx < 0 || my < 0 || width <= 0 || height <= 0) return false;
    // Inside the picture wherever the layer lies (not only near the window's origin).
    int64_t px = int64_t{mx} - ax, py = int64_t{my} - ay;
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    const uint8_t* pixel = pixels + py * pitch + px * 4;
    uint32_t colour = pixel[0] + pixel[1] * 256u + pixel[2] * 65536u;
    return colour > 0;
}

void InvalidateWindowLayer(WindowRecord* record) { RepaintWindowLayer(record); }

namespace {
// A system command the main window took changes its mode on the frame
// thread, after the default processing: the mode has the last word.
void ChangeMainWindowModeAfter(WindowRecord* record, uintptr_t command) {
    if (record->index != 0) return;
    const uintptr_t kind = command & kSysCommandMask;
    if (kind != SC_MINIMIZE && kind != SC_MAXIMIZE && kind != SC_RESTORE) return;
    const ModeEvent event = kind == SC_MINIMIZE   ? ModeEvent::kMinimise
                            : kind == SC_MAXIMIZE ? ModeEvent::kMaximise
                                                  : ModeEvent::kRestore;
    RunOnFrameThread([event] { ChangeMainWindowMode(event); });
}
}  // namespace

int HandleSysCommand(WindowRecord* record, WindowHandle window, uintptr_t command) {
    if (command == kResetWindowSizeCommand) {
        // Scripts see it as a menu choice; the engine does nothing else with it.
        gWindowEvents.menuCommand = static_cast<int64_t>(kResetWindowSizeCommand);
        return 0;
    }
    uint8_t requestValue = static_cast<uint8_t>(record->index + 1);
    switch (command & kSysCommandMask) {
        case SC_MINIMIZE:
            gWindowEvents.minimiseRequest = requestValue;
            return record->minimiseAllowed ? 1 : 0;
        case SC_MAXIMIZE:
            gWindowEvents.maximiseRequest = requestValue;
            // Nor does a window that covers the screen take a maximise.
            return record->maximiseAllowed && (record->index != 0 || !gScreenGeometry.mode.FullScreen()) ? 1 : 0;
        case SC_CLOSE:
            switch (record->closeBehaviour) {
                case kCloseRequestOnly:
                    gWindowEvents.closeRequest = 1;
                    return 0;
                case kCloseConfirm: {
                    gFramesSuspended = 1;
                    // The cursor must be there to answer.
                    RequestCursorShow();
                    ApplyPendingShowCursor();
                    int answer = ShowPlatformMessageBox(ReadWindowConfig().gameTitle, kQuitQuestion,
                                                        DialogButtons::kYesNo, DialogIcon::kInformation, 0);
                    gFramesSuspended = 0;
                    if (answer != kAnswerYes) return 0;
                    gQuitRequested = 1;
                    return 1;
                }
                case kCloseThisWindowOnly:
                    return 1;
                default:
                    gQuitRequested = 1;
                    return 1;
            }
        default:
            return 1;
    }
}

intptr_t MainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* record = static_cast<WindowRecord*>(GetPlatformWindowUserData(window));
    if (!record) return DefaultWindowProc(window, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY:
            if (record->index == 0) RemoveTrayIcon();
            if (record->closeBehaviour != kCloseThisWindowOnly) {
                DestroyWindowMenus(kMenuSetBar);
                PostQuitMessage(0);
            }
            if (record->window == window) record->window = 0;
            break;
        case WM_MOVE:
        case WM_DISPLAYCHANGE:
            if (record->index == 0) RunOnFrameThread([record] { FollowMainWindowScreen(record); });
            break;
        case WM_SIZE: {
            const int32_t width = LowWord(static_cast<uintptr_t>(lParam)), height = HighWord(static_cast<uintptr_t>(lParam));
            RunOnFrameThread([record, wParam, width, height] { HandleSize(record, wParam, width, height); });
            break;
        }
        case WM_ACTIVATE:
            record->hasFocus = LowWord(wParam) != 0 ? 1 : 0;
            InvalidateWindowLayer(record);
            break;
        case WM_PAINT:
            InvalidateWindowLayer(record);
            break;
        case WM_CLOSE:
            gWindowSlots[record->index] = -1;
            DestroyPlatformWindow(window);
            return 0;
        case WM_KEYDOWN:
            gWindowEvents.lastKey = static_cast<int32_t>(wParam);
            break;
        case WM_SYSKEYDOWN:
            // Alt alone and F10 would open the window menu: not for a game.
            if (wParam == VK_F10 || wParam == VK_MENU) return 0;
            break;
        case WM_COMMAND:
            gWindowEvents.menuCommand = LowWord(wParam);
            break;
        case WM_SYSCOMMAND: {
            if (!HandleSysCommand(record, window, wParam)) return 0;
            const intptr_t result = DefaultWindowProc(window, message, wParam, lParam);
            ChangeMainWindowModeAfter(record, wParam);
            return result;
        }
        case WM_MOUSEMOVE:
            gWindowEvents.mouseMoved = 0x80;
            return 0;
        case WM_LBUTTONDOWN:
            gWindowEvents.lastMouseButton = 1;
            TestDragLayerClick(record, lParam);
            return 0;
        case WM_RBUTTONDOWN:
            gWindowEvents.lastMouseButton = 2;
            return 0;
        case WM_MBUTTONDOWN:
            gWindowEvents.lastMouseButton = 4;
            return 0;
        case WM_MOUSEWHEEL:
            gWindowEvents.wheelDelta = static_cast<int16_t>(HighWord(wParam));
            return 0;
        case WM_DROPFILES:
            StoreDroppedFiles(wParam);
            break;
        case MM_MCINOTIFY:
            HandleMovieDeviceNotify(wParam, lParam);
            return 0;
        case kTrayCallbackMessage:
            if (record->index == 0 && wParam == kTrayIconId) {
                HandleTrayIconMessage(static_cast<uint32_t>(lParam));
                return 0;
            }
            break;
        case kMovieEventMessage:
            HandleMovieGraphEvents(lParam);
            break;
        default:
            break;
    }
    return DefaultWindowProc(window, message, wParam, lParam);
}
