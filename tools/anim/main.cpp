// qv-anim: writes a JPEG-frame animation file from a folder of PNG frames.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/lib/anim_writer.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qv-anim [--alpha] [--quality N] [--info A,B,C] FRAME-FOLDER OUT-FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    AnimWriterOptions options;
    int i = 1;
    // Options are read only while arguments start with "--", so the first other argument ends the
    // loop. A value-taking option given as the last argument fails the i + 1 < argc test and falls
    // through to Usage.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--alpha") == 0) {
            options.alphaFlag = 1;
        } else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, and the range check then refuses it.
            options.quality = std::atoi(argv[++i]);
            if (options.quality < 1 || options.quality > 100) return Usage();
        } else if (std::strcmp(argv[i], "--info") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d,%d,%d", &options.info[0], &options.info[1], &options.info[2]) != 3)
                return Usage();
        } else {
            return Usage();
        }
    }
    // Exactly two arguments must remain after the options: the frame folder, then the output file.
    if (argc - i != 2) return Usage();
    std::vector<AnimFrameImage> frames;
    std::vector<uint8_t> file;
    std::string error;
    // Both steps report through error, and the short-circuit skips building when reading the
    // folder failed.
    if (!ReadPngFrameFolder(argv[i], &frames, &error) || !BuildAnimFile(frames, options, &file, &error)) {
        std::fprintf(stderr, "qv-anim: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[i + 1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // The stream state is checked only after the write, so a failed open and a short write both
    // end here.
    if (!out) {
        std::fprintf(stderr, "qv-anim: cannot write %s\n", argv[i + 1]);
        return 1;
    }
    std::printf("%zu frames, %zu bytes\n", frames.size(), file.size());
    return 0;
}
