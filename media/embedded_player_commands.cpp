// Slots 17, 18 and 19: the embedded player, along the path of a control that
// could not be created (see media/embedded_player.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/program_paths.h"
#include "media/embedded_player.h"
#include "platform/text_encoding.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/variables.h"

EmbeddedPlayerState gEmbeddedPlayer;

namespace {

constexpr uint32_t kOpenCommand = 17;
constexpr uint32_t kCloseCommand = 18;
constexpr uint32_t kInfoCommand = 19;

bool gNoticeWritten = false;

}  // namespace

void ResetEmbeddedPlayerState() {
    gEmbeddedPlayer = EmbeddedPlayerState{};
    gNoticeWritten = false;
}

int32_t HostEmbeddedPlayer(const char* enginePath) {
    if (!gNoticeWritten) {
        gNoticeWritten = true;
        std::fprintf(stderr, "qorvel: embedded player movies are not played on this system (%s)\n",
                     SjisToUtf8(enginePath).c_str());
    }
    return 0;
}

int32_t IsEmbeddedPlayerPlaying() { return 0; }
int32_t GetEmbeddedPlayerFrame() { return 0; }

int ReleaseEmbeddedPlayer() {
    // The count, not the pointer, says whether a control is held: releasing
    // twice (slot 18, then the shutdown) releases once.
    if (gEmbeddedPlayer.referenceCount > 0) --gEmbeddedPlayer.referenceCount;
    return 0;
}

void ReleaseEmbeddedPlayerForShutdown() {
    ReleaseEmbeddedPlayer();
    gEmbeddedPlayer.hostWindow = false;
}

// Slot 17: the path, rectangle and the script's value; argument 1 = 1 opens.
enum OpenArgument : uint32_t { kOpenPath = 0, kOpenPlay = 1, kOpenValue = 6 };

int8_t CmdOpenFlashMovie() {
    if (!FillArgumentSlots(kOpenCommand)) return kCommandFailed;
    EmbeddedPlayerState& p = gEmbeddedPlayer;
    ApplyRectArguments(&p.rect);
    const ArgumentSlot* value = FindArgument(kOpenValue);
    const int32_t kept = value ? static_cast<int32_t>(static_cast<uint32_t>(value->value)) : 0;
    if (const ArgumentSlot* path = FindArgument(kOpenPath)) {
        char normalised[kMoviePathSize];
        NormaliseMoviePath(path->text ? path->text : "", normalised);
        DefaultAbsentRectArguments(&p.rect);
        if (!MovieFileReadable(normalised)) {
            ReportScriptError(kErrorFileMissing, kFatal, normalised);
            return kCommandFailed;
        }
        std::memcpy(p.path, normalised, sizeof p.path);
        p.open = 0;
    }
    const ArgumentSlot* play = FindArgument(kOpenPlay);
    if (play && play->value == 1) {
        // A second open replaces the first: its control is released, not leaked.
        ReleaseEmbeddedPlayer();
        p.windowRect = PlaceEmbeddedPlayer(p.rect, CurrentMovieScreen());
        p.hostWindow = true;
        const std::string full = std::string(gProgramPaths.dataRoot) + p.path;
        p.totalFrames = HostEmbeddedPlayer(full.c_str());
        p.userValue = kept;
        p.open = 1;
    }
    return kCommandContinue;
}

void PositionEmbeddedPlayerWindow() {
    EmbeddedPlayerState& p = gEmbeddedPlayer;
    if (p.hostWindow) p.windowRect = PlaceEmbeddedPlayer(p.rect, CurrentMovieScreen());
}

int8_t CmdCloseFlashMovie() {
    if (!FillArgumentSlots(kCloseCommand)) return kCommandFailed;
    EmbeddedPlayerState& p = gEmbeddedPlayer;
    ReleaseEmbeddedPlayer();
    p.hostWindow = false;
    p.path[0] = 0;
    p.open = 0;
    p.userValue = 0;
    p.totalFrames = 0;
    return kCommandContinue;
}

// Slot 19: the first present of arguments 0..8 chooses the value written into
// the variable of argument 9.
enum InfoArgument : uint32_t {
    kInfoPlaying = 0, kInfoVariable = 1, kInfoX = 2, kInfoY = 3, kInfoWidth = 4, kInfoHeight = 5,
    kInfoFrame = 6, kInfoValue = 7, kInfoFrames = 8, kInfoOut = 9
};

int8_t CmdGetFlashMovieInfo() {
    if (!FillArgumentSlots(kInfoCommand)) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(kInfoOut);
    const EmbeddedPlayerState& p = gEmbeddedPlayer;
    const bool open = p.open != 0;
    // The movie's variable would come from its control; with none there is no
    // variable to read, which the queries answer with 0 (no box: a script
    // polling it would otherwise show one every frame).
    const int64_t values[] = {IsEmbeddedPlayerPlaying(), 0, p.rect.x, p.rect.y, p.rect.width, p.rect.height,
                              open ? GetEmbeddedPlayerFrame() : 0, open ? p.userValue : 0,
                              open ? p.totalFrames : 0};
    for (uint32_t id = kInfoPlaying; id <= kInfoFrames; ++id) {
        if (!HasArgument(id)) continue;
        if (out) SetElementInt(out->variableNumber, out->element, values[id]);
        break;
    }
    return kCommandContinue;
}
