// Folder listing and current folder until the full host file layer lands.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/host_files.h"
#include "platform/text_encoding.h"

// Separators are swapped only after the Shift-JIS conversion, so the result uses '\' whatever
// separators the host text had.
std::string EnginePathFromHost(std::string_view hostPath) {
    std::string s = Utf8ToSjis(hostPath);
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

bool HostFileExists(std::string_view enginePath) {
    std::error_code ec;
    // status follows symbolic links, so a link counts as what it leads to, and any error while
    // reading it gives false.
    auto st = std::filesystem::status(HostPath(enginePath), ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

std::vector<HostDirectoryEntry> ListHostDirectory(std::string_view folder, bool* ok) {
    std::vector<HostDirectoryEntry> out;
    std::error_code ec;
    std::string host = HostPath(folder);
    // An empty host path stands for the current folder and is listed as ".".
    if (host.empty()) host = ".";
    std::filesystem::directory_iterator it(host, ec);
    if (ok) *ok = !ec;
    if (ec) return out;
    for (auto& e : it) {
        // An entry whose type cannot be read is listed as a file instead of stopping the listing.
        std::error_code e2;
        out.push_back({Utf8ToSjis(e.path().filename().string()), e.is_directory(e2)});
    }
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return s;
    };
    // Names are sorted with A–Z folded to lower case, and other bytes compare by unsigned value,
    // so "Data" and "data" compare equal here.
    std::sort(out.begin(), out.end(), [&](auto& a, auto& b) { return lower(a.name) < lower(b.name); });
    return out;
}

bool SetCurrentHostFolder(std::string_view enginePath) {
    std::error_code ec;
    std::filesystem::current_path(HostPath(enginePath), ec);
    return !ec;
}

std::string GetCurrentHostFolder() {
    std::error_code ec;
    // On error current_path yields an empty path, so the result is an empty string.
    return EnginePathFromHost(std::filesystem::current_path(ec).string());
}
