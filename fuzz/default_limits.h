// Memory limits every libFuzzer target of the engine runs under unless the
// command line sets its own. The largest picture a loader may make is
// 8192 x 8192 x 4 bytes (256 MB); a loader may ask for 64 MB beyond that, so a
// single block above 320 MB is a finding. The whole process may hold the
// picture, a previous run's blocks in the sanitizer's quarantine and the
// coefficient buffer of a progressive JPEG of the largest size: 1536 MB.
#pragma once
#include <cstring>

inline constexpr const char* kFuzzDefaultLimits[] = {"-malloc_limit_mb=320", "-rss_limit_mb=1536"};

// Puts the default limits right after the program name, so that the same flags
// given on the command line (parsed later) win.
inline void AddDefaultFuzzLimits(int* argc, char*** argv) {
    constexpr int kCount = sizeof(kFuzzDefaultLimits) / sizeof(kFuzzDefaultLimits[0]);
    static char* arguments[256];
    if (*argc < 1 || *argc + kCount >= 256) return;
    int n = 0;
    arguments[n++] = (*argv)[0];
    for (const char* limit : kFuzzDefaultLimits) arguments[n++] = const_cast<char*>(limit);
    for (int i = 1; i < *argc; ++i) arguments[n++] = (*argv)[i];
    arguments[n] = nullptr;
    *argc = n;
    *argv = arguments;
}
