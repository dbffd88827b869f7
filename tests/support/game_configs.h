// The config lines most engine tests start their game script with: no sound,
// title "t", and a window of the size and kind the test needs.
#pragma once
#include <string>

// A small hidden window: enough for scripts whose pictures stay tiny.
inline const std::string kSmallHiddenConfig = "config width=128 height=64 shown=0 title=\"t\" sound=0\n";
// A hidden window of the common size.
inline const std::string kHiddenConfig = "config width=320 height=240 shown=0 title=\"t\" sound=0\n";
// A shown window of the common size with a frame (kind 1), for menus, shapes and display modes.
inline const std::string kShownFramedConfig = "config width=320 height=240 shown=1 kind=1 title=\"t\" sound=0\n";
