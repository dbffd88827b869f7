/*
 * Turns the current command's arguments into a movie rectangle and an engine path, checks the file
 * on disk, and gathers window 0's placement for the rectangle arithmetic. The rectangle functions
 * read the argument slots of the command being run, so they only make sense after those slots are
 * filled. The embedded player's open applies the operators first, then defaults the absent fields
 * only when a path is given.
 */
#include "media/movie_arguments.h"

#include <cstdio>
#include <cstring>

#include "core/config_files.h"
#include "core/window_records.h"
#include "core/screen_geometry.h"
#include "core/shift_jis.h"
#include "script/assignment_operators.h"
#include "platform/host_files.h"
#include "script/command_arguments.h"

namespace {

enum RectArgument : uint32_t { kArgX = 2, kArgY = 3, kArgWidth = 4, kArgHeight = 5 };

// Any id other than 2, 3 or 4 maps to height; the callers here pass only 2 to 5.
int32_t* RectField(MovieRect* rect, uint32_t id) {
    switch (id) {
        case kArgX: return &rect->x;
        case kArgY: return &rect->y;
        case kArgWidth: return &rect->width;
        default: return &rect->height;
    }
}

}  // namespace

void ApplyRectArguments(MovieRect* rect) {
    for (uint32_t id = kArgX; id <= kArgHeight; ++id) {
        const ArgumentSlot* slot = FindArgument(id);
        if (!slot) continue;
        // The field's current value is an operand, so an operator other than plain assignment
        // combines with what an earlier command left there.
        int32_t* field = RectField(rect, id);
        *field = static_cast<int32_t>(ApplyOperator(static_cast<int32_t>(slot->assignOperator), *field, slot->value));
    }
}

void DefaultAbsentRectArguments(MovieRect* rect) {
    // Without window 0, the default width and height are 0.
    const WindowRecord* main = gWindows[0];
    if (!HasArgument(kArgX)) rect->x = 0;
    if (!HasArgument(kArgY)) rect->y = 0;
    if (!HasArgument(kArgWidth)) rect->width = main ? main->gameWidth : 0;
    if (!HasArgument(kArgHeight)) rect->height = main ? main->gameHeight : 0;
}

void NormaliseMoviePath(const char* text, char out[kMoviePathSize]) {
    size_t used = 0;
    for (size_t i = 0; text[i] != 0;) {
        // The byte count of the character, taken from its lead byte.
        const size_t length = 1 + kCharByteLengthTable[static_cast<uint8_t>(text[i])];
        // A lead byte followed by the terminator is dropped, so the read never passes the end of
        // the string.
        if (length == 2 && text[i + 1] == 0) break;
        // Stops before a character that would not fit in 260 bytes, so a two-byte character is
        // never split. For example, with 259 bytes used, a two-byte character ends the path at
        // 259.
        if (used + length > kMoviePathSize - 1) break;
        // A trail byte of a two-byte character can fall in the letter range, so it is copied
        // without lower-casing.
        if (length == 2) {
            out[used++] = text[i];
            out[used++] = text[i + 1];
        } else {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            out[used++] = c == '/' ? '\\' : c;
        }
        i += length;
    }
    out[used] = 0;
}

bool MovieFileReadable(const char* enginePath) {
    // An empty path or a directory counts as unreadable without trying to open it.
    if (!enginePath[0] || HostIsDirectory(enginePath)) return false;
    FILE* file = OpenHostFile(enginePath, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

MovieScreen CurrentMovieScreen() {
    const ScreenGeometry& g = gScreenGeometry;
    const WindowRecord* main = gWindows[0];
    MovieScreen s;
    s.gameWidth = main ? main->gameWidth : g.gameWidth;
    s.gameHeight = main ? main->gameHeight : g.gameHeight;
    s.outputWidth = g.outputWidth;
    s.outputHeight = g.outputHeight;
    // Where the next presentation puts the picture: centred in full screen and
    // the maximised mode, at the origin otherwise. The offsets the last
    // presentation wrote are stale after a size change while frames are held back.
    const bool centred = g.mode.layout != WindowLayout::kNormal;
    // For example, a display 1920 wide with output 1280 wide gives offsetX 320.
    s.offsetX = centred ? (g.displayWidth - g.outputWidth) / 2 : 0;
    s.offsetY = centred ? (g.displayHeight - g.outputHeight) / 2 : 0;
    s.displayWidth = g.displayWidth;
    s.displayHeight = g.displayHeight;
    s.scaleMode = gSettings.scaleMode;
    return s;
}
