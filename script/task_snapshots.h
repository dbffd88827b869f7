// Task snapshots: a task's whole flow position (its block, call and loop stacks,
// program counter and script file) as a text that scripts can keep in a
// variable and hand back to the task command.
//
// The text starts with the bytes 01 02 .. 08; every number follows as letters
// (a byte b as 'a' + (b >> 4), 'a' + (b & 15); a u32 as its four bytes from the
// most significant down), and the script's source file name ends it as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TaskContext;

// Names longer than this are compared by their first this-many bytes.
inline constexpr size_t kMaxSnapshotNameLength = 262;

// Writes the snapshot of `task` into `out`. Returns its length, or -1 when
// either pointer is null.
int64_t EncodeTaskSnapshot(std::string* out, const TaskContext* task);

// Puts `task` into the position the snapshot text describes and points it at
// that script file (loaded when needed). Nothing is changed unless the whole
// text is valid: a text that is not a snapshot, or whose depths lie beyond the
// stacks, is error 900000; a script name that is not in the script list is
// error 102130 (both fatal, without the script location). Returns the number
// of bytes read, 0 after a reported error, -1 when either pointer is null.
int64_t DecodeTaskSnapshot(const char* text, size_t length, TaskContext* task);
