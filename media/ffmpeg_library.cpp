/*
 * Loads the five FFmpeg libraries by run-time names built from the installed headers' major
 * versions, and fills gFfmpegFunctions from them once per process. LoadFfmpeg runs Resolve under a
 * once flag. Resolve opens each library in turn and looks up that library's function list,
 * stopping at the first failure; the reason for that failure stays in gReason.
 */
#include "media/ffmpeg_library.h"

#include <mutex>

#include "platform/shared_library.h"

FfmpegFunctions gFfmpegFunctions;

namespace {

std::once_flag gOpenOnce;
bool gLoaded = false;
std::string gReason;

// "libavformat.so.59" for headers of major version 59.
std::string RuntimeName(const char* base, int major) { return std::string(base) + ".so." + std::to_string(major); }

void* Open(const char* base, int major) {
    return OpenSharedLibrary(RuntimeName(base, major).c_str(), &gReason);
}

bool Resolve() {
#define QORVEL_FFMPEG_FIND(name) \
    if (!FindLibraryFunction(library, #name, &gFfmpegFunctions.name, &gReason)) return false;
    void* library = Open("libavutil", LIBAVUTIL_VERSION_MAJOR);
    if (!library) return false;
    QORVEL_AVUTIL_FUNCTIONS(QORVEL_FFMPEG_FIND)
    if (!(library = Open("libavcodec", LIBAVCODEC_VERSION_MAJOR))) return false;
    QORVEL_AVCODEC_FUNCTIONS(QORVEL_FFMPEG_FIND)
    if (!(library = Open("libavformat", LIBAVFORMAT_VERSION_MAJOR))) return false;
    QORVEL_AVFORMAT_FUNCTIONS(QORVEL_FFMPEG_FIND)
    if (!(library = Open("libswscale", LIBSWSCALE_VERSION_MAJOR))) return false;
    QORVEL_SWSCALE_FUNCTIONS(QORVEL_FFMPEG_FIND)
    if (!(library = Open("libswresample", LIBSWRESAMPLE_VERSION_MAJOR))) return false;
    QORVEL_SWRESAMPLE_FUNCTIONS(QORVEL_FFMPEG_FIND)
#undef QORVEL_FFMPEG_FIND
    return true;
}

}  // namespace

bool LoadFfmpeg(std::string* reason) {
    // call_once makes concurrent first callers wait for a single Resolve, and its result is kept
    // for good: a failure is not retried, and later calls report the same reason.
    std::call_once(gOpenOnce, [] { gLoaded = Resolve(); });
    if (!gLoaded) *reason = gReason;
    return gLoaded;
}
