// The font list and the selection of a style's face.
#include <cstring>

#include "graphics/fonts.h"
#include "platform/glyph_rasterizer.h"

// Each slot's selectedFont is a zero-based index into these entries.
FontList gFontList;
FontSlot gFontSlots[kFontSlotCount];
// Kept in 0..kFontSlotCount - 1 by SetCurrentFontSlot.
int32_t gCurrentFontSlot = 0;

namespace {

// The default faces, tried in this order for every slot.
constexpr const char* kDefaultFaces[] = {
    "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E",          // ＭＳ ゴシック
    "\x95\x57\x8F\x80\x83\x53\x83\x56\x83\x62\x83\x4E",              // 標準ゴシック
    "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E",  // ＭＳ Ｐゴシック
    "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9",                          // ＭＳ 明朝
    "\x95\x57\x8F\x80\x96\xBE\x92\xA9",                              // 標準明朝
};

// The unsigned modulo keeps any stored value in range. For example, -1 becomes 4294967295 % 8 = 7.
FontSlot& CurrentSlot() {
    return gFontSlots[static_cast<uint32_t>(gCurrentFontSlot) % kFontSlotCount];
}

}  // namespace

int BuildFontList() {
    gFontList.entries.clear();
    for (const InstalledFontFace& face : ListInstalledFontFaces())
        gFontList.entries.push_back({face.name, static_cast<uint8_t>(face.japanese ? 0 : 1), face.pitch});
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        // The slot is made current so SelectFontByName writes into it. When no default face is
        // installed, the slot keeps entry 0.
        SetCurrentFontSlot(slot);
        gFontSlots[slot].selectedFont = 0;
        for (const char* face : kDefaultFaces)
            if (SelectFontByName(face)) break;
    }
    // Slot 0 is current between commands. InitGlyphRendering sets every slot default except the
    // face, so the faces chosen above stay.
    SetCurrentFontSlot(0);
    InitGlyphRendering();
    return 0;
}

int SetCurrentFontSlot(int32_t slot) {
    // An index out of range is not rejected: it selects slot 0. For example, 9 gives slot 0.
    gCurrentFontSlot = slot >= 0 && slot < kFontSlotCount ? slot : 0;
    return 0;
}

int SelectFontByIndex(int64_t index) {
    // The 64-bit parameter lets oversized script values fail this test before the cast narrows
    // them.
    if (index < 0 || index >= GetFontCount()) return 0;
    CurrentSlot().selectedFont = static_cast<int32_t>(index);
    return 1;
}

int SelectFontByName(const char* name) {
    if (!name) return 0;
    for (size_t i = 0; i < gFontList.entries.size(); ++i) {
        // Compares exact bytes, and the first matching entry wins among duplicates.
        if (gFontList.entries[i].faceName == name) {
            CurrentSlot().selectedFont = static_cast<int32_t>(i);
            return 1;
        }
    }
    return 0;
}

const char* GetSelectedFontName() { return GetFontName(CurrentSlot().selectedFont); }
int32_t GetSelectedFontIndex() { return CurrentSlot().selectedFont; }
int8_t GetSelectedFontPitchFlag() {
    const int32_t index = CurrentSlot().selectedFont;
    // The result is 1 when selectedFont lies outside the list, for example when the list is empty.
    return index >= 0 && index < GetFontCount() ? gFontList.entries[static_cast<size_t>(index)].pitchFlag : 1;
}

const char* GetFontName(int32_t index) {
    return index >= 0 && index < GetFontCount() ? gFontList.entries[static_cast<size_t>(index)].faceName.c_str()
                                                : "";
}
uint8_t GetFontScriptFlag(int32_t index) {
    return index >= 0 && index < GetFontCount() ? gFontList.entries[static_cast<size_t>(index)].notJapanese : 1;
}
int32_t GetFontCount() { return static_cast<int32_t>(gFontList.entries.size()); }
