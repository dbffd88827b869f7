// The position tables and valid runs shared by the resampling methods.
#pragma once
#include <cstdint>
#include <vector>

// Output position to source offset from the area's corner. Fixed-point tables
// hold 1/256 pixels (integer part >> 8, fraction & 255); point tables hold
// whole pixels.
extern std::vector<int64_t> gResampleColumns;
extern std::vector<int64_t> gResampleRows;

// entries[k] = ((k x 65536) / count) x span >> 8 for k = 0 .. count - 1.
void BuildFixedPositions(std::vector<int64_t>* table, int64_t count, int64_t span);
// entries[k] = k x span / count.
void BuildPointPositions(std::vector<int64_t>* table, int64_t count, int64_t span);

// The run [first, end) of outputs whose source (base plus the first table
// entry of the output, shifted right by `shift`) lies in 0 .. size - 1: outputs
// before it have a negative source, and it ends at the first source outside.
struct ValidRun {
    int32_t first = 0, end = 0;
};
ValidRun FindValidRun(const std::vector<int64_t>& table, int32_t outputs, int32_t entriesPerOutput,
                      int64_t base, int32_t size, int shift);

// Clears every output pixel outside the valid rows and columns.
void ClearOutsideRuns(uint32_t* out, int32_t outWidth, int32_t outHeight, ValidRun columns, ValidRun rows);

inline int32_t ClampIndex(int64_t v, int32_t size) {
    return static_cast<int32_t>(v < 0 ? 0 : (v >= size ? size - 1 : v));
}
