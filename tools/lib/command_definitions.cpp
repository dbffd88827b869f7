/*
 * Builds the table of built-in command definitions from compact text lines, once, on first use,
 * and answers name lookups against it. ParseDefinition turns each line into a name and a list of
 * arguments, which AddArgument places by id while filling skipped ids with placeholders. The
 * position of an entry in the list is its command number. Both finders scan the list linearly and
 * ignore ASCII case.
 */
#include "tools/lib/command_definitions.h"

#include <cstdlib>
#include <sstream>
#include <strings.h>

namespace {

// One line per command: "slot Name: id name [t|c|n] [rN]; ...". The mode letters are
// t text (1), c byte code kept for the handler (2), n not evaluated (3); integer (0)
// otherwise. Ids the line skips are integer arguments named "aN". "k..m" after an
// id defines a run of ids with a shared name prefix, numbered from 1: "4..13 param"
// gives param1 for id 4 up to param10 for id 13.
constexpr const char* kDefinitions[] = {
    "0 CheckArgumentsOnly0:",
    "1 SetLayer: 0 path t; 1 visible; 2 opacity; 3 x; 4 y; 5 order; 6 width; 7 height; 12 unused12; "
    "13 capture; 14..17 draw; 18..20 drawf; 21..22 drawi; 23 saturation; 24 balance; 25 drawbyte; "
    "26 second t; 27 level; 28 resample; 29 file t; 30 share t; 31 maskimage t; 33 progress; 34 mask t; "
    "35 vague; 36 blend; 38 value",
    "2 ProcessLayerImage: 0 path t; 1 second t; 2 third t; 3 fourth t; 5 v c; 6 w c; 7 text t; 8 x1; 9 y1; "
    "10 x2; 11 y2; 12 width; 13 height; 14 fx1; 15 fy1; 16 fx2; 17 fy2; 18 fw; 19 fh; 20 nearest; "
    "21 bilinear; 22 bicubic; 23 supersample; 24 sinc; 25 rotate; 26 unused26; 27 saturation; 28 balance; "
    "29 sepia; 30 blend; 31 blendkeep; 32 crossfade; 33 transition; 34 keepdiffering; 35 keepequal; 36 trim; "
    "37 canvas; 38 brightness; 39 threshold; 40 vflip; 41 hflip; 42 mosaic; 43 blur; 44 hblur; 45 vblur; "
    "46 runblur; 47 shuffle; 48 hwave; 49 vwave; 50 wave; 51 negative; 52 fill; 53 alpha; 54 fillpixel; "
    "55 swirl; 56 fontslot r8; 57 drawtext; 58 copyprops; 59 copy; 60 swap; 61 swapall; 62 sprite",
    "3 DeleteLayer: 0 path t",
    "4 GetLayerInfo: 0 path t; 1 exists; 2 visible; 3 opacity; 4 x; 5 y; 6 order; 7 unused7; 8 progress; "
    "9 mask; 10 vague; 11 blend; 12 width; 13 height; 14 pointcolor; 15 pointalpha; 16 pointpixel; "
    "17 pixelcolor; 18 bound; 19 value; 20 out; 21 px; 22 py",
    "5 CopyTextToClipboard: 0 copy; 1 text t",
    "6 ReadClipboardText: 0 read; 1 out",
    "7 ReadCsvFile: 0 file t; 1 out",
    "8 CountCsvFields: 0 file t; 1 count; 2 out",
    "9 DoNothing9:",
    "10 ShowMessageBox: 0 title t; 1 text t; 9 default t; 10 input; 11 out; 13 okcancel; 14 yesno; "
    "15 yesnocancel; 16 dialog; 17 limit; 18 button; 19 icon; 20 silent; 21 unused21 t; 22 unused22 t",
    "11 TestBlockBranch: 0 condition n; 1 next n",
    "12 EndProgram: 0 restart",
    "13 SetOptionFlags: 2..99 flag",
    "14 CheckArgumentsOnly14:",
    "15 PerformFileOperation: 0 a t; 1 b t; 2 folder t; 3 makefolder; 4 copy; 5 remove; 6 start; 7 startwait; "
    "8 parameters t; 9 quality; 10 layer t; 11 bmp; 12 png; 13 jpeg; 14 imagecache; 15 soundcache",
    "16 GetFileInfo: 0 folder t; 1 file t; 2 image t; 3 sound t; 4 exists; 5 size; 6 program; 7 out",
    "17 OpenFlashMovie: 0 file t; 1 play; 2 x; 3 y; 4 width; 5 height; 6 value",
    "18 CloseFlashMovie:",
    "19 GetFlashMovieInfo: 0 playing; 1 variable; 2 x; 3 y; 4 width; 5 height; 6 frame; 7 value; 8 frames; 9 out",
    "20 DeclareFloatVariable: 0 target n; 1 value n",
    "21 SetTextStyle: 0 slot r8; 1 font; 2 face t; 3 smoothing; 4 color r25; 5 color2 r25; 6 direction r8; "
    "7 rotation r8; 8 glyph r3; 9 size r12; 10 lineheight r12; 11 bold r3",
    "22 GetTextStyleInfo: 0 font; 1 face; 2 smoothing; 3 color; 4 color2; 5 direction; 6 rotation; 7 glyph; "
    "8 size; 9 lineheight; 10 bold; 11 fontcount; 12 unused12; 13 notjapanese; 14 glyphwidth; 15 glyphheight; "
    "16 unused16; 17 text t; 18 out",
    "23 SetFrameRate: 0 fps; 1 skip",
    "24 Undefined24:", "25 Undefined25:", "26 Undefined26:", "27 Undefined27:",
    "28 JumpToLabel: 0 label n",
    "29 CallLabel: 0 label t; 1..10 int; 11..20 float c; 21..30 text t",
    "30 OpenBlock: 0 condition n; 1 next n; 2 end n",
    "31 JumpToBlockEnd:",
    "32 LeaveBlocks: 0 levels",
    "33 RestartBlock: 0 levels",
    "34 CloseBlock:",
    "35 SetInputEnabled: 0 keyboard; 1 joystick; 2 mouse",
    "36 DeclareIntVariable: 0 target n; 1 value n",
    "37 DoNothing37:",
    "38 CheckLabelExists: 0 label t; 1 out; 2 ask",
    "39 AssignVariable: 0 target n; 1 value n",
    "40 LoadSaveData: 0 file t; 1 item r16; 2 variable; 3 layer t",
    "41 StartCountedLoop: 0 count; 1 end n",
    "42 BreakCountedLoop: 0 levels",
    "43 ContinueCountedLoop: 0 levels",
    "44 IterateCountedLoop:",
    "45 Undefined45:",
    "46 ComputeMathFunction: 0 out; 1 x c; 2 y c; 3 text t; 4 sin; 5 asin; 6 sinh; 7 cos; 8 acos; 9 cosh; "
    "10 tan; 11 atan; 12 atan2; 13 tanh; 14 sqrt; 15 abs; 16 exp; 17 log; 18 log10; 19 pow; 20 random; 21 crc",
    "47 ProjectDepthPosition: 0 ints; 1 floats",
    "48 SetMenuItem: 0 path t; 1 caption t; 2 order; 3 shown; 4 enabled; 5 checked; 6 id",
    "49 ShowPopupMenu: 0 path t; 1 show",
    "50 DeleteMenuItem: 0 path t",
    "51 GetMenuItemInfo: 0 out; 1 path t; 2 caption; 3 exists; 4 order; 5 shown; 6 enabled; 7 checked; 8 id",
    "52 CheckArgumentsOnly52:", "53 CheckArgumentsOnly53:", "54 CheckArgumentsOnly54:",
    "55 SetMouseCursor: 0 mode; 1 delay; 2 onmove; 3 onbutton; 4 onwheel; 5 x; 6 y; 7 shape; 8 hotx; 9 hoty; "
    "10 layer t",
    "56 PlayMovie: 0 file t; 1 play; 2 x; 3 y; 4 width; 5 height; 6 volume",
    "57 CloseMovie:",
    "58 GetMovieInfo: 0 playing; 1 x; 2 y; 3 width; 4 height; 5 volume; 6 out",
    "59 CheckArgumentsOnly59:",
    "60 DoNothing60:",
    "61 ReadRegistryValue: 0 key t; 1 name t; 2 out",
    "62 ReturnFromCall: 0..9 int; 10..19 float c; 20..29 text t",
    "63 DoNothing63:",
    "64 EndMessageText: 0 record n",
    "65 DoNothing65:", "66 DoNothing66:", "67 DoNothing67:",
    "68 Undefined68:",
    "69 SaveData: 0 file t; 1 item r16; 2 variable; 3 layer t",
    "70 ClearSaveCache:",
    "71 CheckArgumentsOnly71:",
    "72 SetSound: 0 path t; 1 enabled; 2 file t; 3 play; 4 pause; 5 fade; 6 start; 7 loopback; 8 end; "
    "9 loops; 10 volume r12; 11 pan r14; 12 frequency r14; 13 marker",
    "73 DeleteSound: 0 path t",
    "74 GetSoundInfo: 0 path t; 1 loaded; 2 enabled; 3 playing; 4 paused; 5 volume; 6 pan; 7 frequency; "
    "8 file; 9 kind; 10 start; 11 loopback; 12 end; 13 loops; 14 loopsdone; 15 position; 16 length; "
    "17 channels; 18 bits; 19 rate; 20 level1; 21 level2; 22 out",
    "75 DeclareStringVariable: 0 target n; 1 value n",
    "76 SetSystemSettings: 0 nosaver; 1 background; 2 width; 3 height; 4..7 timer",
    "77 GetScriptFileInfo: 0 name; 1 count; 2 value; 3 index; 4 out",
    "78 SetTask: 0 path t; 1 run1; 2 run2; 3 order; 4..13 int; 14..23 float; 24..33 unused; 34 label t; "
    "35 snapshot t; 36 unused36; 37 again",
    "79 EndTask: 0 path t",
    "80 GetTaskInfo: 0 path t; 1 out; 2 exists; 3 run1; 4 run2; 5 order; 6 topname; 7 file; 8 line; "
    "9 name; 10 topfile; 11 topline; 12 record1; 13 record2; 14 unused14; 15 unused15; 16 blocks; "
    "17 calls; 18 loops; 19 snapshot",
    "81 SetMessageWindow: 0 layer t; 1 mode; 2..5 advance; 6..9 skip; 10 delay; 11 newline; 12 newpage; "
    "13 newline2; 14 newpage2; 15 wait; 16 reset; 17 endnewline; 18 endnewpage; 19 endwait",
    "82 GetMessageWindowInfo: 1 mode; 2 penx; 3 peny; 4 waiting; 5 endnewline; 6 endnewpage; 7 endwait; 8 out",
    "83 SetTrayIcon: 0 show; 1 tip t; 2 layer t; 3 menu t",
    "84 CheckArgumentsOnly84:",
    "85 EditVariable: 0 source; 1 target; 2 delete; 3 substring; 4 start; 5 count; 6 convert; 7 upper; "
    "8 upper2; 9 lower; 10 lower2; 11 wide; 12 narrow; 13 resize; 14 insert; 15 remove",
    "86 GetVariableInfo: 0 variable; 1 out; 2 type; 3 charwidth; 4 dimensions; 5..12 size; 13 length; "
    "14 search; 15 int; 16 float; 17 text t; 18 from",
    "87 Wait: 0 frames; 1 ms",
    "88 SetWindow: 0 window r5; 1 title t; 2 alpha; 3 shown; 4 x; 5 y; 6 zorder r5; 7 width; 8 height; "
    "9 clientwidth; 10 clientheight; 11 foreground; 12 maximizebox; 13 fullscreen; 14 minimize; "
    "15 maximized; 16 maximizable; 17 minimizable; 18 close r5; 19 flash; 20 interval; 21 screen t; "
    "22 menu t; 23 shape t; 24 drag t; 25 frame",
    "89 HideSubWindow: 0 window r5",
    "90 GetWindowInfo: 0 window r5; 1 out; 2 exists; 3 alpha; 4 shown; 5 focus; 6 caption; 7 x; 8 y; "
    "9 unused9; 10 width; 11 height; 12 clientwidth; 13 clientheight; 14 monitor; 15 fullscreen; "
    "16 maximized; 17 minimized",
    "91 AppendMessageText: 0 text c",
    "92 DecodeAnimFrame: 0 layer t; 1 file t; 2 frame",
    "93 FreeAnimFile:",
    "94 GetAnimFileInfo: 0 out; 1 frames; 2 info1; 3 info2; 4 info3",
    "95 AppendMessageValue: 0 value c",
    "96 Undefined96:", "97 Undefined97:", "98 Undefined98:",
    "99 CallNumberedFunction: 0 function; 1 out; 22 input",
    "100 Undefined100:", "101 Undefined101:", "102 Undefined102:", "103 Undefined103:",
};

// Places an argument at index id and grows the list as needed. Every index skipped on the way gets
// a placeholder named after its index, with mode and range 0: in GetMessageWindowInfo, whose items
// start at id 1, id 0 becomes a0. An id already present, placeholder or not, is overwritten, so a
// repeated id keeps its last definition.
void AddArgument(CommandDefinitionEntry& command, size_t id, const std::string& name, uint8_t mode, uint8_t range) {
    while (command.arguments.size() < id) command.arguments.push_back({"a" + std::to_string(command.arguments.size())});
    // Reached when id is the next free index, either directly or after the gap has been filled.
    if (command.arguments.size() == id) command.arguments.push_back({});
    // Mode and range come from the item's flag words, while a placeholder keeps the defaults.
    command.arguments[id] = {name, mode, range};
}

// Parses one line into a command entry. The leading slot number is never read: a command's number
// is its position in kDefinitions, so the lines must stay in order.
CommandDefinitionEntry ParseDefinition(const std::string& line) {
    CommandDefinitionEntry command;
    size_t colon = line.find(':');
    size_t space = line.find(' ');
    // The name is the text between the first space and the first colon, so "23 SetFrameRate: 0
    // fps; 1 skip" gives SetFrameRate.
    command.name = line.substr(space + 1, colon - space - 1);
    // Everything after the colon is the argument list. For a line that ends at the colon the list
    // is empty, so the loop below never runs and the command has no arguments.
    std::stringstream items(line.substr(colon + 1));
    std::string item;
    while (std::getline(items, item, ';')) {
        std::stringstream words(item);
        std::string ids, name, word;
        // An item needs both an id and a name. Anything shorter, such as an empty piece after a
        // trailing semicolon, is skipped.
        if (!(words >> ids >> name)) continue;
        uint8_t mode = 0, range = 0;
        // Flag words may come in any order, and a later mode letter replaces an earlier one. Any
        // word starting with r sets the range from the digits after it, so r25 gives 25 and an r
        // with no digits gives 0. Other words are ignored.
        while (words >> word) {
            if (word == "t") mode = 1;
            else if (word == "c") mode = 2;
            else if (word == "n") mode = 3;
            else if (word[0] == 'r') range = static_cast<uint8_t>(std::atoi(word.c_str() + 1));
        }
        // A plain id adds one argument, and std::stoul throws if the id is not a number.
        size_t dots = ids.find("..");
        if (dots == std::string::npos) {
            AddArgument(command, std::stoul(ids), name, mode, range);
        } else {
            // Both ends of a run are inclusive, and a run whose last id is below its first adds
            // nothing.
            size_t first = std::stoul(ids.substr(0, dots)), last = std::stoul(ids.substr(dots + 2));
            // Members of a run are numbered from 1 and share the run's mode and range. "13
            // SetOptionFlags: 2..99 flag" gives placeholders a0 and a1, then flag1 at id 2 up to
            // flag98 at id 99.
            for (size_t id = first; id <= last; ++id)
                AddArgument(command, id, name + std::to_string(id - first + 1), mode, range);
        }
    }
    return command;
}

}  // namespace

