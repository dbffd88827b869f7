#include "engine/startup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "core/compiler_link.h"
#include "core/config_files.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "engine/command_handlers.h"
#include "engine/desktop_commands.h"
#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/frame_loop.h"
#include "core/game_timers.h"
#include "engine/input_sampling.h"
#include "engine/key_state_table.h"
#include "core/pack_files.h"
#include "engine/menus.h"
#include "media/embedded_player.h"
#include "media/movie_state.h"
#include "media/sound_engine.h"
#include "core/program_paths.h"
#include "core/random_numbers.h"
#include "core/scramble_keys.h"
#include "engine/display_modes.h"
#include "core/screen_geometry.h"
#include "engine/session_state.h"
#include "core/system_information.h"
#include "core/system_info.h"
#include "engine/tracked_objects.h"
#include "core/tree_roots.h"
#include "core/window_config.h"
#include "graphics/anim_file.h"
#include "graphics/blend_rows.h"
#include "graphics/blend_tables.h"
#include "graphics/blit_workers.h"
#include "graphics/fonts.h"
#include "graphics/texture_path.h"
#include "graphics/image_resampling.h"
#include "graphics/message_text.h"
#include "graphics/pixel_effects.h"
#include "graphics/pixel_primitives.h"
#include "platform/clock.h"
#include "platform/glyph_rasterizer.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "platform/window_system.h"
#include "graphics/layer_image.h"
#include "script/expression_evaluator.h"
#include "script/option_flags.h"
#include "engine/system_variables.h"
#include "script/task_scheduler.h"
#include "script/variables.h"

namespace {

// "エラー"
constexpr char kCaptionError[] = "\x83\x47\x83\x89\x81\x5B";
// "ウィンドウが生成できませんでした。"
constexpr char kWindowNotCreated[] =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xAA\x90\xB6\x90\xAC\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";
// "エンジン設定.exe": the settings tool, beside the executable.
constexpr char kSettingsTool[] = "\x83\x47\x83\x93\x83\x57\x83\x93\x90\xDD\x92\xE8.exe";
// "ＣＧサイズが大きすぎます。X=%d, Y=%d"
constexpr char kImageTooLarge[] =
    "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC"
    "\x82\xDC\x82\xB7\x81\x42X=%d, Y=%d";

bool gEngineTablesBuilt = false;
std::thread gBlendTableBuilder;

bool ArgumentIs(const std::string& argument, const char* word) {
    if (argument.size() != std::strlen(word)) return false;
    for (size_t i = 0; i < argument.size(); ++i) {
        char c = argument[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        if (c != word[i]) return false;
    }
    return true;
}

void ReadSystemInfo() {
    // No Windows build to look at: the code of a build the table does not list, which runs.
    gSystemInfo.osVersionCode = GetOsVersionCode();
    gSystemInfo.directXMajorVersion = kGraphicsLibraryVersion;
    gSystemInfo.processorCount = ProcessorCount();
    gSystemInfo.workerCount = ComputeWorkerCount(gSystemInfo.processorCount, gSettings.workerCap == 1);
    DesktopDisplayInfo desktop;
    if (GetDesktopDisplayInfo(&desktop)) {
        gSystemInfo.desktopWidth = desktop.width;
        gSystemInfo.desktopHeight = desktop.height;
        gSystemInfo.desktopBitsPerPixel = desktop.bitsPerPixel;
        gSystemInfo.desktopRefresh = desktop.refreshRate < 60 ? -1 : desktop.refreshRate;
    }
}

void AllocateScaleBuffer() {
    const int32_t w = gScreenGeometry.outputWidth, h = gScreenGeometry.outputHeight;
    if (w > 8192) {
        ShowMessageBox("", kImageTooLarge, w, h);
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return;
    }
    const size_t bytes = 4 * static_cast<size_t>(w) * static_cast<size_t>(h) + 4 * static_cast<size_t>(w) + 4;
    if (!gScreenGeometry.scaleBuffer.Allocate(bytes)) ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
}

void ApplyConfigToWindows() {
    gWindowConfigSource.gameTitle = gConfig.gameTitle;
    gWindowConfigSource.framedWindow = gConfig.windowKind != 0;
    gWindowConfigSource.sizingFrame = gConfig.sizingFrame != 0;
    gWindowConfigSource.gameThreadMode = gConfig.gameThreadMode != 0;
    gWindowConfigSource.screenSaver = gExeAppendix.screenSaver != 0;
}

void BuildBlendTables() {
    FillInterpolationTables();
    BuildBlendRowTable();
}

// The blend tables are the largest of the engine-wide tables and nothing reads
// them before the first frame composes: they are filled on a thread of their
// own while the start-up goes on (FinishEngineTables waits for them).
void StartEngineTables() {
    if (gEngineTablesBuilt) return;
    gEngineTablesBuilt = true;
    SeedRandomGenerators(timeGetTime());
    try {
        gBlendTableBuilder = std::thread(BuildBlendTables);
    } catch (const std::system_error&) {
        BuildBlendTables();
    }
    FillElementAssignTable();
    FillExprOpcodeTable(kExprTableNormal);
    FillKeyPhaseHandlerTable();
    ResetOptionFlags();
    ResetPixelEffectState();
    ResetResamplingState();
    if (CreateMessageTextBuffer() != 0) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return;
    }
    // The fonts are read while the rest of the start-up runs; BuildFontList
    // takes them just before the first script can ask for them.
    StartInstalledFontListing();
}

// Reading the installed fonts may take seconds (fontconfig rebuilding its
// caches after fonts changed, or unable to write them). The window answers
// meanwhile, and a terminating signal or the close button (both set the quit
// flag) ends the start-up without waiting for the rest of the reading. False
// then.
bool AwaitInstalledFonts() {
    constexpr uint32_t kLookMs = 20;
    while (!AwaitInstalledFontListingFor(kLookMs)) {
        DispatchWaitingMessages();
        if (gQuitRequested.load()) return false;
    }
    return true;
}

}  // namespace

