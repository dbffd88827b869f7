// Whether an engine path, with every symbolic link on the way followed, lies
// inside one of a few folders. The file commands use it so that script texts
// cannot reach the user's other files through a link.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The absolute host path of `enginePath` with links resolved: the deepest part
// of the path that exists is resolved by the system, the missing rest is
// appended as written. A link to something that does not exist yet leads to
// where that will be made. Empty when the existing part cannot be resolved (a
// link loop, a folder that cannot be searched, a ".." below a missing folder).
std::string ResolvedHostPath(std::string_view enginePath);

// True when `enginePath` resolves to one of `folders` (engine paths) or to
// something below one of them. Folders that cannot be resolved count as none.
bool HostPathIsInside(std::string_view enginePath, const std::vector<std::string>& folders);

// The same for a host path that is already absolute and resolved (as the
// system names a folder that is open).
bool ResolvedHostPathIsInside(const std::string& resolvedHostPath, const std::vector<std::string>& folders);
