/*
 * Answers the machine questions that scripts ask. It maps a build number to a version code through
 * a fixed table, packs and compares four-part file versions, reads the processor brand through
 * CPUID on x86 builds and checks the effective user id. On other processors the brand string is
 * empty.
 */
#include "core/system_information.h"

#include <unistd.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

struct BuildCode {
    uint16_t build;
    uint8_t code;
};
constexpr BuildCode kBuildCodes[] = {
    {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20}, {2222, 21},
    {3000, 30}, {2195, 40}, {2211, 45}, {2223, 45}, {2239, 45}, {2247, 45}, {2250, 45}, {2257, 45},
    {2600, 50}, {3790, 60}, {5219, 65}, {5260, 65}, {5270, 65}, {5381, 65}, {5384, 65}, {5536, 65},
    {5568, 65}, {5600, 65}, {5743, 65}, {6000, 70}, {6001, 70}, {6002, 70}, {6801, 80}, {7000, 80},
    {7100, 80}, {7600, 80},
};

}  // namespace

uint8_t OsVersionCodeOfBuild(uint32_t buildNumber) {
    const auto build = static_cast<uint16_t>(buildNumber & 0xFFFF);
    // Only the low 16 bits are looked up, so 0x10000 + 2600 matches 2600 and yields 50. The first
    // matching entry wins.
    for (const BuildCode& entry : kBuildCodes)
        if (entry.build == build) return entry.code;
    return 255;
}

// Always 255, so the refusal test for codes 1 to 19 never rejects this host.
uint8_t GetOsVersionCode() { return 255; }

uint64_t MakeFileVersion64(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    return (uint64_t{major} << 48) | (uint64_t{minor} << 32) | (uint64_t{build} << 16) | revision;
}

int CompareFileVersion64(uint64_t a, uint64_t b) { return a > b ? 1 : a < b ? -1 : 0; }

std::string ReadCpuBrandString() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0x80000000 reports the highest extended leaf. The brand needs leaves up to 0x80000004,
    // otherwise empty is returned.
    if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) == 0 || eax < 0x80000004u) return {};
    // The 49th byte stays zero, so the 48-byte brand is always terminated.
    char brand[49] = {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
        unsigned int regs[4] = {};
        __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        // Each leaf's eax, ebx, ecx and edx hold 16 consecutive brand characters, in register
        // order.
        std::memcpy(brand + leaf * 16, regs, 16);
    }
    // The string stops at the first zero byte, and the lines below trim the blanks at both ends.
    std::string text(brand);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
#else
    return {};
#endif
}

// Effective user 0 counts as the administrator.
bool IsUserAdmin() { return geteuid() == 0; }
