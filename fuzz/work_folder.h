// The work folder of a fuzz program that needs files on disk: made in the
// system temp folder at its first input, and removed with what it holds when
// the program exits (the end of its runs or time, or a stop by Ctrl+C, which
// libFuzzer ends with exit), so runs do not pile folders up there. A run that
// crashes keeps it, beside the crash's input.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_work_folder_detail {
inline std::string& Made() {
    static std::string folder;
    return folder;
}
inline void RemoveMade() {
    std::error_code ignored;
    if (!Made().empty()) std::filesystem::remove_all(Made(), ignored);
}
}  // namespace fuzz_work_folder_detail

// The folder ("<temp>/qorvel-fuzz-<name>-XXXXXX"), the same for the whole run.
// A program that cannot make it ends: it would otherwise work in a folder it
// does not own.
inline const std::string& FuzzWorkFolder(const char* name) {
    using namespace fuzz_work_folder_detail;
    if (Made().empty()) {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "qorvel-fuzz-").string() + name + "-XXXXXX";
        if (error || !mkdtemp(pattern.data())) {
            std::fprintf(stderr, "cannot make a work folder like %s\n", pattern.c_str());
            std::exit(1);
        }
        Made() = pattern;
        std::atexit(RemoveMade);
    }
    return Made();
}
