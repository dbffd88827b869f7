// Scalar reference versions of the pixel primitives, written straight from the
// formulas of each form (head, group, tail) for both levels. The packed routines
// are checked against them; on processors without a packed version they are the
// routines the engine runs.
#include <cstring>

#include "graphics/pixel_forms.h"
#include "graphics/pixel_primitives.h"
#include "graphics/pixel_primitives_internal.h"

using namespace pixel_forms;

namespace {

// Calls single(offset) for each unit of the head and the tail and group(offset)
// for each unit inside the groups of groupBytes bytes.
template <class Single, class Group>
void RunSplit(int32_t count, int32_t head, int32_t groupBytes, int32_t unit, Single single,
              Group group) {
    if (count <= 0) return;
    // Head first, then whole groups, then the tail. For example, count 22, head 2, groups of 8 and
    // unit 1 give groupEnd = 2 + (20 / 8) * 8 = 18, so bytes 0-1 and 18-21 take single and bytes
    // 2-17 take group. A count of zero or less calls neither.
    const int32_t groupEnd = head + (count - head) / groupBytes * groupBytes;
    int32_t i = 0;
    for (; i < head; i += unit) single(i);
    for (; i < groupEnd; i += unit) group(i);
    // The tail runs only while a whole unit fits, so bytes past the last whole unit are left as
    // they were. With count 10 and unit 4, the loop stops after byte 7.
    for (; i + unit <= count; i += unit) single(i);
}

void ZeroBytesRef(uint8_t* dst, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = 0;
}
void FillBytesRef(uint8_t* dst, int32_t count, uint8_t value) {
    for (int32_t i = 0; i < count; ++i) dst[i] = value;
}
void FillDwordsRef(uint8_t* dst, int32_t count, uint32_t value) {
    // memcpy stores the value in host byte order without needing an aligned 32-bit store. A count
    // that is not a multiple of 4 leaves its last one to three bytes untouched.
    for (int32_t i = 0; i + 4 <= count; i += 4) std::memcpy(dst + i, &value, 4);
}
void CopyBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = src[i];
}

template <int L>
void LerpBytesRef(uint8_t* dst, const uint8_t* src, int32_t alpha, int32_t count) {
    // Only level 2 takes a head, and its length comes from the destination address through
    // HeadBytes. So at level 2, which bytes fall into groups depends on where dst lies. At level 1
    // the groups start at byte 0.
    RunSplit(count, L == 2 ? HeadBytes(dst, count, 1) : 0, 8, 1,
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(Lerp(dst[i], src[i], alpha)); },
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(LerpGroup(L, dst[i], src[i], alpha)); });
}

template <int L>
void CrossfadeBytesRef(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t alpha,
                       int32_t count) {
    // There is no head at either level, so the groups start at byte 0 whatever the addresses are.
    // The level changes only the group formula.
    RunSplit(count, 0, 8, 1,
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(Lerp(a[i], b[i], alpha)); },
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(LerpGroup(L, a[i], b[i], alpha)); });
}

template <int L>
void BlendSrcAlphaRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    // Units are whole 4-byte pixels, and a group of 8 bytes is two pixels. SrcAlphaSingle serves
    // both levels, so only the group formula varies with L.
    RunSplit(count, L == 2 ? HeadBytes(dst, count, 4) : 0, 8, 4,
             [&](int32_t i) { SrcAlphaSingle(dst + i, src + i); },
             [&](int32_t i) { SrcAlphaGroup(L, dst + i, src + i); });
}

template <int L>
void BlendSrcAlphaOpacityRef(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    RunSplit(count, L == 2 ? HeadBytes(dst, count, 4) : 0, 8, 4,
             [&](int32_t i) {
                 // L is a template constant, so each instantiation uses a single fixed formula for
                 // its head and tail pixels. Unlike slot 5, the two levels differ there too.
                 if (L == 2)
                     SrcAlphaOpacitySingle2(dst + i, src + i, opacity);
                 else
                     SrcAlphaOpacitySingle1(dst + i, src + i, opacity);
             },
             [&](int32_t i) { SrcAlphaOpacityGroup(L, dst + i, src + i, opacity); });
}

template <int L>
void BlendByMaskRef(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t progress,
                    int32_t vague, int32_t count) {
    // At level 1, or when vague is 256, every whole pixel goes through gMaskWeightTable and
    // progress is not read. Otherwise the single bytes read the table and the grouped bytes
    // compute their weight inline from progress and vague. Either way the table must already be
    // filled.
    if (L == 1 || vague == 256) {
        for (int32_t i = 0; i + 4 <= count; i += 4)
            MaskTablePixel(gMaskWeightTable, dst + i, src + i, mask + i);
        return;
    }
    RunSplit(count, 0, 8, 1,
             [&](int32_t i) { MaskTableByte(gMaskWeightTable, dst + i, src[i], mask[i]); },
             [&](int32_t i) {
                 const int w = MaskInlineWeight(mask[i], progress, vague);
                 dst[i] = static_cast<uint8_t>(MaskInlineByte(dst[i], src[i], w));
             });
}

void AddSaturateBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    // One formula covers every byte, with no head or groups, so the result does not depend on the
    // address or the level.
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(AddSaturate(dst[i], src[i]));
}
void AddScaledBytesRef(uint8_t* dst, const uint8_t* src, int32_t alpha, int32_t count) {
    // The same function sits in both tables. The split starts at byte 0 with groups of 8, so the
    // level does not change its bytes.
    RunSplit(count, 0, 8, 1,
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(AddScaledSingle(dst[i], src[i], alpha)); },
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(AddScaledGroup(dst[i], src[i], alpha)); });
}
void SubtractBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(SubtractFloor(dst[i], src[i]));
}
// With count 10, groupEnd is (10 / 4) * 4 = 8, so bytes 0-7 take the group form and bytes 8-9 take
// the single form.
void MultiplyBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    // Groups of four bytes here, not eight.
    RunSplit(count, 0, 4, 1,
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(MultiplySingle(dst[i], src[i])); },
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(MultiplyGroup(dst[i], src[i])); });
}
void ScreenBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    RunSplit(count, 0, 8, 1,
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(ScreenSingle(dst[i], src[i])); },
             [&](int32_t i) { dst[i] = static_cast<uint8_t>(ScreenGroup(dst[i], src[i])); });
}
void ScreenBytesOpacityRef(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(ScreenOpacity(dst[i], src[i], opacity));
}
void LightenBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = dst[i] > src[i] ? dst[i] : src[i];
}
void DarkenBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = dst[i] < src[i] ? dst[i] : src[i];
}
void LinearBurnBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(LinearBurn(dst[i], src[i]));
}
void LinearLightBytesRef(uint8_t* dst, const uint8_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(LinearLight(dst[i], src[i]));
}

// Output pixel i reads source pixels 2i and 2i+1 of this row and of the row pitch pixels below.
// For example, i = 3 and channel c = 2 read top bytes 26 and 30. Both source rows must hold 2 *
// count pixels.
template <int L>
void HalveRowRef(uint32_t* dst, const uint32_t* src, int32_t pitch, int32_t count) {
    const uint8_t* top = reinterpret_cast<const uint8_t*>(src);
    const uint8_t* bottom = reinterpret_cast<const uint8_t*>(src + pitch);
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = static_cast<uint8_t>(HalveByte(L, top[8 * i + c], top[8 * i + 4 + c],
                                                           bottom[8 * i + c], bottom[8 * i + 4 + c]));
}

// The entries initialise the fields in declaration order, so each position must match its slot
// number in PixelPrimitiveTable. Inserting or moving a slot shifts every later routine into the
// wrong field.
constexpr PixelPrimitiveTable MakeReferenceTable1() {
    return {ZeroBytesRef,          FillBytesRef,         FillDwordsRef,
            CopyBytesRef,          LerpBytesRef<1>,      BlendSrcAlphaRef<1>,
            BlendSrcAlphaOpacityRef<1>, BlendByMaskRef<1>, CrossfadeBytesRef<1>,
            AddSaturateBytesRef,   AddScaledBytesRef,    SubtractBytesRef,
            MultiplyBytesRef,      ScreenBytesRef,       ScreenBytesOpacityRef,
            LightenBytesRef,       DarkenBytesRef,       LinearBurnBytesRef,
            LinearLightBytesRef,   HalveRowRef<1>,       CompositeOverAlphaRows,
            CompositeOverAlphaOpacityRows, CompositeOverAlphaScaledDstRows,
            CompositeOverAlphaTwoOpacitiesRows};
}
// Level 2 starts from the level-1 table and differs only in these six slots. Every other routine
// is shared by the two tables.
constexpr PixelPrimitiveTable MakeReferenceTable2() {
    PixelPrimitiveTable t = MakeReferenceTable1();
    t.lerpBytes = LerpBytesRef<2>;
    t.blendSrcAlpha = BlendSrcAlphaRef<2>;
    t.blendSrcAlphaOpacity = BlendSrcAlphaOpacityRef<2>;
    t.blendByMask = BlendByMaskRef<2>;
    t.crossfadeBytes = CrossfadeBytesRef<2>;
    t.halveRow = HalveRowRef<2>;
    return t;
}

// Both tables are constexpr, so they are constant-initialised. This means they are already filled
// before any dynamic initialisation that might ask for them.
constexpr PixelPrimitiveTable kReference1 = MakeReferenceTable1();
constexpr PixelPrimitiveTable kReference2 = MakeReferenceTable2();

}  // namespace

// Slots 20 to 23 are scalar at both levels; they serve both tables.
void CompositeOverAlphaRows(uint8_t* dst, const uint8_t* src, int32_t count) {
    // The rows go pixel by pixel with no head or groups, so the destination address never changes
    // a byte. Bytes after the last whole pixel are left untouched.
    for (int32_t i = 0; i + 4 <= count; i += 4) CompositeOverAlphaPixel(dst + i, src + i);
}
void CompositeOverAlphaOpacityRows(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                   int32_t count) {
    for (int32_t i = 0; i + 4 <= count; i += 4)
        CompositeOverAlphaOpacityPixel(dst + i, src + i, opacity);
}
void CompositeOverAlphaScaledDstRows(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                     int32_t count) {
    for (int32_t i = 0; i + 4 <= count; i += 4)
        CompositeOverAlphaScaledDstPixel(dst + i, src + i, opacity);
}
void CompositeOverAlphaTwoOpacitiesRows(uint8_t* dst, const uint8_t* src, int32_t dstOpacity,
                                        int32_t srcOpacity, int32_t count) {
    for (int32_t i = 0; i + 4 <= count; i += 4)
        CompositeOverAlphaTwoOpacitiesPixel(dst + i, src + i, dstOpacity, srcOpacity);
}

// Any level other than 1, such as 0 or 3, gets the level-2 table.
const PixelPrimitiveTable& ReferencePixelPrimitives(int level) {
    return level == 1 ? kReference1 : kReference2;
}
