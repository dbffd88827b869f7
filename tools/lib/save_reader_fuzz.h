// The save data reader driven by arbitrary bytes: used by the libFuzzer target
// and by the fuzz test driver that runs seeds and damaged save files in every
// test run.
#pragma once
#include <cstddef>
#include <cstdint>

// Variables the reader restores into: 1000 int, 1001 int[3, 2], 1002 double[4],
// 1003 text, 1004 text[3]. Made by PrepareSaveReaderVariables (which replaces
// the variable table) and read back by tests.
void PrepareSaveReaderVariables();

// Reads every item of the file's table into each of those variables, in element
// and in whole form, then builds the file's replacement with one cached item
// added, as a save into that file would. Reports go to the error reporters.
// Returns the number of items restored without error.
int RunSaveReaderOnBytes(const uint8_t* data, size_t size);
