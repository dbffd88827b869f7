/*
 * Builds the table that ties each script command slot to its handler and checks it while
 * compiling. FirstBadSlot walks the list, and the EverySlotOnce template turns any slot that
 * repeats or lies past kCommandSlotCount into a build error that names that slot. At start-up,
 * InstallCommandHandlers hands the checked list to the script loader through gCommandSlotHandlers.
 * Slots that the list leaves out stay empty.
 */
#include "engine/command_handlers.h"

#include <span>

namespace {
// Every command and its slot, by slot (engine/command_handlers.h names the
// file of each handler). Slots missing here hold no command.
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

// The first slot that the list names twice (where the later pair would win
// unseen) or that lies past the table; -1 when there is none.
constexpr int FirstBadSlot(std::span<const CommandSlotHandler> list) {
    // One mark per table slot; because it is sized by kCommandSlotCount, any slot under that bound
    // can be marked.
    bool seen[kCommandSlotCount] = {};
    for (const CommandSlotHandler& entry : list) {
        // The bound is tested first, and || stops there, so a slot past the table is returned
        // before seen is indexed with it. For example, a second {9, ...} pair finds seen[9]
        // already set and returns 9.
        if (entry.slot >= kCommandSlotCount || seen[entry.slot]) return entry.slot;
        seen[entry.slot] = true;
    }
    // -1 means every slot in the list was named once and fits the table.
    return -1;
}
// A failing build names the slot: "EverySlotOnce<37>".
template <int badSlot>
struct EverySlotOnce {
    // The assertion depends on badSlot, so it fires only for a non-negative slot, and the
    // instantiated name carries the slot number into the diagnostic.
    static_assert(badSlot < 0, "a slot is named twice in the handler list, or lies past the table");
    static constexpr bool kHolds = true;
};
// Reading kHolds instantiates the template with the slot that FirstBadSlot computes during
// compilation.
static_assert(EverySlotOnce<FirstBadSlot(kSlotHandlers)>::kHolds);
}  // namespace

// kSlotHandlers is a namespace-scope constant with static storage, so the list stays valid for the
// whole process.
void InstallCommandHandlers() { gCommandSlotHandlers = kSlotHandlers; }
