/*
 * Reads and writes whole files in binary mode so bytes pass unchanged, and turns a host path into
 * the engine's form through EnginePathFromHost.
 */
#include "tests/support/file_contents.h"

#include <fstream>
#include <iterator>

#include "platform/host_files.h"

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, so the iterator range and the result
    // are empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string Engine(const std::filesystem::path& host) { return EnginePathFromHost(host.string()); }
