#include "platform/host_files.h"

#include "platform/text_encoding.h"

std::string HostPath(std::string_view enginePath) {
    std::string utf8 = SjisToUtf8(enginePath);
    for (char& c : utf8)
        if (c == '\\') c = '/';
    return utf8;
}

FILE* OpenHostFile(std::string_view enginePath, const char* mode) {
    return std::fopen(HostPath(enginePath).c_str(), mode);
}

bool ReadHostFile(std::string_view enginePath, std::vector<uint8_t>* out) {
    FILE* f = OpenHostFile(enginePath, "rb");
    if (!f) return false;
    out->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}
