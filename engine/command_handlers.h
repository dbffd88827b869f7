// Every script command's handler, by slot, and the list that fills the command
// table with them (see script/command_table.h for what a handler returns).
#pragma once
#include <cstdint>

#include "script/command_table.h"

// Hands the list of every command and its slot to the script loader.
void InstallCommandHandlers();

// The handlers, grouped by the file that defines them; the slot after each.

// script/command_arguments.cpp: commands whose whole work is checking their arguments
int8_t CmdCheckArgumentsOnly0();      // 0
int8_t CmdCheckArgumentsOnly14();     // 14
int8_t CmdCheckArgumentsOnly52();     // 52
int8_t CmdCheckArgumentsOnly53();     // 53
int8_t CmdCheckArgumentsOnly54();     // 54
int8_t CmdCheckArgumentsOnly59();     // 59
int8_t CmdCheckArgumentsOnly71();     // 71
int8_t CmdCheckArgumentsOnly84();     // 84

// script/command_table.cpp: DoNothing (script/command_table.h) in the slots of the
// commands without an effect: 9, 37, 60, 63, 65, 66 and 67

// script/flow_commands.cpp
int8_t CmdTestBlockBranch();          // 11
int8_t CmdEndProgram();               // 12
int8_t CmdJumpToLabel();              // 28
int8_t CmdCallLabel();                // 29
int8_t CmdOpenBlock();                // 30
int8_t CmdJumpToBlockEnd();           // 31
int8_t CmdLeaveBlocks();              // 32
int8_t CmdRestartBlock();             // 33
int8_t CmdCloseBlock();               // 34
int8_t CmdCheckLabelExists();         // 38
int8_t CmdStartCountedLoop();         // 41
int8_t CmdBreakCountedLoop();         // 42
int8_t CmdContinueCountedLoop();      // 43
int8_t CmdIterateCountedLoop();       // 44
int8_t CmdReturnFromCall();           // 62

// script/variable_commands.cpp
int8_t CmdDeclareFloatVariable();     // 20
int8_t CmdDeclareIntVariable();       // 36
int8_t CmdAssignVariable();           // 39
int8_t CmdDeclareStringVariable();    // 75
int8_t CmdGetScriptFileInfo();        // 77
int8_t CmdGetVariableInfo();          // 86

// script/edit_variable_command.cpp
int8_t CmdEditVariable();             // 85

// script/csv_commands.cpp
int8_t CmdReadCsvFile();              // 7
int8_t CmdCountCsvFields();           // 8

// script/math_commands.cpp
int8_t CmdComputeMathFunction();      // 46
int8_t CmdProjectDepthPosition();     // 47

// script/option_flags.cpp
int8_t CmdSetOptionFlags();           // 13

// script/task_commands.cpp
int8_t CmdSetTask();                  // 78
int8_t CmdEndTask();                  // 79
int8_t CmdGetTaskInfo();              // 80
int8_t CmdWait();                     // 87

// graphics/layer_commands.cpp
int8_t CmdSetLayer();                 // 1
int8_t CmdDeleteLayer();              // 3
int8_t CmdGetLayerInfo();             // 4

// graphics/image_operation_command.cpp
int8_t CmdProcessLayerImage();        // 2

// graphics/text_style_commands.cpp
int8_t CmdSetTextStyle();             // 21
int8_t CmdGetTextStyleInfo();         // 22

// graphics/message_commands.cpp
int8_t CmdEndMessageText();           // 64
int8_t CmdSetMessageWindow();         // 81
int8_t CmdGetMessageWindowInfo();     // 82
int8_t CmdAppendMessageText();        // 91
int8_t CmdAppendMessageValue();       // 95

// graphics/anim_commands.cpp
int8_t CmdDecodeAnimFrame();          // 92
int8_t CmdFreeAnimFile();             // 93
int8_t CmdGetAnimFileInfo();          // 94

// media/sound_commands.cpp
int8_t CmdSetSound();                 // 72
int8_t CmdDeleteSound();              // 73
int8_t CmdGetSoundInfo();             // 74

// media/movie_commands.cpp
int8_t CmdPlayMovie();                // 56
int8_t CmdCloseMovie();               // 57
int8_t CmdGetMovieInfo();             // 58

// media/embedded_player_commands.cpp
int8_t CmdOpenFlashMovie();           // 17
int8_t CmdCloseFlashMovie();          // 18
int8_t CmdGetFlashMovieInfo();        // 19

// engine/clipboard_commands.cpp
int8_t CmdCopyTextToClipboard();      // 5
int8_t CmdReadClipboardText();        // 6

// engine/dialog_commands.cpp
int8_t CmdShowMessageBox();           // 10
int8_t CmdCallNumberedFunction();     // 99

// engine/file_commands.cpp
int8_t CmdPerformFileOperation();     // 15

// engine/file_info_command.cpp
int8_t CmdGetFileInfo();              // 16

// engine/system_commands.cpp
int8_t CmdSetFrameRate();             // 23
int8_t CmdSetSystemSettings();        // 76

// engine/input_commands.cpp
int8_t CmdSetInputEnabled();          // 35
int8_t CmdSetMouseCursor();           // 55

// engine/save_commands.cpp
int8_t CmdLoadSaveData();             // 40
int8_t CmdSaveData();                 // 69
int8_t CmdClearSaveCache();           // 70

// engine/menu_commands.cpp
int8_t CmdSetMenuItem();              // 48
int8_t CmdShowPopupMenu();            // 49
int8_t CmdDeleteMenuItem();           // 50
int8_t CmdGetMenuItemInfo();          // 51

// engine/registry_command.cpp
int8_t CmdReadRegistryValue();        // 61

// engine/tray_icon.cpp
int8_t CmdSetTrayIcon();              // 83

// engine/window_commands.cpp
int8_t CmdSetWindow();                // 88
int8_t CmdHideSubWindow();            // 89
int8_t CmdGetWindowInfo();            // 90
