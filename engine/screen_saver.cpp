#include "engine/screen_saver.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/error_report.h"
#include "core/pack_files.h"
#include "platform/termination_signals.h"

namespace {

// "情報"
constexpr char kVersionCaption[] = "\x8f\xee\x95\xf1";
// "スクリーンセーバー\n\nVersion 1.00"
constexpr char kVersionText[] =
    "\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x83\x5a\x81\x5b\x83\x6f\x81\x5b\n\nVersion 1.00";

constexpr size_t kBmpPixelOffset = 54;

bool IsSwitch(const char* argument, char letter) {
    return argument && (argument[0] == '/' || argument[0] == '-') &&
           std::tolower(static_cast<unsigned char>(argument[1])) == letter;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

PreviewPicture gPreview;

intptr_t PreviewWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_PAINT:
        case WM_SIZE:
            // Unscaled at the top-left corner; the rest of the window stays black.
            if (!gPreview.pixels.empty())
                PresentWindowFrame(window, {gPreview.pixels.data(), gPreview.width, gPreview.height, gPreview.width * 4}, 0, 0);
            else
                FillWindowBlack(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefaultWindowProc(window, message, wParam, lParam);
    }
}

// Shows the preview inside `parent` until that window goes away.
void RunPreview(uint64_t parent, WindowBackend backend) {
    gPreview = {};
    std::vector<uint8_t> bytes;
    if (ReadAppendixPreview(&bytes)) DecodePreviewBitmap(bytes.data(), bytes.size(), &gPreview);
    if (!InitWindowSystem(backend)) return;
    const WindowHandle window = AdoptForeignWindow(parent, PreviewWindowProc, nullptr);
    if (window) {
        PreviewWindowProc(window, WM_PAINT, 0, 0);
        // A terminating signal ends the preview as the parent's end does.
        while (!PumpWindowMessages().quit && !TerminationSignalArrived()) {
            // The host's events arrive on their own; a short rest keeps the loop
            // from spinning while nothing happens.
            struct timespec rest{0, 10 * 1000 * 1000};
            nanosleep(&rest, nullptr);
        }
    }
    ShutdownWindowSystem();
    gPreview = {};
}

// The box is what the desktop's "Settings" button shows, so it must really
// appear: the window system runs while it is open (no window of the game's
// is made). Without a display it is only written to standard error.
void ShowVersionBox(WindowBackend backend) {
    const bool started = InitWindowSystem(backend);
    ShowMessageBox(kVersionCaption, kVersionText);
    if (started) ShutdownWindowSystem();
}

}  // namespace

ScreenSaverRequest ClassifyScreenSaverSwitches(int argc, const char* const* argv) {
    const int count = argc > 0 ? argc - 1 : 0;
    ScreenSaverRequest request;
    if (count == 0) {
        request.action = ScreenSaverAction::kVersionBox;
    } else if (count == 1) {
        if (IsSwitch(argv[1], 'c')) request.action = ScreenSaverAction::kVersionBox;
    } else if (count == 2) {
        if (IsSwitch(argv[1], 'p')) {
            request.action = ScreenSaverAction::kPreview;
            request.parentWindow = std::strtoull(argv[2], nullptr, 10);
        } else if (IsSwitch(argv[1], 'a')) {
            request.action = ScreenSaverAction::kEnd;
        }
    }
    return request;
}

bool DecodePreviewBitmap(const uint8_t* bytes, size_t size, PreviewPicture* out) {
    *out = {};
    if (!bytes || size < kBmpPixelOffset || bytes[0] != 'B' || bytes[1] != 'M' || U32(bytes + 14) != 40) return false;
    const auto width = static_cast<int32_t>(U32(bytes + 18));
    const auto height = static_cast<int32_t>(U32(bytes + 22));
    const uint16_t bits = static_cast<uint16_t>(bytes[28] | bytes[29] << 8);
    if (bits != 24 || width <= 0 || width > 8192 || height == 0 || height < -8192 || height > 8192) return false;
    const int32_t rows = height < 0 ? -height : height;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    if (kBmpPixelOffset + rowBytes * static_cast<size_t>(rows) > size) return false;
    out->width = width;
    out->height = rows;
    out->pixels.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(rows));
    for (int32_t row = 0; row < rows; ++row) {
        // Bottom-up unless the height is negative.
        const int32_t source = height > 0 ? rows - 1 - row : row;
        const uint8_t* in = bytes + kBmpPixelOffset + rowBytes * static_cast<size_t>(source);
        uint8_t* o = out->pixels.data() + static_cast<size_t>(width) * 4 * static_cast<size_t>(row);
        for (int32_t x = 0; x < width; ++x) {
            o[x * 4] = in[x * 3];
            o[x * 4 + 1] = in[x * 3 + 1];
            o[x * 4 + 2] = in[x * 3 + 2];
            o[x * 4 + 3] = 255;
        }
    }
    return true;
}

int HandleScreenSaverCommandLine(int argc, char** argv, WindowBackend backend) {
    const ScreenSaverRequest request = ClassifyScreenSaverSwitches(argc, argv);
    switch (request.action) {
        case ScreenSaverAction::kVersionBox:
            ShowVersionBox(backend);
            return 1;
        case ScreenSaverAction::kPreview:
            RunPreview(request.parentWindow, backend);
            return 1;
        case ScreenSaverAction::kEnd:
            return 1;
        case ScreenSaverAction::kRun:
            return 0;
    }
    return 0;
}
