// Where scripts may change files: only inside the game's own folders (the
// data root, the program folder and the save folder). Script texts can come
// from the clipboard, an input box, dropped files or CSV data, so a path is
// refused when it is absolute, starts with a drive letter, has a ".." component,
// or leads out of those folders through a symbolic link. Every command that
// creates, writes or removes a file checks here first and then hands the
// folders to the write itself, which checks them again on the folder it opens
// (platform/host_files.h), so a link changed in between leads nowhere else.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The game's folders, for the `inside` argument of the host file writes.
std::vector<std::string> GameFolders();


// True when the script may create, change or delete what `path` (a normalised
// engine path) names; otherwise reports 107300 (fatal, with the script
// location) and returns false.
bool AllowFileChange(const char* path, uint32_t command);

// The same for a path the engine built from a folder of its own and a name
// the script gave (save files): only links are looked at, since the folder
// part may well be absolute.
bool AllowFileChangeInGameFolders(const char* path, uint32_t command);

// True when the text is relative, has no drive letter and no ".." component.
bool IsPlainRelativePath(const char* path);

// Creates every folder level of `folder` (ending in "\"), outermost first,
// each inside the game's folders; a last component without a following "\"
// is not created.
void CreateFolderTree(const char* folder);
