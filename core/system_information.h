// What the engine tells scripts about the machine: the system's version code,
// the graphics library's version, the processor, the memory and whether the
// user is the administrator.
#pragma once
#include <cstdint>
#include <string>

// The version code of a build number of the original system (the low 16 bits
// count); 255 for a build the table does not list.
uint8_t OsVersionCodeOfBuild(uint32_t buildNumber);
// The code of the system running now: there is no such build here, so 255
// ("not listed"), which runs.
uint8_t GetOsVersionCode();
// Codes 1 to 19 are too old to run the engine.
inline bool IsOsVersionRefused(uint8_t code) { return code >= 1 && code <= 19; }

// The graphics-library major version the scripts read. The engine draws on
// the CPU and presents through its own platform layer, so it has every
// capability a script could test for: it reports the highest release that
// scripts know of, 9.
inline constexpr int32_t kGraphicsLibraryVersion = 9;

// Four 16-bit parts packed into 64 bits, major in the top 16 bits.
uint64_t MakeFileVersion64(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision);
// 1 when a > b, -1 when a < b, 0 when equal.
int CompareFileVersion64(uint64_t a, uint64_t b);

// The processor's brand string (up to 48 bytes, trailing blanks removed), empty
// where the processor does not offer it.
std::string ReadCpuBrandString();
// Whether the engine runs with the administrator's rights (effective user 0).
bool IsUserAdmin();
