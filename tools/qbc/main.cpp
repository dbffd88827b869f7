// qv-qbc: writes a game's compiled "qvbin" folder from the script text form.
//   qv-qbc SOURCE.txt OUTPUT-FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/lib/script_text_compiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv-qbc SOURCE.txt OUTPUT-FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qv-qbc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!CompileScriptTextToFolder(text.str(), argv[2], &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
