/*
 * Drives the save-file reader with arbitrary bytes. PrepareSaveReaderVariables must run first: it
 * creates variables 1000 to 1004, which the payload restores write into. These are an int, a 3x2
 * int array, a 4-element double array, a text and a 3-element text array. RunSaveReaderOnBytes
 * locates and inflates each item and checks layer payloads against their declared size. It tries
 * each payload as whole and element restores on all five variables. It then stores a fixed item
 * and rebuilds a file from the input, trapping if the rebuilt file cannot be read.
 */
#include "tools/lib/save_reader_fuzz.h"

#include <span>
#include <vector>

#include "core/engine_state.h"
#include "engine/save_data.h"
#include "script/variables.h"

void PrepareSaveReaderVariables() {
    CreateVariableTable(1005);
    const uint32_t sizes32[] = {3, 2};
    const uint32_t sizes4[] = {4};
    const uint32_t sizes3[] = {3};
    SetVariableShape(1000, kVariableInt, 0, nullptr);
    AllocIntVariable(1000, 7);
    SetVariableShape(1001, kVariableInt, 2, sizes32);
    AllocIntVariable(1001, 7);
    SetVariableShape(1002, kVariableDouble, 1, sizes4);
    AllocFloatVariable(1002, 7.0);
    SetVariableShape(1003, kVariableText, 0, nullptr);
    AllocStringVariable(1003, "seven", 5);
    SetVariableShape(1004, kVariableText, 1, sizes3);
    AllocStringVariable(1004, "seven", 5);
}

int RunSaveReaderOnBytes(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    int restored = 0;
    // The loop runs past the table's last entry, so the locator also sees out-of-range item
    // numbers.
    for (uint32_t item = 0; item <= kSaveTableEntries + 1; ++item) {
        SaveItemLocation location;
        if (LocateSaveItem(file, item, &location) != 0) continue;
        std::vector<uint8_t> payload;
        if (!InflateSaveItem(location, &payload)) continue;
        int32_t width = 0, height = 0;
        if (CheckLayerPayload(payload, &width, &height) == 0 && width >= 1 && height >= 1 && width <= 8192 &&
            height <= 8192) {
            // The pixels a restore would copy must all be there.
            const size_t bytes = 4 * size_t(width) * size_t(height);
            // A size mismatch traps, so the fuzzer reports it as a crash.
            if (payload.size() - kLayerPayloadPixelOffset != bytes) __builtin_trap();
        }
        for (uint32_t variable = 1000; variable <= 1004; ++variable) {
            for (uint8_t whole = 0; whole <= 1; ++whole) {
                // Element restores use element item % 3 (item 4 writes element 1); whole restores
                // pass element 0.
                const int64_t element = whole ? 0 : int64_t(item % 3);
                if (ApplyVariablePayload(payload, variable, element, whole) == 0) ++restored;
            }
        }
    }
    // Stored items are freed before the fixed one is stored and again at the end, so every run
    // starts from the same state.
    FreeSaveItems(-1);
    const std::vector<uint8_t> one = {1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    StoreSaveItem(4, kSaveItemVariable, one);
    const std::vector<uint8_t> old(data, data + size);
    std::vector<uint8_t> image;
    if (BuildSaveFileImage(&old, &image) == 0) {
        // A rebuilt file must read back.
        SaveItemLocation location;
        // A rebuild that succeeds must still let item 5 be located; otherwise it traps.
        if (LocateSaveItem(image, 5, &location) != 0) __builtin_trap();
    }
    FreeSaveItems(-1);
    gQuitRequested = 0;
    return restored;
}
