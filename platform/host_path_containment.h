// Whether an engine path, with every symbolic link on the way followed, lies
// inside one of a few folders. The file commands use it so that script texts
// cannot reach the user's other files through a link.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The absolute host path of `enginePath` with links resolved: the deepest part
// of the path that exists is resolved by the system, the missing rest is
// appended as written. Empty when the existing part cannot be resolved (a
// dangling link, a folder that cannot be searched).
std::string ResolvedHostPath(std::string_view enginePath);

// True when `enginePath` resolves to one of `folders` (engine paths) or to
// something below one of them. Folders that cannot be resolved count as none.
bool HostPathIsInside(std::string_view enginePath, const std::vector<std::string>& folders);
