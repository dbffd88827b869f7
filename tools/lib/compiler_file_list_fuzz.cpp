/*
 * Feeds arbitrary bytes to the compiler link's file-list builder and checks the resulting list
 * against the block it was built from. The first four bytes become the file count and the rest is
 * moved into the global list as its block. Up to 64 entries are then checked to lie inside that
 * block, looked up by their name in the given case and in upper case, and loaded through the
 * resource loader to compare bytes. The global list and the quit flag are reset at the end, so
 * each run starts from an empty list.
 */
#include "tools/lib/compiler_file_list_fuzz.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/compiler_link.h"
#include "core/engine_state.h"
#include "core/resource_files.h"
#include "core/shift_jis.h"

namespace {

// True when [start, start + length) lies within the block; the length test is a subtraction so
// start + length cannot overflow, and a range ending exactly at the block's end counts as inside.
bool InsideBlock(const CompilerFileList& list, const uint8_t* start, size_t length) {
    const uint8_t* begin = list.block.data();
    return start >= begin && size_t(start - begin) <= list.block.size() &&
           length <= list.block.size() - size_t(start - begin);
}

}  // namespace

CompilerFileListFuzzOutcome RunCompilerFileListOnBytes(const uint8_t* data, size_t size) {
    CompilerFileListFuzzOutcome outcome;
    uint32_t count = 0;
    // With fewer than four bytes the missing high bytes stay zero: bytes 05 01 give a count of
    // 0x105.
    for (size_t b = 0; b < 4 && b < size; ++b) count |= uint32_t(data[b]) << (8 * b);
    const size_t head = std::min<size_t>(size, 4);
    std::vector<uint8_t> block(data + head, data + size);

    outcome.built = BuildCompilerFileList(std::move(block), count, &gCompilerFileList);
    const CompilerFileList& list = gCompilerFileList;
    outcome.files = list.entries.size();
    // A successful build must yield exactly the stated number of entries; a failed one must leave
    // the list empty.
    outcome.consistent = outcome.built ? list.entries.size() == count : list.entries.empty();
    const size_t limit = std::min<size_t>(list.entries.size(), 64);
    for (size_t i = 0; i < limit && outcome.consistent; ++i) {
        const CompilerFileEntry& entry = list.entries[i];
        const size_t nameLength = std::strlen(entry.name);
        // nameLength + 1 takes in the terminating zero, which must lie in the block as well.
        outcome.consistent = InsideBlock(list, reinterpret_cast<const uint8_t*>(entry.name), nameLength + 1) &&
                             InsideBlock(list, entry.data, entry.size);
        if (!outcome.consistent) break;
        std::string upper(entry.name);
        UppercaseAsciiInPlace(upper.data());
        const std::string names[] = {entry.name, upper};
        for (const std::string& name : names) {
            ResourceLocator locator;
            // Anything but a result of 3 together with a nonnegative index counts as inconsistent.
            if (FindInCompilerFileList(&locator, name.c_str()) != 3 || locator.compilerFileIndex < 0) {
                outcome.consistent = false;
                break;
            }
            // An earlier file of the same name is the one found.
            const CompilerFileEntry& found = list.entries[size_t(locator.compilerFileIndex)];
            if (LoadResourceFile(&locator, name.c_str(), 0, 0) != 0 || locator.buffer.size() != found.size ||
                (found.size && std::memcmp(locator.buffer.data(), found.data, found.size) != 0)) {
                outcome.consistent = false;
                break;
            }
            // Each file is counted once, on its given-case name, although both spellings are
            // checked.
            if (&name == &names[0]) ++outcome.loaded;
        }
    }
    gCompilerFileList = CompilerFileList{};
    gQuitRequested = 0;
    return outcome;
}
