// The licence box ("no game here", or asked for with /info) names every library
// the engine is linked with or opens while it runs, as their licences ask.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "core/error_codes.h"
#include "core/error_texts.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"

namespace {

// The notice that covers a library, by the start of its run-time name.
struct Library {
    const char* name;
    const char* notice;
};
constexpr Library kNotices[] = {
    {"libSDL2", "SDL2"},         {"libfreetype", "FreeType"},     {"libfontconfig", "Fontconfig"},
    {"libpng", "libpng"},        {"libjpeg", "libjpeg-turbo"},    {"libz.", "zlib"},
    {"libogg", "Ogg Vorbis"},    {"libvorbis", "Ogg Vorbis"},     {"libavformat", "FFmpeg"},
    {"libavcodec", "FFmpeg"},    {"libavutil", "FFmpeg"},         {"libswscale", "FFmpeg"},
    {"libswresample", "FFmpeg"}, {"libgtk-3", "GTK"},             {"libgdk-3", "GTK"},
    {"libglib-2.0", "GLib"},     {"libgobject-2.0", "GLib"},      {"libgio-2.0", "GLib"},
};
// Parts of the system every program runs on: the C and C++ runtime (with the
// sanitizers' runtime of a checking build) and the X client libraries.
constexpr const char* kSystemLibraries[] = {"libc.",    "libm.",    "libstdc++", "libgcc_s", "ld-linux",
                                            "libasan.", "libubsan.", "liblsan.", "libtsan.", "libX11.",
                                            "libXext."};

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// The libraries the executable is linked with (its NEEDED entries).
std::set<std::string> LinkedLibraries(const std::filesystem::path& executable) {
    std::set<std::string> names;
    const std::string command = "readelf -d '" + executable.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    const std::regex needed(R"(\(NEEDED\).*\[([^\]]+)\])");
    while (std::fgets(line, sizeof line, pipe)) {
        std::cmatch m;
        if (std::regex_search(line, m, needed)) names.insert(m[1].str());
    }
    pclose(pipe);
    return names;
}

// The libraries the sources open by name while the engine runs.
std::set<std::string> OpenedLibraries() {
    std::set<std::string> names;
    const std::regex opened(R"(Open(?:SharedLibrary)?\("(lib[^"]+)\")");
    for (const char* folder : {"platform", "media", "graphics", "engine", "core"}) {
        for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            const std::string source = ReadText(entry.path());
            for (std::sregex_iterator m(source.begin(), source.end(), opened), end; m != end; ++m)
                names.insert((*m)[1].str());
        }
    }
    return names;
}

}  // namespace

TEST(LicenceNotices, EveryLibraryTheEngineLinksOrOpensIsNamed) {
    const std::string notices = FindErrorText(kErrorLicenseNotices);
    std::set<std::string> libraries = LinkedLibraries(BinaryDir() / "qorvel");
    ASSERT_TRUE(libraries.count("libc.so.6")) << "readelf found no linked libraries";
    const std::set<std::string> opened = OpenedLibraries();
    ASSERT_TRUE(opened.count("libgtk-3.so.0")) << "the sources open no library by name any more";
    libraries.insert(opened.begin(), opened.end());
    for (const std::string& library : libraries) {
        SCOPED_TRACE(library);
        bool system = false;
        for (const char* s : kSystemLibraries) system |= StartsWith(library, s);
        if (system) continue;
        const char* notice = nullptr;
        for (const Library& l : kNotices)
            if (StartsWith(library, l.name)) notice = l.notice;
        ASSERT_NE(notice, nullptr) << "a library without a notice: add one to the licence text and here";
        EXPECT_NE(notices.find("\n\n" + std::string(notice)), std::string::npos) << notice << " is not named";
    }
}
