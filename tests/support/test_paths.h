// Where the tests find the source tree, the build tree and the built tools.
#pragma once
#include <filesystem>
#include <string>

std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();
// A built program of tools/, such as "qv-pack".
std::filesystem::path ToolPath(const std::string& name);
// A fresh empty folder for one test, removed when the test program ends.
std::filesystem::path MakeTempDir(const std::string& hint);
// `base` with this process's id after it: a name of shared system objects
// (locks, shared memory) that no other test program running at once uses.
std::string UniqueName(const char* base);
