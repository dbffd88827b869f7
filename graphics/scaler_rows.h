// The inner loop of the threaded bilinear scaler, shared between its packed
// versions. Columns are described by the scaler's tables: source column, its
// right neighbour (the same column at the image's last one) and the packed
// weights (fx << 16) | (256 - fx).
#pragma once
#include <cstdint>

struct BilinearColumns {
    const uint32_t* map;
    const int32_t* next;
    const int32_t* weights;
};

// out[i] for i in first .. end - 1: each byte min(255, ((top x (256 - fy)) >> 16) +
// ((bottom x fy) >> 16)), top and bottom being the column blends of the rows.
void BilinearRowPacked(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t fy,
                       int32_t first, int32_t end, const BilinearColumns& columns);
// The same with AVX2, two pixels at a time; only on processors that have it.
void BilinearRowAvx2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t fy,
                     int32_t first, int32_t end, const BilinearColumns& columns);
// Whether the scaler may use the AVX2 loop (true where the processor has it);
// tests switch it off to check the other loop.
void SetBilinearAvx2Allowed(bool allowed);
