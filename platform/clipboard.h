// The desktop's clipboard, as Shift-JIS text for the engine. The SDL backend
// uses the real clipboard (converted to and from UTF-8); the null backend keeps
// a clipboard of its own, so headless runs and tests behave alike.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// Puts `sjis` on the clipboard; false when no clipboard can be reached (then
// nothing changed).
bool SetHostClipboardText(std::string_view sjis);
// The clipboard's text in Shift-JIS; nothing when it holds no text or cannot
// be reached.
std::optional<std::string> GetHostClipboardText();
// Empties the null backend's clipboard (start-up of a session).
void ResetNullClipboard();
