// Window records and the creation of the engine's windows.
#include "engine/engine_windows.h"

#include <cstring>
#include <new>

#include "core/engine_state.h"
#include "core/shift_jis.h"
#include "core/window_config.h"
#include "platform/menus.h"
#include "platform/window_system.h"

constexpr const char* kMenuBarClassName = "qvMncl";

void CopyTextCut(char* out, size_t size, const char* text) {
    size_t used = 0;
    if (text) {
        for (size_t i = 0; text[i];) {
            size_t length = 1 + kCharByteLengthTable[static_cast<uint8_t>(text[i])];
            if (length == 2 && text[i + 1] == 0) break;  // a lone lead byte at the end
            if (used + length > size - 1) break;
            std::memcpy(out + used, text + i, length);
            used += length;
            i += length;
        }
    }
    out[used] = 0;
}

int AllocWindowRecords() {
    for (int i = 0; i < kWindowCount; ++i) {
        gWindowSlots[i] = -1;
        if (!gWindows[i]) {
            gWindows[i] = new (std::nothrow) WindowRecord;
            if (!gWindows[i]) return -1;
        }
        InitWindowRecord(gWindows[i], i);
    }
    return 0;
}

WindowRecord* InitWindowRecord(WindowRecord* record, int32_t index) {
    record->index = index;
    gWindowEvents.mouseMoved = 0;
    gWindowEvents.wheelDelta = 0;
    record->autoHideRunning = 0;
    record->autoHideStart = 0;
    record->shown = 0;
    record->alpha = 0;
    record->hasFocus = 0;
    record->screenLayer = nullptr;
    record->menuPath[0] = 0;
    record->drawn = 0;
    record->classRegistered = 0;
    return record;
}

int InitWindowRecordDisplay(WindowRecord* record, const char* caption) {
    record->alpha = 256;
    record->closeBehaviour = kCloseConfirm;
    record->minimiseAllowed = 1;
    record->maximiseAllowed = record->index == 0 ? 1 : 0;
    if (record->index != 0) record->shown = 1;
    record->revealOnMove = record->revealOnButton = record->revealOnWheel = 1;
    CopyTextCut(record->caption, sizeof record->caption, caption);
    record->bitmapInfo = {40, record->gameWidth, record->gameHeight, 1, 32};  // everything else 0
    return 0;
}

int CreateEngineWindow(WindowRecord* record, const char* className, const char* caption) {
    // Window classes do not exist here; the byte only says the window was made once.
    record->classRegistered = 1;

    WindowConfigValues config = ReadWindowConfig();
    bool mainWindow = record->index == 0;
    WindowCreateInfo info;
    info.className = className;
    info.title = caption;
    info.clientWidth = record->gameWidth;
    info.clientHeight = record->gameHeight;
    info.proc = MainWindowProc;
    info.userData = record;  // with the window from its first message on
    if (mainWindow && !config.framedWindow) {
        // A bare popup without a taskbar button, kept out of the always-on-top band.
        info.style = {false, false, true, false};
    } else {
        info.style.resizable = mainWindow && config.sizingFrame;
        // The main window can be maximised from its frame (the maximised mode).
        info.style.maximizeBox = mainWindow;
        info.style.topmost = config.framedWindow && config.screenSaver;
    }

    // Centred on the work area; a sub window of a framed main window starts at (0, 0).
    int areaX = 0, areaY = 0, areaW = 0, areaH = 0;
    if ((mainWindow || !config.framedWindow) && GetDesktopWorkArea(&areaX, &areaY, &areaW, &areaH)) {
        info.x = areaX + areaW / 2 - record->gameWidth / 2;
        info.y = areaY + areaH / 2 - record->gameHeight / 2;
    }

    WindowHandle window = CreatePlatformWindow(info);
    if (!window) return 0;
    record->window = window;
    // The window menu's item "ウィンドウサイズ初期化" (kResetWindowSizeCommand) has no
    // place here: the desktop owns the window menu. HandleSysCommand still knows it.
    // Dropped files are accepted by every window of the window system.
    return 1;
}

int CreateMenuBarWindow() {
    WindowCreateInfo info;
    info.className = kMenuBarClassName;
    info.title = kMenuBarClassName;
    info.clientWidth = gWindows[0] ? gWindows[0]->gameWidth : 1;
    info.clientHeight = GetPlatformMenuBarHeight();
    info.style = {false, false, true, true};
    info.proc = MenuBarWindowProc;
    WindowHandle window = CreatePlatformWindow(info);
    if (!window) return -1;
    // The window is nothing but the menu bar the full-screen game shows at its top.
    SetPlatformWindowBarOnly(window, true);
    gMenuBarWindow.window = window;
    gMenuBarWindow.height = GetPlatformMenuBarHeight();
    gMenuBarWindow.shown = 1;
    return 0;
}

intptr_t MenuBarWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_COMMAND) gWindowEvents.menuCommand = LowWord(wParam);
    if (message == WM_SYSCOMMAND && (wParam & kSysCommandMask) == SC_CLOSE) return 0;
    return DefaultWindowProc(window, message, wParam, lParam);
}

void DispatchWaitingMessages() {
    PumpResult result = PumpWindowMessages();
    if (result.quit) {
        gQuitExitCode = result.exitCode;
        gLoopAlive = 0;
    }
}

void ShowMainWindowIfConfigured() {
    WindowRecord* main = gWindows[0];
    if (main && main->shown && gWindowSlots[0] != -1) ShowPlatformWindow(main->window);
}

void CloseMainWindowWithoutAsking() {
    WindowRecord* main = gWindows[0];
    if (!main) return;
    main->closeBehaviour = kCloseQuit;
    PostWindowMessage(main->window, WM_CLOSE, 0, 0);
}
