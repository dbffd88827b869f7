// The commands that talk to the desktop outside the game frame: the clipboard,
// message boxes and dialogs, and the tray icon.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The comment dialog's state, the tray icon and the headless clipboard as a
// fresh start finds them.
void ResetDesktopCommandState();
void ResetCommentDialogState();
void ResetTrayIconState();

// The clipboard text as the clipboard command stores it: control bytes dropped,
// at most `limit` bytes read, a two-byte character that starts inside the limit
// kept whole (so the result may hold `limit` + 1 bytes), and a lone lead byte at
// the very end of the text dropped rather than read past.
std::string FilterClipboardText(const std::string& sjis, size_t limit);
inline constexpr size_t kClipboardReadLimit = 1024;

// `sjis` cut to at most `maxBytes` bytes, never inside a two-byte character.
std::string CutAtCharacter(const std::string& sjis, size_t maxBytes);

// The text edited last in the comment dialog (empty before the first OK).
const std::string& LastCommentText();

// Tray icon
inline constexpr int kTrayIconSize = 16;
inline constexpr size_t kTrayTooltipMaxBytes = 63;
// Removes the icon when it is shown (the tray command and the end of window 0).
void RemoveTrayIcon();
// The icon's mouse message, delivered to window 0 by the tray item.
void HandleTrayIconMessage(uint32_t mouseMessage);
struct TrayIconView {
    bool shown;
    bool hasPicture;        // false: the program's own icon
    std::string tooltip;    // Shift-JIS
};
TrayIconView CurrentTrayIcon();
