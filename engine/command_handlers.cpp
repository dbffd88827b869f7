#include "engine/command_handlers.h"

namespace {
// Every command and its slot. Slots missing here hold no command.
constexpr CommandSlotHandler kSlotHandlers[] = {
    {0, CmdCheckArgumentsOnly0},   {1, CmdSetLayer},              {2, CmdProcessLayerImage},
    {3, CmdDeleteLayer},           {4, CmdGetLayerInfo},          {5, CmdCopyTextToClipboard},
    {6, CmdReadClipboardText},     {7, CmdReadCsvFile},           {8, CmdCountCsvFields},
    {9, DoNothing},                {10, CmdShowMessageBox},       {11, CmdTestBlockBranch},
    {12, CmdEndProgram},           {13, CmdSetOptionFlags},       {14, CmdCheckArgumentsOnly14},
    {15, CmdPerformFileOperation}, {16, CmdGetFileInfo},          {17, CmdOpenFlashMovie},
    {18, CmdCloseFlashMovie},      {19, CmdGetFlashMovieInfo},    {20, CmdDeclareFloatVariable},
    {21, CmdSetTextStyle},         {22, CmdGetTextStyleInfo},     {23, CmdSetFrameRate},
    {28, CmdJumpToLabel},          {29, CmdCallLabel},            {30, CmdOpenBlock},
    {31, CmdJumpToBlockEnd},       {32, CmdLeaveBlocks},          {33, CmdRestartBlock},
    {34, CmdCloseBlock},           {35, CmdSetInputEnabled},      {36, CmdDeclareIntVariable},
    {37, DoNothing},               {38, CmdCheckLabelExists},     {39, CmdAssignVariable},
    {40, CmdLoadSaveData},         {41, CmdStartCountedLoop},     {42, CmdBreakCountedLoop},
    {43, CmdContinueCountedLoop},  {44, CmdIterateCountedLoop},   {46, CmdComputeMathFunction},
    {47, CmdProjectDepthPosition}, {48, CmdSetMenuItem},          {49, CmdShowPopupMenu},
    {50, CmdDeleteMenuItem},       {51, CmdGetMenuItemInfo},      {52, CmdCheckArgumentsOnly52},
    {53, CmdCheckArgumentsOnly53}, {54, CmdCheckArgumentsOnly54}, {55, CmdSetMouseCursor},
    {56, CmdPlayMovie},            {57, CmdCloseMovie},           {58, CmdGetMovieInfo},
    {59, CmdCheckArgumentsOnly59}, {60, DoNothing},               {61, CmdReadRegistryValue},
    {62, CmdReturnFromCall},       {63, DoNothing},               {64, CmdEndMessageText},
    {65, DoNothing},               {66, DoNothing},               {67, DoNothing},
    {69, CmdSaveData},             {70, CmdClearSaveCache},       {71, CmdCheckArgumentsOnly71},
    {72, CmdSetSound},             {73, CmdDeleteSound},          {74, CmdGetSoundInfo},
    {75, CmdDeclareStringVariable},{76, CmdSetSystemSettings},    {77, CmdGetScriptFileInfo},
    {78, CmdSetTask},              {79, CmdEndTask},              {80, CmdGetTaskInfo},
    {81, CmdSetMessageWindow},     {82, CmdGetMessageWindowInfo}, {83, CmdSetTrayIcon},
    {84, CmdCheckArgumentsOnly84}, {85, CmdEditVariable},         {86, CmdGetVariableInfo},
    {87, CmdWait},                 {88, CmdSetWindow},            {89, CmdHideSubWindow},
    {90, CmdGetWindowInfo},        {91, CmdAppendMessageText},    {92, CmdDecodeAnimFrame},
    {93, CmdFreeAnimFile},         {94, CmdGetAnimFileInfo},      {95, CmdAppendMessageValue},
    {99, CmdCallNumberedFunction},
};
}  // namespace

void InstallCommandHandlers() { gCommandSlotHandlers = kSlotHandlers; }