// Every call returns a reference to the same list.
const std::vector<CommandDefinitionEntry>& BuiltInCommandDefinitions() {
    // A function-local static is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe. Later calls only return the reference.
    static const std::vector<CommandDefinitionEntry> definitions = [] {
        std::vector<CommandDefinitionEntry> list;
        // The list grows in line order, which makes each entry's index its command number.
        for (const char* line : kDefinitions) list.push_back(ParseDefinition(line));
        return list;
    }();
    return definitions;
}

// Returns the first case-insensitive match in command-number order, using POSIX strcasecmp, so
// SetLayer and setlayer both give 1.
int FindCommandByName(const std::string& name) {
    const auto& definitions = BuiltInCommandDefinitions();
    for (size_t i = 0; i < definitions.size(); ++i)
        if (strcasecmp(definitions[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

// Matches argument names the same way, placeholders included, so a0 finds a skipped id 0. If a
// name repeats, the lowest id wins.
int FindArgumentByName(int command, const std::string& name) {
    const auto& definitions = BuiltInCommandDefinitions();
    // An out-of-range command number returns -1 before anything is indexed.
    if (command < 0 || command >= static_cast<int>(definitions.size())) return -1;
    const auto& arguments = definitions[command].arguments;
    // For GetLayerInfo, command 4, the name "X" gives argument id 4.
    for (size_t i = 0; i < arguments.size(); ++i)
        if (strcasecmp(arguments[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}
