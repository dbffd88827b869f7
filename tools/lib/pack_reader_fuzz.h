// The pack reader driven by arbitrary bytes: used by the libFuzzer target and by
// the fuzz test driver that runs seeds and mutated packs in every test run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes `data` to `workFile` (a host path), registers it as the only pack,
// builds the index and reads every entry back through the loader (lookup by
// name included). Returns the number of entries read without error.
int RunPackReaderOnBytes(const uint8_t* data, size_t size, const std::string& workFile);

// Reads the first `limit` entries of the built pack index back through the
// loader, each also looked up by its name. Returns the number read without error.
int ReadIndexedPackEntries(size_t limit);
