/*
 * Reads the three start-up files into gSettings, gConfig and gProgramPaths.saveFolder. The two
 * program-folder files go through one reader that turns up to 128 bytes into 32 little-endian
 * fields, and each setting takes its field only when the value is in range. The compiled
 * configuration comes through the resource loader, is read at fixed offsets, and any bad value is
 * reported as fatal.
 */
#include "core/config_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/program_paths.h"
#include "core/resource_files.h"
#include "core/drawing_methods.h"
#include "platform/host_files.h"

SettingsState gSettings;
ConfigState gConfig;

namespace {

// The 32 little-endian fields of a program-folder file. Fields the file does not
// hold completely stay 0; false when the file cannot be opened.
bool ReadFieldBlock(const char* fileName, uint32_t (&fields)[32]) {
    std::memset(fields, 0, sizeof fields);
    std::string path = std::string(gProgramPaths.programFolder) + fileName;
    FILE* f = OpenHostFile(path, "rb");
    if (!f) return false;
    uint8_t block[128] = {};
    size_t got = std::fread(block, 1, sizeof block, f);
    std::fclose(f);
    // A trailing part of a field is dropped: 10 bytes read give fields 0 and 1, and fields 2 to 31
    // stay 0.
    size_t whole = got / 4;
    for (size_t i = 0; i < whole; ++i)
        fields[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
                    uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    return true;
}

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Picks the first of 256, 512, 1024 and 2048 that holds `side`, and 4096 when none does: 800 gives
// 1024, 3000 gives 4096, and 0 gives 256.
int32_t TextureSideFor(int32_t side) {
    for (int32_t t : {256, 512, 1024, 2048})
        if (t >= side) return t;
    return 4096;
}

}  // namespace

void LoadSettingsFile() {
    uint32_t f[32];
    // Without the file, every setting keeps its default. With it, a field outside its range leaves
    // that setting unchanged.
    if (!ReadFieldBlock("qvcfg.dat", f)) return;
    SettingsState& s = gSettings;
    if (f[0] <= 1) s.movieBackEnd = uint8_t(f[0]);
    if (f[2] <= 1) s.sseAllowed = uint8_t(f[2]);
    if (f[3] <= 1) s.sse2Allowed = uint8_t(f[3]);
    s.workerCap = f[4] == 0 ? 1 : 2;
    if (f[5] <= 1) s.exclusiveFullScreen = uint8_t(f[5]);
    if (f[6] <= 1) s.displayModeChoice = uint8_t(f[6] ^ 1);
    static constexpr uint8_t kScaleModes[4] = {1, 2, 3, 0};
    // File values 0 to 3 become scale modes 1, 2, 3 and 0, so a stored 3 selects no scaling.
    if (f[7] <= 3) s.scaleMode = kScaleModes[f[7]];
    // The texture methods 0 and 1 are raised to CPU bilinear: that path is never used.
    const uint32_t method = RaiseDrawingMethod(f[8]);
    // The setting keeps the raised value, capped to fit a byte. A method above 3 maps to nothing,
    // and the three filter settings then keep their values.
    s.drawingMethod = uint8_t(method > 255 ? 255 : method);
    DrawingMethodMapping mapping;
    // After raising, only methods 2 and 3 reach the table, and both have textureDrawing 0, so
    // direct3DEnabled is written as 0 here.
    if (MapDrawingMethod(method, &mapping)) {
        s.presentFilterMode = mapping.presentFilterMode;
        s.cpuScaleFilter = mapping.smoothing;
        s.direct3DEnabled = mapping.textureDrawing;
    }
    if (f[9] <= 1) s.captionDoubleClick = uint8_t(f[9]);
    if (f[10] <= 1) s.scriptValue99 = uint8_t(f[10]);
}

int BuildSaveFolderPath() {
    uint32_t f[32];
    uint32_t location = 0;
    if (ReadFieldBlock("qvsfs.dat", f)) location = f[21] <= 3 ? f[21] : 0;
    gSettings.saveLocation = location;

    char* out = gProgramPaths.saveFolder;
    // The default is written first, so location 0 and a path that is too long both leave saves in
    // save\.
    std::snprintf(out, kMaxPath + 1, "save\\");
    char path[1024];
    int n = 0;
    switch (location) {
        case 1:
            n = std::snprintf(path, sizeof path, "%s\\%s_SaveData\\%s\\save\\", gProgramPaths.appDataFolder,
                              kSaveBrandName, kSaveTitleName);
            break;
        case 2:
            n = std::snprintf(path, sizeof path, "%s\\%s_SaveData\\%s\\save\\", gProgramPaths.documentsFolder,
                              kSaveBrandName, kSaveTitleName);
            break;
        case 3:
            n = std::snprintf(path, sizeof path, "%s\\My Games\\%s_SaveData\\%s\\save\\",
                              gProgramPaths.documentsFolder, kSaveBrandName, kSaveTitleName);
            break;
        default:
            return 0;
    }
    // A folder path that does not fit the 260-character buffer would be cut into a
    // different folder: saves then stay below the data root instead.
    if (n > 0 && n <= kMaxPath) std::memcpy(out, path, size_t(n) + 1);
    return 0;
}

int LoadConfigFile(int32_t desktopWidth, int32_t desktopHeight) {
    ResourceLocator file;
    if (LoadResourceFile(&file, "qvbin\\qvcfg.qbn", 1, 1) != 0) return -1;
    const uint8_t* d = file.buffer.data();
    size_t size = file.buffer.size();
    // Everything up to the title length must be present: a cut file is a bad value,
    // never a read past its end.
    if (size < 66) {
        ReportErrorNoArgs(kErrorConfigValueOutOfRange, kFatal);
        return 1;
    }
    ConfigState& c = gConfig;
    std::memcpy(c.imageExtensionOrder, d + 28, 8);
    std::memcpy(c.soundExtensionOrder, d + 36, 4);

    uint32_t w = ReadU32(d + 16), h = ReadU32(d + 20);
    // The size is recorded before the range check, with anything above 8192 stored as 8193. A huge
    // value therefore stays positive in int32_t and still reads as out of range.
    c.configuredWidth = int32_t(w > 8192 ? 8193 : w);
    c.configuredHeight = int32_t(h > 8192 ? 8193 : h);
    if (!IsConfiguredGameSize(w, h)) {
        ReportErrorNoArgs(kErrorConfigValueOutOfRange, kFatal);
        return 1;
    } else if (w == 0 && h == 0) {
        c.gameWidth = desktopWidth;
        c.gameHeight = desktopHeight;
    } else {
        c.gameWidth = int32_t(w);
        c.gameHeight = int32_t(h);
    }
    c.window0Shown = d[24];

    // The title length is 16 bits at offset 64. The title ends at its first zero byte within the
    // bytes present, or at the stated length.
    size_t titleLength = uint32_t(d[64]) | uint32_t(d[65]) << 8;
    size_t present = std::min(titleLength, size - 66);
    const void* zero = std::memchr(d + 66, 0, present);
    size_t cut = zero ? size_t(static_cast<const uint8_t*>(zero) - (d + 66)) : titleLength;
    // Suppose the length is 10 but only 5 bytes follow offset 66, with no zero among them: cut is
    // 10 and present is 5, so the title is refused. A length of 200 with a zero at byte 20 gives
    // cut 20 and passes.
    if (cut > 128 || cut > present) {
        ReportErrorNoArgs(kErrorConfigTitleTooLong, kFatal);
        return 1;
    }
    std::memcpy(c.gameTitle, d + 66, cut);
    c.gameTitle[cut] = 0;
    if (cut == 0) std::strcpy(c.gameTitle, " ");

    uint32_t thread = ReadU32(d + 40);
    if (thread > 1) {
        ReportErrorNoArgs(kErrorConfigValueOutOfRange, kFatal);
        return 1;
    }
    c.gameThreadMode = uint8_t(thread);
    c.debugMode = d[44];
    c.soundOn = d[48];
    c.sizingFrame = d[52];
    c.windowKind = d[56];
    // Texture sides are filled only while they are 0: a 1280 x 720 game gives 2048 x 1024.
    if (c.textureWidth == 0) c.textureWidth = TextureSideFor(c.gameWidth);
    if (c.textureHeight == 0) c.textureHeight = TextureSideFor(c.gameHeight);
    return 0;
}
