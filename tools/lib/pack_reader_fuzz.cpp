/*
 * Drives the engine's pack reader with arbitrary bytes. The bytes are written to a host file,
 * registered as the only pack, and the index is built. Up to 64 entries are then read back, each
 * looked up by name and loaded by its position. Pack state and the exe appendix are reset before
 * each run, and pack state again after it, so one run leaves nothing for the next.
 */
#include "tools/lib/pack_reader_fuzz.h"

#include <algorithm>
#include <fstream>

#include "core/engine_state.h"
#include "core/file_holder.h"
#include "core/pack_files.h"
#include "core/resource_files.h"
#include "core/scramble_keys.h"
#include "platform/host_files.h"

int RunPackReaderOnBytes(const uint8_t* data, size_t size, const std::string& workFile) {
    {
        std::ofstream out(workFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        // A failed write counts as zero entries rather than handing an old or partial file to the
        // reader.
        if (!out) return 0;
    }
    BuildPackNameLengthTable();
    ResetPackFiles();
    gExeAppendix = ExeAppendixState{};
    std::string path = EnginePathFromHost(workFile);
    int read = 0;
    if (RegisterPackFile(path.c_str()) == 0 && !gPackPaths.empty() && BuildPackIndex() == 0)
        read = ReadIndexedPackEntries(64);
    ResetPackFiles();
    // The quit request is cleared so that no run carries it into the next.
    gQuitRequested = 0;
    return read;
}

int ReadIndexedPackEntries(size_t limit) {
    int read = 0;
    limit = std::min(gPackIndex.size(), limit);
    for (size_t i = 0; i < limit; ++i) {
        const PackIndexEntry entry = gPackIndex[i];
        FileHolder holder;
        if (!OpenPackFile(&holder, entry.pack)) continue;
        uint8_t code = 0;
        if (!SeekFileHolder(&holder, entry.position) || !ReadFileByte(&holder, &code)) continue;
        // The byte at the entry's position is a code, and the length table is read from its far
        // end (code 0 reads slot 255). The name bytes follow, stored bit-inverted.
        uint8_t length = gPackNameLengthTable[255 - code];
        std::string name(length, '\0');
        if (ReadFileBytes(&holder, name.data(), length) != length) continue;
        for (char& c : name) c = char(~c);
        CloseFileHolder(&holder);

        ResourceLocator byName;
        // The lookup's result goes unused; it runs only to drive the name search with whatever
        // name was decoded.
        FindInPackFiles(&byName, name.c_str());
        ResourceLocator located;
        located.locationKind = kLocationPack;
        located.packNumber = entry.pack;
        // The loader is pointed past the two bytes and the name. For example, a 7-byte name at
        // position 100 gives 109.
        located.entryPosition = entry.position + 2 + length;
        if (LoadResourceFile(&located, name.c_str(), 0, 0) == 0) ++read;
    }
    return read;
}
