// The tray icon (slot 83): one icon of window 0 in the desktop's notification
// area, its picture from a 16 x 16 layer, its tooltip and its menu. Its clicks
// come back as the icon's mouse messages to window 0.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/screen_geometry.h"
#include "core/tree_roots.h"
#include "core/window_records.h"
#include "engine/command_handlers.h"
#include "engine/desktop_commands.h"
#include "engine/engine_windows.h"
#include "engine/menus.h"
#include "engine/mouse_cursor.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "platform/clipboard.h"
#include "platform/text_encoding.h"
#include "platform/tray_item.h"
#include "platform/window_messages.h"
#include "platform/window_system.h"
#include "script/command_arguments.h"
#include "script/command_table.h"

namespace {

constexpr uint32_t kTrayIconCommand = 83;
enum TrayArgument : uint32_t { kArgShow = 0, kArgTooltip = 1, kArgLayer = 2, kArgMenu = 3 };

// The icon's mouse messages, as window 0 receives them.
constexpr intptr_t kLeftButtonDown = 0x0201;
constexpr intptr_t kLeftDoubleClick = 0x0203;
constexpr intptr_t kRightButtonUp = 0x0205;

// "ICON ERR.\r\nレイヤサイズが %dx%d ではありません。"
constexpr char kLayerSizeWrong[] =
    "ICON ERR.\r\n\x83\x8c\x83\x43\x83\x84\x83\x54\x83\x43\x83\x59\x82\xaa %dx%d "
    "\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";

struct TrayIconState {
    bool shown = false;
    std::vector<uint32_t> picture;  // ARGB, 16 x 16; empty: the program icon
    std::string tooltip;            // Shift-JIS, at most 63 bytes
};
TrayIconState gTray;
// Where the desktop asked for the menu, for the window procedure.
std::atomic<int> gMenuX{0}, gMenuY{0};

void PostIconMessage(TrayClick click, int x, int y) {
    gMenuX = x;
    gMenuY = y;
    WindowRecord* main = gWindows[0];
    if (!main || !main->window) return;
    PostWindowMessage(main->window, kTrayCallbackMessage, kTrayIconId,
                      click == TrayClick::kActivate ? kLeftButtonDown : kRightButtonUp);
}

// The layer's pixels as the icon's picture; empty (after the size box) when the
// layer is not 16 x 16.
std::vector<uint32_t> IconPicture(TreeNode* layer) {
    LayerCursorPicture picture;
    if (!ReadLayerCursorPicture(layer, &picture)) return {};
    if (picture.width != kTrayIconSize || picture.height != kTrayIconSize) {
        ShowMessageBox("", kLayerSizeWrong, kTrayIconSize, kTrayIconSize);
        return {};
    }
    std::vector<uint32_t> argb;
    argb.reserve(kTrayIconSize * kTrayIconSize);
    for (int y = 0; y < kTrayIconSize; ++y) {
        const uint8_t* row = picture.pixels + static_cast<ptrdiff_t>(y) * picture.pitch;
        for (int x = 0; x < kTrayIconSize; ++x) {
            const uint8_t* p = row + x * 4;  // B, G, R, A
            argb.push_back(uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
        }
    }
    return argb;
}

void ShowIcon(TreeNode* layer) {
    gTray.picture = layer ? IconPicture(layer) : std::vector<uint32_t>{};
    TrayItemContent content;
    content.tooltipUtf8 = SjisToUtf8(gTray.tooltip);
    content.argb = gTray.picture;
    content.width = content.argb.empty() ? 0 : kTrayIconSize;
    content.height = content.width;
    SetTrayClickHandler(PostIconMessage);
    // Without a notification area the icon is kept as shown: the game runs on.
    ShowTrayItem(content);
    gTray.shown = true;
}

}  // namespace

void ResetTrayIconState() {
    RemoveTrayIcon();
    gTray = {};
}

void RemoveTrayIcon() {
    if (!gTray.shown) return;
    gTray.shown = false;
    gTray.picture.clear();
    HideTrayItem();
}

TrayIconView CurrentTrayIcon() { return {gTray.shown, !gTray.picture.empty(), gTray.tooltip}; }

void HandleTrayIconMessage(uint32_t mouseMessage) {
    WindowRecord* main = gWindows[0];
    if (!main) return;
    if (mouseMessage == kLeftButtonDown) {
        if (main->window) RaisePlatformWindow(main->window);
        InvalidateWindowLayer(main);
    } else if (mouseMessage == kLeftDoubleClick || mouseMessage == kRightButtonUp) {
        if (main->window) RaisePlatformWindow(main->window);
        if (main->screenLayer && main->screenLayer->payload) {
            static_cast<LayerImage*>(main->screenLayer->payload)->wholeImageFlag = 1;
            MarkLayerChainDirty(main->screenLayer);
        }
        OpenTrayMenuAt(gMenuX - gScreenGeometry.presentOffsetX, gMenuY - gScreenGeometry.presentOffsetY);
    }
}

int8_t CmdSetTrayIcon() {
    if (!FillArgumentSlots(kTrayIconCommand)) return kCommandFailed;
    TreeNode* layer = nullptr;
    if (const ArgumentSlot* path = FindArgument(kArgLayer)) {
        char resolved[kNodePathSize];
        if (ResolveNodePath(resolved, path->text ? path->text : "", gLayerBasePath, 0) < 0) return kCommandFailed;
        layer = FindNodeByPath(gLayerTreeRoot, resolved, kNodeAnyKind);
        if (!layer) return kCommandContinue;
    }
    // The tooltip holds 63 bytes: a longer one is cut at a character boundary.
    if (const ArgumentSlot* tip = FindArgument(kArgTooltip))
        gTray.tooltip = CutAtCharacter(tip->text ? tip->text : "", kTrayTooltipMaxBytes);
    if (const ArgumentSlot* show = FindArgument(kArgShow)) {
        if (show->value == 1)
            ShowIcon(layer);
        else
            RemoveTrayIcon();
    }
    if (const ArgumentSlot* menu = FindArgument(kArgMenu)) {
        char resolved[kNodePathSize];
        if (ResolveNodePath(resolved, menu->text ? menu->text : "", gMenuBasePath, 0) < 0) return kCommandFailed;
        // Built now, so a path that cannot be followed is reported at this
        // command; a menu that names nothing keeps the one set before.
        BuildTrayMenu(resolved);
    }
    return kCommandContinue;
}

void ResetDesktopCommandState() {
    ResetCommentDialogState();
    ResetTrayIconState();
    ResetNullClipboard();
}
