// The CSV reader and field counter driven by arbitrary bytes: used by the
// libFuzzer target and by the test driver that runs seed files and damaged
// variants in every test run.
#pragma once
#include <cstddef>
#include <cstdint>

struct CsvFuzzOutcome {
    bool ran = false;         // the script around the commands was ready
    int64_t fieldCount = -1;  // what the counter stored (-1: nothing)
    uint32_t textBytes = 0;   // the bytes of every field the reader stored
};

// A script that reads the bytes as "fuzz.csv" into a text array of 64 elements
// and counts its fields, run by the real dispatcher on the file handed over in
// memory. Everything the script made and the recorded reports are released
// again after each run.
CsvFuzzOutcome RunCsvFileOnBytes(const uint8_t* data, size_t size);
