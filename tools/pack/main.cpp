// qv-pack: writes ".qpf" packs from a folder or a list of files, and appends a
// pack (with an optional preview bitmap) to a copy of the engine's executable.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lib/pack_writer.h"

namespace fs = std::filesystem;

namespace {

// Usage errors return 2, apart from the 1 returned for read, write and pack failures.
int Usage() {
    std::fprintf(stderr,
                 "usage: qv-pack create [--zlib] [--recovery] [--version N] [--root DIR] OUT.qpf (DIR | FILE...)\n"
                 "       qv-pack append [--preview BMP] EXECUTABLE PACK OUT\n");
    return 2;
}

// Reads the whole file. It fails only when the file cannot be opened or the stream reports a hard
// error, and reaching end of file is not a failure.
bool ReadFile(const fs::path& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Truncates any existing file and reports the stream state after the single write.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int Create(int argc, char** argv) {
    bool compress = false, recovery = false;
    uint32_t version = kPackWriterVersion;
    fs::path root = ".";
    int i = 0;
    // Arguments starting with "--" are taken as options until the first one that doesn't.
    // --version and --root without a following value fall through to Usage.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        std::string option = argv[i];
        if (option == "--zlib") {
            compress = true;
        } else if (option == "--recovery") {
            recovery = true;
        } else if (option == "--version" && i + 1 < argc) {
            // A non-numeric value parses as 0 and is not rejected.
            version = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (option == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else {
            return Usage();
        }
    }
    // An output and at least one input must remain after the options.
    if (argc - i < 2) return Usage();
    fs::path output = argv[i++];
    std::vector<fs::path> inputs;  // relative to root
    // A single directory argument becomes the root and overrides --root, and its regular files are
    // gathered recursively.
    if (argc - i == 1 && fs::is_directory(argv[i])) {
        root = argv[i];
        std::vector<fs::path> found;
        for (auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) found.push_back(fs::relative(e.path(), root));
        // Sorting makes the entry order independent of directory iteration order.
        std::sort(found.begin(), found.end());
        inputs = std::move(found);
    } else {
        for (; i < argc; ++i) {
            const fs::path p = argv[i];
            // fs::relative gives an empty path when there is no way from the root.
            const fs::path rel = (p.is_absolute() ? fs::relative(p, root) : p).lexically_normal();
            // An entry name is a path below the root: one that leaves it would be
            // stored as "..\\name", which no script reaches.
            if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") {
                std::fprintf(stderr,
                             "qv-pack: %s is not inside the root folder %s: its entry name would start with "
                             "\"..\", which no script can reach (give --root a folder that holds it)\n",
                             argv[i], root.c_str());
                return 1;
            }
            inputs.push_back(rel);
        }
    }
    std::vector<PackSourceFile> files;
    for (const fs::path& rel : inputs) {
        PackSourceFile f;
        // The generic form uses '/' separators, so the entry name does not depend on the host's
        // path separator.
        f.name = PackEntryName(rel.generic_string());
        f.compress = compress;
        f.recovery = recovery;
        if (!ReadFile(root / rel, &f.data)) {
            std::fprintf(stderr, "qv-pack: cannot read %s\n", (root / rel).c_str());
            return 1;
        }
        files.push_back(std::move(f));
    }
    std::vector<uint8_t> pack;
    std::string error;
    // The whole pack is built in memory before the output is opened, so a build error leaves no
    // output file.
    if (!WritePackImage(files, version, &pack, &error)) {
        std::fprintf(stderr, "qv-pack: %s\n", error.c_str());
        return 1;
    }
    if (!WriteFile(output, pack)) {
        std::fprintf(stderr, "qv-pack: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

int Append(int argc, char** argv) {
    fs::path preview;
    int i = 0;
    // --preview is recognized only as the first argument.
    if (i + 1 < argc && std::string(argv[i]) == "--preview") {
        preview = argv[i + 1];
        i += 2;
    }
    // Exactly the executable, the pack and the output must remain.
    if (argc - i != 3) return Usage();
    std::vector<uint8_t> executable, pack, bitmap;
    if (!ReadFile(argv[i], &executable) || !ReadFile(argv[i + 1], &pack) ||
        (!preview.empty() && !ReadFile(preview, &bitmap))) {
        std::fprintf(stderr, "qv-pack: cannot read the inputs\n");
        return 1;
    }
    fs::path output = argv[i + 2];
    if (!WriteFile(output, AppendPackToExecutable(executable, pack, bitmap))) {
        std::fprintf(stderr, "qv-pack: cannot write %s\n", output.c_str());
        return 1;
    }
    std::error_code ec;
    // Copies the input executable's permission bits, such as the execute bit, onto the output.
    // Failures are ignored through `ec`.
    fs::permissions(output, fs::status(argv[i], ec).permissions(), ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Strips the program and subcommand names, so each handler sees only its own arguments.
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "create") return Create(argc - 2, argv + 2);
    if (command == "append") return Append(argc - 2, argv + 2);
    return Usage();
}
