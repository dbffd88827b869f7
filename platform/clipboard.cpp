/*
 * Passes clipboard text between the engine's Shift-JIS and the desktop's UTF-8. On the SDL
 * backend, each call runs SDL's clipboard functions through RunOnWindowThread. On any other
 * running backend, a mutex-guarded process-local string takes the clipboard's place. Both calls
 * give up (false, or nothing) while the window system is not running.
 */
#include "platform/clipboard.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <mutex>

#include "platform/text_encoding.h"
#include "platform/window_internal.h"
#include "platform/window_system.h"

namespace {

std::mutex gNullClipboardLock;
std::optional<std::string> gNullClipboard;  // UTF-8, as a desktop would hold it

bool OnSdl() { return IsWindowSystemRunning() && CurrentWindowBackend() == WindowBackend::kSdl; }

}  // namespace

bool SetHostClipboardText(std::string_view sjis) {
    const std::string utf8 = SjisToUtf8(sjis);
    // The null backend's clipboard is also left untouched when the window system is down, so a
    // stored text survives until ResetNullClipboard.
    if (!IsWindowSystemRunning()) return false;
    if (!OnSdl()) {
        std::lock_guard lock(gNullClipboardLock);
        gNullClipboard = utf8;
        return true;
    }
    bool stored = false;
    RunOnWindowThread([&] {
        stored = SDL_SetClipboardText(utf8.c_str()) == 0;
        if (!stored) std::fprintf(stderr, "qorvel: the clipboard cannot be written: %s\n", SDL_GetError());
    });
    return stored;
}

std::optional<std::string> GetHostClipboardText() {
    if (!IsWindowSystemRunning()) return std::nullopt;
    std::optional<std::string> utf8;
    if (!OnSdl()) {
        std::lock_guard lock(gNullClipboardLock);
        utf8 = gNullClipboard;
    } else {
        RunOnWindowThread([&] {
            if (!SDL_HasClipboardText()) return;
            char* text = SDL_GetClipboardText();
            // An empty clipboard string counts as no text at all.
            if (text && *text) utf8 = std::string(text);
            SDL_free(text);
        });
    }
    if (!utf8) return std::nullopt;
    return Utf8ToSjis(*utf8);
}

void ResetNullClipboard() {
    std::lock_guard lock(gNullClipboardLock);
    gNullClipboard.reset();
}
