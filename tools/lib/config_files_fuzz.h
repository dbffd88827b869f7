// The start-up's configuration readers driven by arbitrary bytes: the compiled
// configuration "qvbin\qvcfg.qbn" and the program folder's settings files
// "qvcfg.dat" and "qvsfs.dat". Used by the libFuzzer targets and by the test
// driver that runs seed files and damaged variants in every test run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Reads the bytes as the compiled configuration (handed over in memory, as the
// compiler link hands its files over) for a 1920 x 1080 desktop: the reader's
// result (0, -1 or 1). The configuration and the recorded reports are reset
// afterwards.
int RunConfigFileOnBytes(const uint8_t* data, size_t size);

// Writes the bytes as both settings files into `workFolder` (a host folder),
// reads them as the start-up does with that folder as the program folder, and
// returns the save location read. The settings and paths are put back afterwards.
uint32_t RunSettingsFilesOnBytes(const uint8_t* data, size_t size, const std::string& workFolder);
