// The settings file "qvcfg.dat", the save-location file "qvsfs.dat" and the
// compiled configuration file "qvbin\qvcfg.qbn": read once at start-up, never
// written by the engine.
#pragma once
#include <cstdint>

// Values from the settings file (written by the separate settings tool). The
// defaults are what a game gets when the file is missing.
struct SettingsState {
    uint8_t movieBackEnd = 1;         // 0 MCI-style player, 1 the filter-graph player
    uint8_t sseAllowed = 1;           // SSE integer routines may be used
    uint8_t sse2Allowed = 1;          // SSE2 routines may be used
    uint8_t workerCap = 2;            // at most this many compositing workers (1 or 2)
    uint8_t exclusiveFullScreen = 0;  // the exclusive full-screen display path
    uint8_t displayModeChoice = 1;    // stored inverted in the file
    uint8_t scaleMode = 1;            // 0 none, 1 keep aspect and fit, 2 keep aspect and cover, 3 stretch
    uint8_t drawingMethod = 0;        // the raised field (2 CPU bilinear, 3 CPU nearest, ...); 0 without the file
    uint8_t presentFilterMode = 0;    // 1 CPU bilinear, 0 otherwise
    uint8_t cpuScaleFilter = 1;       // 1 bilinear, 0 nearest
    uint8_t direct3DEnabled = 0;      // never set: the reader raises the GPU methods to CPU bilinear
    uint8_t captionDoubleClick = 0;   // behaviour of a double click on the caption
    uint8_t scriptValue99 = 0;        // integer system variable 99
    uint32_t saveLocation = 0;        // 0 "save\", 1 application data, 2 documents, 3 documents\My Games
};

// Values from the compiled configuration file.
struct ConfigState {
    int32_t configuredWidth = 0;   // as stored: 0 x 0 asks for the desktop size
    int32_t configuredHeight = 0;
    int32_t gameWidth = 0;         // the game size in force
    int32_t gameHeight = 0;
    uint8_t window0Shown = 0;      // show the main window after the first frame
    uint8_t imageExtensionOrder[8] = {};  // 1 ".png", 2 ".bmp", 3 ".jpg", 4 ".gif"; first four used
    uint8_t soundExtensionOrder[4] = {};  // 1 ".ogg", 2 ".wav"; first two used
    uint8_t gameThreadMode = 0;    // 1: frames run on the game thread
    uint8_t debugMode = 0;
    uint8_t soundOn = 0;
    uint8_t sizingFrame = 0;
    uint8_t windowKind = 0;
    int32_t textureWidth = 0;      // texture size of the GPU path (dormant); 0 until set
    int32_t textureHeight = 0;
    char gameTitle[129] = {};      // Shift-JIS, at most 128 bytes
};

extern SettingsState gSettings;
extern ConfigState gConfig;

inline constexpr char kSaveBrandName[] = "porlek";
inline constexpr char kSaveTitleName[] = "QUILLMARSH";

// Reads "qvcfg.dat" from the program folder; a missing or short file keeps defaults.
void LoadSettingsFile();

// Reads "qvsfs.dat" from the program folder and writes gProgramPaths.saveFolder.
// Returns 0.
int BuildSaveFolderPath();

// The game sizes a compiled configuration may give: 0 x 0 (the desktop's
// size), or 128 to 8192 wide and 16 to 8192 high.
inline constexpr bool IsConfiguredGameSize(uint32_t width, uint32_t height) {
    return (width == 0 && height == 0) || (width >= 128 && width <= 8192 && height >= 16 && height <= 8192);
}

// Reads "qvbin\qvcfg.qbn". The desktop size replaces a configured size of 0 x 0.
// Returns 0, -1 when the file cannot be read (already reported), 1 on a bad value
// (reported as 901020 or 901000, fatal).
int LoadConfigFile(int32_t desktopWidth, int32_t desktopHeight);
