// Handlers whose commands are not built yet. Each one reports error 900060 (fatal)
// with its slot number and ends the task's turn, so a script that reaches it stops
// with a clear message instead of silently doing nothing. Whoever builds a command
// deletes its line here.
#include "core/error_report.h"
#include "script/command_table.h"

#define QV_PENDING_HANDLER(name, slot)                        \
    int8_t name() {                                           \
        ReportError(kErrorCommandNotBuilt, kFatal, slot);     \
        return kCommandFailed;                                \
    }

QV_PENDING_HANDLER(CmdProcessLayerImage, 2)
QV_PENDING_HANDLER(CmdCopyTextToClipboard, 5)
QV_PENDING_HANDLER(CmdReadClipboardText, 6)
QV_PENDING_HANDLER(CmdShowMessageBox, 10)
QV_PENDING_HANDLER(CmdPerformFileOperation, 15)
QV_PENDING_HANDLER(CmdGetFileInfo, 16)
QV_PENDING_HANDLER(CmdOpenFlashMovie, 17)
QV_PENDING_HANDLER(CmdCloseFlashMovie, 18)
QV_PENDING_HANDLER(CmdGetFlashMovieInfo, 19)
QV_PENDING_HANDLER(CmdSetMenuItem, 48)
QV_PENDING_HANDLER(CmdShowPopupMenu, 49)
QV_PENDING_HANDLER(CmdDeleteMenuItem, 50)
QV_PENDING_HANDLER(CmdGetMenuItemInfo, 51)
QV_PENDING_HANDLER(CmdPlayMovie, 56)
QV_PENDING_HANDLER(CmdCloseMovie, 57)
QV_PENDING_HANDLER(CmdGetMovieInfo, 58)
QV_PENDING_HANDLER(CmdReadRegistryValue, 61)
QV_PENDING_HANDLER(CmdSetTrayIcon, 83)
QV_PENDING_HANDLER(CmdDecodeAnimFrame, 92)
QV_PENDING_HANDLER(CmdFreeAnimFile, 93)
QV_PENDING_HANDLER(CmdGetAnimFileInfo, 94)
QV_PENDING_HANDLER(CmdCallNumberedFunction, 99)
