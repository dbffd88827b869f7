// Memory limits every libFuzzer target of the engine runs under unless the
// command line sets its own. The largest picture a loader may make is
// kMaxImageSide x kMaxImageSide x 4 bytes (256 MB at 8192); a loader may ask
// for 64 MB beyond that, so a single block above that is a finding. The whole
// process may hold the picture, a previous run's blocks in the sanitizer's
// quarantine and the coefficient buffer of a progressive JPEG of the largest
// size: 1536 MB.
#pragma once
#include <cstdio>
#include <cstring>

#include "graphics/layer_image.h"

// Puts the default limits right after the program name, so that the same flags
// given on the command line (parsed later) win.
inline void AddDefaultFuzzLimits(int* argc, char*** argv) {
    static char mallocLimit[64];
    constexpr long long kPictureMb = static_cast<long long>(kMaxImageSide) * kMaxImageSide * 4 / (1024 * 1024);
    std::snprintf(mallocLimit, sizeof mallocLimit, "-malloc_limit_mb=%lld", kPictureMb + 64);
    static char rssLimit[] = "-rss_limit_mb=1536";
    char* const limits[] = {mallocLimit, rssLimit};
    constexpr int kCount = sizeof(limits) / sizeof(limits[0]);
    static char* arguments[256];
    if (*argc < 1 || *argc + kCount >= 256) return;
    int n = 0;
    arguments[n++] = (*argv)[0];
    for (char* limit : limits) arguments[n++] = limit;
    for (int i = 1; i < *argc; ++i) arguments[n++] = (*argv)[i];
    arguments[n] = nullptr;
    *argc = n;
    *argv = arguments;
}
