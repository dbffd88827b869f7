// Where the program and the user's folders are, as engine paths (Shift-JIS,
// "\" separators, absolute with a leading "\", no trailing separator). The
// folders are reported whether they exist or not; none is created here.
#pragma once
#include <string>

// The running program's own file; empty when the system cannot tell.
std::string HostExecutablePath();

// Per-user application data: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share.
std::string HostApplicationDataFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR of the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs), else ~/Documents.
std::string HostDocumentsFolder();
