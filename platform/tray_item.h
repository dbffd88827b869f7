// The notification-area icon as a StatusNotifierItem on the session bus. The
// item runs its own GLib loop on a thread of its own while it is shown; clicks
// come back through the handler, called on that thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TrayItemContent {
    std::string tooltipUtf8;
    // Premultiplied-free ARGB, one 32-bit value per pixel, row by row; empty for
    // the program's own icon.
    std::vector<uint32_t> argb;
    int width = 0;
    int height = 0;
};

enum class TrayClick : uint8_t { kActivate, kContextMenu };
using TrayClickHandler = std::function<void(TrayClick click, int x, int y)>;
void SetTrayClickHandler(TrayClickHandler handler);

// Shows the item or updates the shown one; true while a watcher (the
// desktop's notification area) holds it. Only a session bus that runs already
// is used. Without a watcher the item stays on the bus and registers when one
// appears (false until then); without a bus nothing is kept. Either way one
// line on standard error says why, once a process.
bool ShowTrayItem(const TrayItemContent& content);
// Takes the item off the bus (nothing when it is not shown).
void HideTrayItem();
// The bus name the item owns while it is on the bus ("" otherwise).
std::string TrayItemBusName();
