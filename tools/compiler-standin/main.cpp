// qv-compiler-standin: answers the engine's compiler link from the compiler's
// side without compiling anything. Installed as "system/DEZir/DEZir.exe" below a
// game folder, it is started by the engine with the argument "qv", reads its
// settings from "standin.txt" beside itself, hands over the data folder and the
// listed files, sets the flags in the link's order and ends.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/compiler_link.h"
#include "platform/host_files.h"
#include "platform/shared_memory.h"
#include "platform/text_encoding.h"
#include "tools/lib/pack_writer.h"

namespace fs = std::filesystem;

namespace {

struct HandedFile {
    std::string name;  // Shift-JIS engine name
    std::vector<uint8_t> data;
};

struct Settings {
    std::string dataFolder;  // engine form; empty keeps the engine's
    std::vector<HandedFile> files;
    int result = 1;
    bool endBeforeDone = false;
    bool zeroSize = false;
    bool noWait = false;  // end right after the done flag (nothing can be handed over then)
    int delayMs = 0;
    int exitCode = 0;
};

bool ReadBytes(const fs::path& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Each line that is not blank or a comment is a key, then the rest of the line after whitespace.
// An unknown key, or a file that cannot be read, rejects the whole settings file.
bool LoadSettings(const fs::path& file, Settings* s) {
    std::ifstream in(file);
    if (!in) return true;  // no settings: hand over nothing, run the game
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (key == "data-folder") {
            s->dataFolder = EnginePathFromHost(rest);
            // A non-empty folder always ends with a backslash.
            if (!s->dataFolder.empty() && s->dataFolder.back() != '\\') s->dataFolder += '\\';
        } else if (key == "file") {
            // The first space splits the engine name from the host path, so the name cannot hold a
            // space but the path can.
            size_t space = rest.find(' ');
            if (space == std::string::npos) return false;
            HandedFile f{Utf8ToSjis(rest.substr(0, space)), {}};
            if (!ReadBytes(rest.substr(space + 1), &f.data)) return false;
            s->files.push_back(std::move(f));
        } else if (key == "files-from") {
            std::vector<fs::path> found;
            for (auto& e : fs::recursive_directory_iterator(rest))
                if (e.is_regular_file()) found.push_back(fs::relative(e.path(), rest));
            // Sorting keeps the handed order the same on every run, whatever order the directory
            // listing gives.
            std::sort(found.begin(), found.end());
            for (const fs::path& rel : found) {
                HandedFile f{PackEntryName(rel.generic_string()), {}};
                if (!ReadBytes(fs::path(rest) / rel, &f.data)) return false;
                s->files.push_back(std::move(f));
            }
        } else if (key == "result") {
            s->result = std::atoi(rest.c_str());
        } else if (key == "end-before-done") {
            s->endBeforeDone = true;
        } else if (key == "no-wait") {
            s->noWait = true;
        } else if (key == "zero-size") {
            s->zeroSize = true;
        } else if (key == "delay-ms") {
            s->delayMs = std::atoi(rest.c_str());
        } else if (key == "exit-code") {
            s->exitCode = std::atoi(rest.c_str());
        } else {
            return false;
        }
    }
    return true;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = uint8_t(v >> (8 * b));
}

// Gives an atomic view of a 32-bit word inside the mapping. atomic_ref requires the offset to be
// 4-byte aligned.
std::atomic_ref<uint32_t> Flag(uint8_t* mapping, uint32_t offset) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(mapping + offset));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "qv") {
        std::fprintf(stderr, "qv-compiler-standin: started by the engine with the argument \"qv\"\n");
        return 2;
    }
    std::error_code ec;
    // If the link cannot be read, self stays empty, and the settings path becomes "standin.txt"
    // relative to the working directory.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    Settings settings;
    if (!LoadSettings(self.parent_path() / "standin.txt", &settings)) {
        std::fprintf(stderr, "qv-compiler-standin: bad standin.txt\n");
        return 2;
    }
    SharedMemory link;
    if (!OpenSharedMemory(kCompilerMappingName, kCompilerMappingSize, &link)) {
        std::fprintf(stderr, "qv-compiler-standin: the engine's link is not there\n");
        return 2;
    }
    uint8_t* m = link.Data();
    // The delay comes before anything is written. With end-before-done the program exits with
    // exit-code, or 3 when that is 0, and never sets the done flag.
    if (settings.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(settings.delayMs));
    if (settings.endBeforeDone) return settings.exitCode ? settings.exitCode : 3;

    // The version is read little-endian, byte by byte.
    uint32_t version = uint32_t(m[kLinkVersion]) | uint32_t(m[kLinkVersion + 1]) << 8 |
                       uint32_t(m[kLinkVersion + 2]) << 16 | uint32_t(m[kLinkVersion + 3]) << 24;
    if (version != kCompilerLinkVersion) {
        std::fprintf(stderr, "qv-compiler-standin: engine link version %u, expected %u\n", version,
                     kCompilerLinkVersion);
        // On a version mismatch the flags are still set, but the program reports result 0 and no
        // files.
        settings.result = 0;
        settings.files.clear();
    }
    if (!settings.dataFolder.empty()) {
        // The field is cleared first, and the copy stops one byte short, so a terminating zero
        // always remains.
        std::memset(m + kLinkDataFolder, 0, kLinkDataFolderSize);
        std::memcpy(m + kLinkDataFolder, settings.dataFolder.data(),
                    std::min<size_t>(settings.dataFolder.size(), kLinkDataFolderSize - 1));
    }
    // Each record is a u32 name length counting its terminator, the name, a zero byte, a u32 data
    // length, then the data. For example, "a.png" with 10 bytes takes 4 + 6 + 4 + 10 = 24 bytes.
    std::vector<uint8_t> records;
    for (const HandedFile& f : settings.files) {
        uint8_t length[4];
        PutU32(length, uint32_t(f.name.size() + 1));
        records.insert(records.end(), length, length + 4);
        records.insert(records.end(), f.name.begin(), f.name.end());
        records.push_back(0);
        PutU32(length, uint32_t(f.data.size()));
        records.insert(records.end(), length, length + 4);
        records.insert(records.end(), f.data.begin(), f.data.end());
    }
    // zero-size announces 0 bytes while still reporting the file count, so the files mapping is
    // never opened.
    uint32_t size = settings.zeroSize ? 0 : uint32_t(records.size());
    m[kLinkResult] = uint8_t(settings.result);
    PutU32(m + kLinkFileCount, uint32_t(settings.files.size()));
    PutU32(m + kLinkFilesSize, size);
    // Result, count and size are written before this release store, so an engine that acquires the
    // done flag sees them.
    Flag(m, kLinkDoneFlag).store(1, std::memory_order_release);
    if (settings.noWait) return settings.exitCode;

    // The engine makes the second mapping, then sets the ready flag.
    for (int waited = 0; Flag(m, kLinkReadyFlag).load(std::memory_order_acquire) != 1; waited += 10) {
        if (waited > 60000) {
            std::fprintf(stderr, "qv-compiler-standin: the engine never got ready\n");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (size > 0) {
        SharedMemory files;
        // The mapping is opened at exactly the announced size, and all the records are copied into
        // it.
        if (!OpenSharedMemory(kCompilerFilesMappingName, size, &files)) {
            std::fprintf(stderr, "qv-compiler-standin: cannot open the files mapping\n");
            return 2;
        }
        std::memcpy(files.Data(), records.data(), size);
    }
    return settings.exitCode;
}
