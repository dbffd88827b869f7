// The engine's view of the host file system.
//
// Every path given here is an engine path: Shift-JIS, "\" or "/" as separators,
// ASCII letter case ignored (game data names files in any case). A path that
// starts with a separator is absolute ("\home\user\game\qvbin"); any other is
// relative to the current folder. Paths handed back are engine paths too, with
// "\" separators and no trailing separator (the root folder is "\").
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The UTF-8 host path of an engine path. Each component that does not exist in
// exactly that case is matched against the folder's entries without regard to
// ASCII case; components that match nothing are kept as given (so a new file
// can be created under that name). When several entries differ only in case,
// the exact one wins, else the first in byte order. A '?' (what the conversion
// leaves of a character that Shift-JIS lacks) matches any one character, so
// host paths handed to the engine in engine form still lead back to their files.
std::string HostPath(std::string_view enginePath);

// The engine form of a UTF-8 host path: Shift-JIS, "/" turned into "\".
// Characters that code page 932 lacks become '?'.
std::string EnginePathFromHost(std::string_view hostPath);

// fopen on the host path. The descriptor is not inherited by started programs.
FILE* OpenHostFile(std::string_view enginePath, const char* mode);

// Reads a whole file; false when it cannot be opened or read.
bool ReadHostFile(std::string_view enginePath, std::vector<uint8_t>* out);

// True when a file (anything but a folder) exists under the path.
bool HostFileExists(std::string_view enginePath);
// True when the path names a folder.
bool HostIsDirectory(std::string_view enginePath);
// Size in bytes of a file, -1 when there is none (or it is a folder).
int64_t HostFileSize(std::string_view enginePath);

struct HostDirectoryEntry {
    std::string name;  // Shift-JIS, no folder part
    bool isDirectory;  // symbolic links count as what they point at
};
// The entries of a folder without "." and "..", in the order Windows file
// systems list them (ASCII letters compared as capitals, other characters by
// code point), so scans give the same order as on the game's home system.
// `ok` (optional) tells whether the folder could be read at all.
std::vector<HostDirectoryEntry> ListHostDirectory(std::string_view folder, bool* ok = nullptr);

// The calls below that create, write or remove take `inside`: folders (engine
// paths) that the change must stay in, or null for anywhere. With it, the
// folder that holds what is changed must lie, every link resolved, in one of
// those folders, checked on the folder as it is opened; a symbolic link in the
// changed place is followed only where the call says so and only while it
// leads to such a folder. Otherwise nothing is changed and errno is EACCES.

// Creates one folder (its parent must exist). True when the folder exists
// afterwards, also when it existed before.
bool CreateHostDirectory(std::string_view enginePath, const std::vector<std::string>* inside = nullptr);
// Deletes a file (a link itself, not what it leads to); false when it does not
// exist or cannot be deleted.
bool RemoveHostFile(std::string_view enginePath, const std::vector<std::string>* inside = nullptr);
// Removes an empty folder.
bool RemoveHostDirectory(std::string_view enginePath, const std::vector<std::string>* inside = nullptr);
// Renames a file; an existing target is replaced in one step.
bool RenameHostFile(std::string_view from, std::string_view to);
// Copies a file over `to`, replacing an existing one in one step; the copy is
// written beside the target first, so a failure leaves the old target as it was
// (and copying a file onto itself keeps it intact). A target that is a
// symbolic link keeps it, as WriteHostFileAtomically does.
bool CopyHostFile(std::string_view from, std::string_view to, const std::vector<std::string>* inside = nullptr);

// The process's current folder.
bool SetCurrentHostFolder(std::string_view enginePath);
std::string GetCurrentHostFolder();

// True when a new file can be created in the folder (empty: the current folder).
// Probes with a fresh uniquely named file that is removed again; no existing
// file is opened, emptied or deleted.
bool IsHostFolderWritable(std::string_view folder);

// Replaces the file with `bytes` so that a crash, a full disk or a write error
// at any moment leaves either the old file or the complete new one: a temporary
// file in the same folder is written, flushed to disk and renamed over the
// target, then the folder itself is flushed. A file that existed keeps its
// permission bits. A path that is a symbolic link keeps it: the file the link
// leads to is replaced, the same way, in its own folder.
bool WriteHostFileAtomically(std::string_view enginePath, std::span<const uint8_t> bytes,
                             const std::vector<std::string>* inside = nullptr);
