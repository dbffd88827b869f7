// What the player is told when a file cannot be written: the system's real
// reason, and the path the way the player's own tools show it.
#pragma once
#include <string>
#include <string_view>

// The reason a file at `enginePath` could not be made, from the `error` that
// the write gave. A write into a folder that does not exist fails with ENOENT
// even when the real cause is that the folder could not be made (a read-only
// or someone else's folder above it): then the reason of the nearest folder
// that exists is given instead. Any other error is returned as it is.
int WriteFailureReason(std::string_view enginePath, int error);

// The host path of an engine path as the player knows it: "/" separators, the
// names as they are on the disk, from the root; in Shift-JIS for the engine's reports (the
// boxes show it in UTF-8 again).
std::string HostPathForReports(std::string_view enginePath);
