// The script's file, folder, program and registry commands (slots 15, 16 and
// 61) and their helpers.
#pragma once
#include <cstdint>

// Export formats of the file command.
enum ExportFormat : uint8_t { kExportBmp = 1, kExportPng = 2, kExportJpeg = 3 };

// Mode 1: true when the path exists and is a folder. Mode 0: true when the
// data-file probes (memory cache, compiler files, disk, packs) find the path
// exactly as given. Any other mode: false.
bool CheckFileExists(const char* path, uint8_t mode);

// Reads a registry value into `buffer`: 0 or -1. Linux has no registry, so
// every value is missing and the scripts' defaults are stored.
int ReadRegistryValue(const char* root, const char* subkey, const char* valueName, char* buffer, int size);
