// The inner loops of the threaded bilinear scaler. A destination row is made
// from the column blends of two source rows, top = p0 x (256 - fx) + p1 x fx per
// channel (at most 65280), which neighbouring destination rows share; they are
// kept as single floats, which hold them exactly.
#pragma once
#include <cstdint>

// The scaler's column tables: source column, its right neighbour (the same
// column at the image's last one) and the packed weights (fx << 16) | (256 - fx).
struct BilinearColumns {
    const uint32_t* map;
    const int32_t* next;
    const int32_t* weights;
};

// The column blends of one source row for columns first .. end - 1, four floats
// (B, G, R, A) per column at out[4 x column].
void BlendColumnsPacked(const uint32_t* row, int32_t first, int32_t end,
                        const BilinearColumns& columns, float* out);
// The same with AVX2, two columns at a time; only on processors that have it.
void BlendColumnsAvx2(const uint32_t* row, int32_t first, int32_t end,
                      const BilinearColumns& columns, float* out);
// Destination pixels first .. from the column blends of two rows, weighted by
// wTop = (256 - fy) / 65536 and wBottom = fy / 65536, eight at a time; returns
// the first pixel not done.
int32_t CombineRowsAvx2(uint32_t* out, const float* top, const float* bottom, float wTop, float wBottom,
                        int32_t first, int32_t end);
// Whether the scaler may use the AVX2 loop (true where the processor has it);
// tests switch it off to check the other loop.
void SetBilinearAvx2Allowed(bool allowed);