void FinishEngineTables() {
    if (gBlendTableBuilder.joinable()) gBlendTableBuilder.join();
}

void InitEngineTables() {
    StartEngineTables();
    FinishEngineTables();
}

int StartEngine(int argc, char** argv) {
    ResetSessionState();
    CopyCommandLineArgs(argc, argv);
    LoadSettingsFile();
    ResetMovieState();
    ResetEmbeddedPlayerState();
    ResetExclusiveDisplayState();
    ResetDesktopCommandState();
    BuildSaveFolderPath();
    InitPixelPrimitives(gSettings.sseAllowed != 0, gSettings.sse2Allowed != 0);
    ReadSystemInfo();
    BuildPackNameLengthTable();

    const std::string& first = gSystemInfo.commandLine[1];
    if (ArgumentIs(first, "/qvcfg")) {
        // Only the tool beside the executable is the game's own: a program of
        // that name elsewhere (found through PATH) is not started.
        const std::string path = std::string(gProgramPaths.programFolder) + kSettingsTool;
        HostProcess tool;
        if (SpawnProcess(path, {"/qvcfg"}, "", &tool))
            ReleaseProcess(&tool);
        else
            std::fprintf(stderr, "qorvel: no settings tool %s beside the executable\n", HostPath(path).c_str());
        return -1;
    }
    if (ArgumentIs(first, "/info")) {
        gErrorDialogCaption = kLicenseInformationCaption;
        ReportErrorNoArgs(kErrorLicenseNotices, kFatal);
        // Asked for on purpose: the run did what it was asked and ends well.
        gRunFailed = 0;
        return -1;
    }

    if (InitPackFiles() != 0) return -1;
    if (!gExeAppendix.dataIsPacked) {
        if (RunScriptCompiler(InitEngineTables) != 0) return -1;
    } else {
        std::memcpy(gProgramPaths.dataRoot, gProgramPaths.programFolder, sizeof gProgramPaths.dataRoot);
    }
    StartEngineTables();
    ProbeFolderWritable();
    if (AllocWindowRecords() != 0) return -1;
    if (LoadConfigFile(gSystemInfo.desktopWidth, gSystemInfo.desktopHeight) != 0) return -1;
    ApplyConfigToWindows();

    gScreenGeometry.displayWidth = gConfig.gameWidth;
    gScreenGeometry.displayHeight = gConfig.gameHeight;
    // A screen saver covers the whole desktop: its game is the desktop's size
    // (the display size stays as configured).
    const bool wholeDesktop =
        gExeAppendix.screenSaver != 0 && gSystemInfo.desktopWidth > 0 && gSystemInfo.desktopHeight > 0;
    gScreenGeometry.gameWidth = wholeDesktop ? gSystemInfo.desktopWidth : gConfig.gameWidth;
    gScreenGeometry.gameHeight = wholeDesktop ? gSystemInfo.desktopHeight : gConfig.gameHeight;
    ComputeOutputSize(gScreenGeometry.gameWidth, gScreenGeometry.gameHeight, gSystemInfo.desktopWidth,
                      gSystemInfo.desktopHeight, &gScreenGeometry.outputWidth, &gScreenGeometry.outputHeight);
    AllocateScaleBuffer();

    WindowRecord* main = gWindows[0];
    main->gameWidth = gScreenGeometry.gameWidth;
    main->gameHeight = gScreenGeometry.gameHeight;
    main->shown = gConfig.window0Shown;
    InitWindowRecordDisplay(main, gConfig.gameTitle);
    gWindowSlots[0] = 1;
    if (!CreateEngineWindow(main, gProgramPaths.instanceName, gConfig.gameTitle)) {
        ShowMessageBox(kCaptionError, kWindowNotCreated);
        return -1;
    }
    timeBeginPeriod(1);
    TryExclusiveDisplayMode();
    gScreenGeometry.fullScreenBitsPerPixel = gSystemInfo.desktopBitsPerPixel;
    CreateMenuBarWindow();
    InitDisplayModes();
    InstallSoundTreeHooks();
    InstallMenuTreeHooks();
    ResetMenus();
    InstallSchedulerHooks();
    InstallCommandHandlers();
    gUpdateMessageWait = UpdateMessageWait;
    gCloseMainWindowWithoutAsking = CloseMainWindowWithoutAsking;
    InstallSystemVariableHooks();
    InstallLayerTreeHooks();
    main->screenLayer = CreateTreeRoots(gScreenGeometry.gameWidth, gScreenGeometry.gameHeight);
    if (gConfig.soundOn && InitDirectSound() != 1) gConfig.soundOn = 0;
    ResetInputState();
    ResetAnimState();
    ClearTrackedObjects();
    DeferJoysticks();
    gFrameCounters.frameTime = 0;
    gSystemInfo.startTime = GetLocalDateTime();
    FinishEngineTables();
    if (!AwaitInstalledFonts()) return -1;
    BuildFontList();
    if (StartSystemScript() != 0) {
        RequestQuit();
        return 1;
    }
    StartBlitWorkers(gSystemInfo.workerCount);
    if (StartSoundSystem() != 0) return -1;
    StartGameThread();
    StartGameTimers();
    ResetFrameClock();
    // A fatal report during the start-up (a scale buffer that could not be made,
    // say) means the game does not run.
    return gQuitRequested.load() ? -1 : 0;
}
