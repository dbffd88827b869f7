// What the movie command and the embedded player's open command share: the
// rectangle taken from arguments 2 to 5 with their assignment operators, and
// the movie path as the engine keeps it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media/movie_geometry.h"

inline constexpr size_t kMoviePathSize = 261;  // 260 bytes and the terminator

// Arguments 2, 3, 4, 5 of the current command: x, y, width, height := the
// argument's operator applied to the stored value and the argument's value.
void ApplyRectArguments(MovieRect* rect);
// An absent argument among 2..5 sets its field to 0 (x, y) or to window 0's
// game width or height.
void DefaultAbsentRectArguments(MovieRect* rect);
// ASCII letters lower-cased and "/" turned into "\", two-byte characters passed
// over whole, cut to at most 260 bytes at a character boundary.
void NormaliseMoviePath(const char* text, char out[kMoviePathSize]);
// True when the file opens for reading on disk (a file inside a pack does not count).
bool MovieFileReadable(const char* enginePath);
// Window 0's placement facts for the rectangle arithmetic, as the next
// presentation will place the picture.
MovieScreen CurrentMovieScreen();
