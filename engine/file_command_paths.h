// Where the file command may change files: only inside the game's own
// folders (the data root, the program folder and the save folder). Script
// texts can come from the clipboard, an input box, dropped files or CSV data,
// so a path is refused when it is absolute, starts with a drive letter, has a
// ".." component, or leads out of those folders through a symbolic link.
#pragma once
#include <cstdint>


// True when the script may create, change or delete what `path` (a normalised
// engine path) names; otherwise reports 107300 (fatal, with the script
// location) and returns false.
bool AllowFileChange(const char* path, uint32_t command);

// True when the text is relative, has no drive letter and no ".." component.
bool IsPlainRelativePath(const char* path);

// Creates every folder level of `folder` (ending in "\"), outermost first; a
// last component without a following "\" is not created.
void CreateFolderTree(const char* folder);
