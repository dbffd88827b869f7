/*
 * Probes arbitrary bytes as the block appended to the executable. The bytes go to a host work
 * file, and the engine's executable path is pointed at it, with the old path saved in a local
 * copy. The probe, preview decoding and pack reading then run in the start-up's order. Afterwards
 * the pack state, the appendix state and the path are put back and the quit flag is cleared.
 */
#include "tools/lib/exe_appendix_fuzz.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/engine_state.h"
#include "core/pack_files.h"
#include "core/program_paths.h"
#include "core/scramble_keys.h"
#include "engine/screen_saver.h"
#include "platform/host_files.h"
#include "tools/lib/pack_reader_fuzz.h"

ExeAppendixFuzzOutcome RunExeAppendixOnBytes(const uint8_t* data, size_t size, const std::string& workFile) {
    ExeAppendixFuzzOutcome outcome;
    {
        std::ofstream out(workFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        // A failed write returns an all-false outcome before any global is changed.
        if (!out) return outcome;
    }
    char executable[sizeof gProgramPaths.executablePath];
    std::memcpy(executable, gProgramPaths.executablePath, sizeof executable);
    std::snprintf(gProgramPaths.executablePath, sizeof gProgramPaths.executablePath, "%s",
                  EnginePathFromHost(workFile).c_str());
    // The name table is built and the pack state reset before probing, so packs from a previous
    // run do not carry over.
    BuildPackNameLengthTable();
    ResetPackFiles();

    ProbeExecutableAppendix();
    outcome.hasBlock = HasAppendix() == 1;
    outcome.holdsPack = gExeAppendix.packsBeforeDisk != 0;
    std::vector<uint8_t> preview;
    if (ReadAppendixPreview(&preview)) {
        PreviewPicture picture;
        outcome.previewDecoded = DecodePreviewBitmap(preview.data(), preview.size(), &picture);
    }
    // Entries are read only when the block holds a pack and InitPackFiles returns 0, and at most
    // 64 of them.
    if (outcome.holdsPack && InitPackFiles() == 0) outcome.entriesRead = ReadIndexedPackEntries(64);

    ResetPackFiles();
    gExeAppendix = ExeAppendixState{};
    std::memcpy(gProgramPaths.executablePath, executable, sizeof executable);
    gQuitRequested = 0;
    return outcome;
}
