// Error numbers of the movie commands.
#pragma once

inline constexpr int kErrorMovieFileMissing = 104060;  // fatal: "[%s]" file does not exist
inline constexpr int kErrorMovieEmptyPath = 101510;    // the filter-graph player was given no path
inline constexpr int kErrorMovieNotRendered = 101520;  // the filter-graph player cannot play the file
