// The frame-rate command and the system settings command.
#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "core/game_timers.h"
#include "core/screen_geometry.h"
#include "graphics/presentation.h"
#include "script/command_arguments.h"
#include "script/command_table.h"

namespace {

constexpr uint32_t kSetFrameRateCommand = 23;
constexpr uint32_t kSetSystemSettingsCommand = 76;

enum FrameRateArgument : uint32_t { kFrameRatePerSecond = 0, kFrameRateSkipping = 1 };

// Game timer t (0 to 3) is started or stopped by argument kSettingsFirstTimer + t.
enum SystemSettingsArgument : uint32_t {
    kSettingsRefuseScreenSaver = 0,
    kSettingsRunInBackground = 1,
    kSettingsGameWidth = 2,
    kSettingsGameHeight = 3,
    kSettingsFirstTimer = 4,
};

}  // namespace

int8_t CmdSetFrameRate() {
    if (!FillArgumentSlots(kSetFrameRateCommand)) return kCommandFailed;
    if (const ArgumentSlot* rate = FindArgument(kFrameRatePerSecond))
        SetFrameRate(static_cast<int32_t>(rate->value));
    if (const ArgumentSlot* skip = FindArgument(kFrameRateSkipping))
        gFrameTimer.frameSkipping = static_cast<uint32_t>(skip->value);
    return kCommandContinue;
}

int8_t CmdSetSystemSettings() {
    if (!FillArgumentSlots(kSetSystemSettingsCommand)) return kCommandFailed;
    if (const ArgumentSlot* saver = FindArgument(kSettingsRefuseScreenSaver))
        gRefuseScreenSaver = static_cast<uint8_t>(saver->value);
    if (const ArgumentSlot* background = FindArgument(kSettingsRunInBackground)) {
        // Only a focused game may decide to keep running behind other windows.
        if (gWindows[0] && gWindows[0]->hasFocus.load() == 1)
            gRunInBackground = static_cast<uint8_t>(background->value);
    }
    const ArgumentSlot* width = FindArgument(kSettingsGameWidth);
    const ArgumentSlot* height = FindArgument(kSettingsGameHeight);
    if (width && height && width->value > 0 && height->value > 0) {
        const auto w = static_cast<int32_t>(width->value), h = static_cast<int32_t>(height->value);
        gScreenGeometry.gameWidth = w;
        gScreenGeometry.gameHeight = h;
        if (gWindows[0]) {
            gWindows[0]->gameWidth = w;
            gWindows[0]->gameHeight = h;
        }
        if (gScreenGeometry.mode.layout == WindowLayout::kNormal) {
            // The window keeps its size. The picture is now scaled to the new
            // output size, so the ScaleBuffer must grow with it; a size no
            // buffer can hold leaves the old one, and the presentation then
            // scales nothing into it.
            gScreenGeometry.displayWidth = w;
            gScreenGeometry.displayHeight = h;
            gScreenGeometry.outputWidth = w;
            gScreenGeometry.outputHeight = h;
            FitScaleBufferToOutput();
        }
    }
    for (int timer = 0; timer < kGameTimerCount; ++timer)
        if (const ArgumentSlot* t = FindArgument(kSettingsFirstTimer + static_cast<uint32_t>(timer)))
            SetGameTimerRunning(timer, static_cast<int8_t>(t->value));
    return kCommandContinue;
}
