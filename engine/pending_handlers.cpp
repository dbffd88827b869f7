// Handlers whose commands are not built yet. Each one reports error 900060 (fatal,
// with the script file and line like every command error) with its slot number
// and ends the task's turn, so a script that reaches it stops with a clear
// message instead of silently doing nothing. Whoever builds a command deletes
// its line here.
#include "core/error_codes.h"
#include "core/error_report.h"
#include "engine/command_handlers.h"

#define QV_PENDING_HANDLER(name, slot)                          \
    int8_t name() {                                             \
        ReportScriptError(kErrorCommandNotBuilt, kFatal, slot); \
        return kCommandFailed;                                  \
    }

QV_PENDING_HANDLER(CmdCopyTextToClipboard, 5)
QV_PENDING_HANDLER(CmdReadClipboardText, 6)
QV_PENDING_HANDLER(CmdShowMessageBox, 10)
QV_PENDING_HANDLER(CmdSetMenuItem, 48)
QV_PENDING_HANDLER(CmdShowPopupMenu, 49)
QV_PENDING_HANDLER(CmdDeleteMenuItem, 50)
QV_PENDING_HANDLER(CmdGetMenuItemInfo, 51)
QV_PENDING_HANDLER(CmdSetTrayIcon, 83)
QV_PENDING_HANDLER(CmdCallNumberedFunction, 99)
