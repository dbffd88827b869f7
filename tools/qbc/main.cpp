// qv-qbc: writes a game's compiled "qvbin" folder from the script text form.
//   qv-qbc SOURCE.txt OUTPUT-FOLDER
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>

#include "tools/lib/script_text_compiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv-qbc SOURCE.txt OUTPUT-FOLDER\n");
        return 2;
    }
    // Read whole into one buffer: the compiler reads every line where it stands.
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::string text;
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size >= 0) {
        text.resize(static_cast<size_t>(size));
        in.seekg(0);
        in.read(text.data(), size);
    } else {
        in.setstate(std::ios::failbit);
    }
    if (!in) {
        std::fprintf(stderr, "qv-qbc: cannot read %s\n", argv[1]);
        return 1;
    }
    // The engine's error boxes name the script by this name unless it names itself.
    const std::string sourceName = std::filesystem::path(argv[1]).filename().string();
    std::string error;
    if (!CompileScriptTextToFolder(text, argv[2], &error, sourceName)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
