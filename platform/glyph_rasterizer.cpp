#include "platform/glyph_rasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/gtk_dialogs.h"
#include "platform/text_encoding.h"

namespace {

enum class FaceKind { kGothic, kProportionalGothic, kMincho };

struct StandardFace {
    const char* name;  // Shift-JIS
    FaceKind kind;
};
// The system's standard Japanese faces that games name: each stands for an
// installed family of the same kind.
constexpr StandardFace kStandardFaces[] = {
    {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", FaceKind::kGothic},              // ＭＳ ゴシック
    {"\x95\x57\x8F\x80\x83\x53\x83\x56\x83\x62\x83\x4E", FaceKind::kGothic},                  // 標準ゴシック
    {"\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", FaceKind::kProportionalGothic},  // ＭＳ Ｐゴシック
    {"\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", FaceKind::kMincho},                              // ＭＳ 明朝
    {"\x95\x57\x8F\x80\x96\xBE\x92\xA9", FaceKind::kMincho},                                  // 標準明朝
};

// One installed family as fontconfig lists it.
struct Family {
    std::string name;        // the name the list shows (UTF-8): the Japanese one when there is one
    std::string matchName;   // a name fontconfig matches the family by
    bool japanese = false;
    bool proportional = false;
};

struct FontFile {
    std::string path;
    int index = 0;
    bool syntheticBold = false;
};

struct CachedGlyph {
    int32_t left = 0;    // cell column of the bitmap's first column
    int32_t top = 0;     // cell row of the bitmap's first row
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;   // bytes per row; bit 7 of the first byte is the leftmost pixel
    int32_t inkRight = -1;  // rightmost ink column of the bitmap, -1 without ink
    int32_t inkTop = -1;    // first bitmap row with ink
    std::vector<uint8_t> bits;
};

}  // namespace

struct GlyphRasterizer {
    FT_Face face = nullptr;
    std::string key;
    int32_t ascent = 0;
    bool syntheticBold = false;
    int references = 0;
    // By the Shift-JIS code of the character (one byte, or lead << 8 | trail).
    std::unordered_map<uint32_t, CachedGlyph> glyphs;
};

namespace {

constexpr size_t kMaxCachedGlyphs = 8192;
constexpr size_t kMaxIdleRasterizers = 8;

struct FontState {
    std::mutex mutex;
    bool fontconfigReady = false;
    bool familiesListed = false;
    std::vector<Family> families;
    // Whether a font of the formats dialog toolkits lay text out with is installed.
    bool toolkitFont = false;
    FT_Library library = nullptr;
    std::map<std::string, std::unique_ptr<GlyphRasterizer>> rasterizers;
    std::vector<GlyphRasterizer*> idle;  // oldest first
};

// Never destroyed: a listing the game did not wait for may still be reading
// the fonts into it while the process ends.
FontState& State() {
    static FontState& state = *new FontState;
    return state;
}

bool ListingRunning();

// GTK's text layout keeps fontconfig's caches for the life of the process once
// a dialog was shown; finishing fontconfig under it aborts the process. Nor
// can it be finished under a listing still reading the fonts.
void FinishFontconfig() {
    if (!GtkWasOpened() && !ListingRunning()) FcFini();
}

bool EnsureFontconfig(FontState& state) {
    static bool finishAtExit = false;
    if (!state.fontconfigReady) {
        state.fontconfigReady = FcInit() == FcTrue;
        // Its configuration lives until the process ends (or the fonts are
        // let go); handing it back then keeps leak checkers quiet about it.
        if (state.fontconfigReady && !finishAtExit) std::atexit(FinishFontconfig);
        finishAtExit = true;
    }
    return state.fontconfigReady;
}

bool PatternHasJapanese(FcPattern* pattern) {
    FcLangSet* langs = nullptr;
    return FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) == FcResultMatch &&
           FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

// GTK's text layout takes TrueType and CFF outlines only (bitmap formats such
// as PCF it leaves out, whatever fontconfig lists).
bool PatternServesToolkits(FcPattern* pattern) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
    const char* name = reinterpret_cast<const char*>(format);
    return std::strcmp(name, "TrueType") == 0 || std::strcmp(name, "CFF") == 0;
}

// Says once what the installed fonts lack, on standard error: without any font
// no text is drawn at all; without a Japanese one the Japanese text of
// messages and boxes is not, and nothing else would tell the player why.
void SayWhatFontsAreMissing(const FontState& state) {
    static bool said = false;
    if (said) return;
    if (state.families.empty()) {
        std::fprintf(stderr, "qorvel: fontconfig finds no installed font: no text can be drawn\n");
        said = true;
        return;
    }
    for (const Family& family : state.families)
        if (family.japanese) return;
    std::fprintf(stderr,
                 "qorvel: no installed font has Japanese characters: looked for one (fontconfig language \"ja\") "
                 "to stand for \"%s\" and the other standard faces games name, and found none; Japanese text will "
                 "not show (a package such as fonts-ipafont-gothic installs one)\n",
                 SjisToUtf8(kStandardFaces[0].name).c_str());
    said = true;
}

bool PatternIsProportional(FcPattern* pattern) {
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
    return spacing == FC_PROPORTIONAL;
}

const std::vector<Family>& ListFamilies(FontState& state) {
    if (state.familiesListed || !EnsureFontconfig(state)) return state.families;
    state.familiesListed = true;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_LANG, FC_SPACING, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(nullptr, all, objects);
    std::map<std::string, Family> byName;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        state.toolkitFont = state.toolkitFont || PatternServesToolkits(font);
        FcChar8* first = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &first) != FcResultMatch) continue;
        std::string shown = reinterpret_cast<const char*>(first);
        for (int k = 0;; ++k) {
            FcChar8* name = nullptr;
            FcChar8* lang = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, k, &name) != FcResultMatch) break;
            if (FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0) {
                shown = reinterpret_cast<const char*>(name);
                break;
            }
        }
        Family& family = byName[shown];
        family.name = shown;
        family.matchName = reinterpret_cast<const char*>(first);
        family.japanese = family.japanese || PatternHasJapanese(font);
        family.proportional = family.proportional || PatternIsProportional(font);
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    for (auto& [name, family] : byName) state.families.push_back(family);
    SayWhatFontsAreMissing(state);
    return state.families;
}

const Family* FirstJapaneseFamily(FontState& state) {
    for (const Family& family : ListFamilies(state))
        if (family.japanese) return &family;
    return nullptr;
}

// The installed Japanese family that best stands for a standard face: the first
// Japanese font of fontconfig's order for the generic family whose spacing
// fits, else the first Japanese one of that order, else the first installed.
std::string FamilyForKind(FontState& state, FaceKind kind) {
    const Family* fallback = FirstJapaneseFamily(state);
    if (!fallback) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(kind == FaceKind::kMincho ? "serif" : "sans-serif"));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::string firstJapanese, chosen;
    const bool wantProportional = kind == FaceKind::kProportionalGothic;
    for (int i = 0; sorted && i < sorted->nfont && chosen.empty(); ++i) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* family = nullptr;
        if (!PatternHasJapanese(font) || FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) continue;
        if (firstJapanese.empty()) firstJapanese = reinterpret_cast<const char*>(family);
        if (PatternIsProportional(font) == wantProportional) chosen = reinterpret_cast<const char*>(family);
    }
    if (sorted) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    if (!chosen.empty()) return chosen;
    if (!firstJapanese.empty()) return firstJapanese;
    return fallback->matchName;
}

// The family a face name (UTF-8) stands for, or empty when no installed family
// carries it.
std::string InstalledFamilyNamed(FontState& state, const std::string& name) {
    for (const Family& family : ListFamilies(state))
        if (family.name == name || family.matchName == name) return family.matchName;
    if (!EnsureFontconfig(state)) return {};
    // Another name of a listed family (fontconfig keeps one per language).
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::string found;
    FcChar8* family = nullptr;
    if (set && set->nfont > 0 && FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &family) == FcResultMatch)
        found = reinterpret_cast<const char*>(family);
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool MatchFontFile(FontState& state, const std::string& family, bool bold, FontFile* file) {
    if (!EnsureFontconfig(state)) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    // fontconfig marks a regular face that is to be drawn bold with the
    // embolden property (and reports the weight asked for).
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    if (found) {
        file->path = reinterpret_cast<const char*>(path);
        file->index = index;
        file->syntheticBold = bold && (weight < FC_WEIGHT_DEMIBOLD || embolden == FcTrue);
    }
    FcPatternDestroy(match);
    return found;
}

bool ResolveFace(FontState& state, const char* faceName, bool bold, FontFile* file) {
    std::string family;
    for (const StandardFace& standard : kStandardFaces)
        if (std::strcmp(faceName, standard.name) == 0) family = FamilyForKind(state, standard.kind);
    if (family.empty()) family = InstalledFamilyNamed(state, SjisToUtf8(faceName));
    if (family.empty())
        if (const Family* japanese = FirstJapaneseFamily(state)) family = japanese->matchName;
    return MatchFontFile(state, family, bold, file);
}

void DestroyRasterizer(FontState& state, GlyphRasterizer* rasterizer) {
    state.idle.erase(std::remove(state.idle.begin(), state.idle.end(), rasterizer), state.idle.end());
    if (rasterizer->face) FT_Done_Face(rasterizer->face);
    state.rasterizers.erase(rasterizer->key);
}

// The Unicode character of one Shift-JIS character, or 0 when it has none.
uint32_t DecodeCharacter(const char* text, size_t length) {
    const std::string utf8 = SjisToUtf8(std::string_view(text, length));
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    if (n == 1 && p[0] == '?' && !(length == 1 && text[0] == '?')) return 0;
    if (n == 1) return p[0];
    if (n == 2 && (p[0] & 0xE0) == 0xC0) return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    if (n == 3 && (p[0] & 0xF0) == 0xE0) return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    if (n == 4 && (p[0] & 0xF8) == 0xF0)
        return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    return 0;
}

CachedGlyph RenderGlyph(GlyphRasterizer& rasterizer, uint32_t character) {
    CachedGlyph glyph;
    FT_Face face = rasterizer.face;
    const FT_UInt index = character ? FT_Get_Char_Index(face, character) : 0;
    if (index == 0) return glyph;  // no such character in the face: no ink
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return glyph;
    if (rasterizer.syntheticBold) FT_GlyphSlot_Embolden(face->glyph);
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return glyph;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = rasterizer.ascent - face->glyph->bitmap_top;
    glyph.width = static_cast<int32_t>(bitmap.width);
    glyph.rows = static_cast<int32_t>(bitmap.rows);
    glyph.pitch = (glyph.width + 7) / 8;
    glyph.bits.assign(static_cast<size_t>(glyph.pitch) * static_cast<size_t>(glyph.rows), 0);
    for (int32_t r = 0; r < glyph.rows; ++r) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
        uint8_t* out = glyph.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(glyph.pitch);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            std::memcpy(out, row, static_cast<size_t>(glyph.pitch));
            if (glyph.width % 8) out[glyph.pitch - 1] &= static_cast<uint8_t>(0xFF00 >> (glyph.width % 8));
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (int32_t c = 0; c < glyph.width; ++c)
                if (row[c] >= 128) out[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
        }
        for (int32_t j = 0; j < glyph.pitch; ++j) {
            if (!out[j]) continue;
            glyph.inkRight = std::max(glyph.inkRight, 8 * j + 7 - std::countr_zero(out[j]));
            if (glyph.inkTop < 0) glyph.inkTop = r;
        }
    }
    return glyph;
}

}  // namespace

namespace {

// Reading the installed fonts (fontconfig's configuration and caches) takes
// longer than anything else the start-up does before the first frame, and
// nothing but the font list needs it: it runs on a thread of its own while the
// start-up goes on, and whoever needs the fonts first waits for it there.
// Reading them can take seconds (fontconfig rebuilding caches it finds stale
// after fonts changed, or cannot write): the start-up waits for it a little at
// a time, answering its window, and a game ended meanwhile leaves it be.
struct FontListing {
    std::mutex lock;
    std::condition_variable finished;
    bool running = false;
    bool read = false;  // a reading ended, and nothing forgot it since
    std::thread thread;  // joinable from its start until it is waited for or left
};
// Never destroyed, as the font state.
FontListing& Listing() {
    static FontListing& listing = *new FontListing;
    return listing;
}

bool ListingRunning() {
    std::lock_guard lock(Listing().lock);
    return Listing().running;
}

// Waits for the listing until `until`; true once it has ended (or none runs).
bool AwaitListingUntil(const std::optional<std::chrono::steady_clock::time_point>& until) {
    FontListing& listing = Listing();
    std::unique_lock lock(listing.lock);
    const auto ended = [&] { return !listing.running; };
    if (until)
        listing.finished.wait_until(lock, *until, ended);
    else
        listing.finished.wait(lock, ended);
    if (listing.running) return false;
    if (listing.thread.joinable()) listing.thread.join();
    return true;
}

void AwaitListing() { AwaitListingUntil(std::nullopt); }

}  // namespace

void StartInstalledFontListing() {
    FontListing& listing = Listing();
    std::lock_guard lock(listing.lock);
    // One left running by an ended game is still reading for the next.
    if (listing.running || listing.thread.joinable() || listing.read) return;
    listing.running = true;
    try {
        listing.thread = std::thread([] {
            {
                FontState& state = State();
                std::lock_guard stateLock(state.mutex);
                FirstJapaneseFamily(state);
            }
            FontListing& listing = Listing();
            std::lock_guard lock(listing.lock);
            listing.running = false;
            listing.read = true;
            listing.finished.notify_all();
        });
    } catch (const std::system_error&) {
        // Without a thread the first listing reads the fonts itself.
        listing.running = false;
    }
}

void AwaitInstalledFontListing() { AwaitListing(); }

bool InstalledFontsServeToolkits() {
    AwaitListing();
    FontState& state = State();
    std::lock_guard lock(state.mutex);
    ListFamilies(state);
    return state.toolkitFont;
}

bool AwaitInstalledFontListingFor(uint32_t milliseconds) {
    return AwaitListingUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

std::vector<InstalledFontFace> ListInstalledFontFaces() {
    AwaitListing();
    FontState& state = State();
    std::lock_guard lock(state.mutex);
    std::vector<InstalledFontFace> faces;
    const std::vector<Family>& families = ListFamilies(state);
    if (FirstJapaneseFamily(state)) {
        for (const StandardFace& standard : kStandardFaces)
            faces.push_back({standard.name, 1, static_cast<int8_t>(standard.kind == FaceKind::kProportionalGothic)});
    }
    for (const Family& family : families)
        faces.push_back({Utf8ToSjis(family.name), static_cast<uint8_t>(family.japanese),
                         static_cast<int8_t>(family.proportional ? 1 : 0)});
    return faces;
}

GlyphRasterizer* AcquireGlyphRasterizer(const char* faceName, int32_t pixelHeight, bool bold) {
    if (pixelHeight < 1 || !faceName) return nullptr;
    FontState& state = State();
    std::lock_guard lock(state.mutex);
    std::string key = std::string(faceName) + '\0' + std::to_string(pixelHeight) + (bold ? "b" : "r");
    if (auto found = state.rasterizers.find(key); found != state.rasterizers.end()) {
        GlyphRasterizer* rasterizer = found->second.get();
        if (rasterizer->references++ == 0)
            state.idle.erase(std::remove(state.idle.begin(), state.idle.end(), rasterizer), state.idle.end());
        return rasterizer;
    }
    FontFile file;
    if (!ResolveFace(state, faceName, bold, &file)) return nullptr;
    if (!state.library && FT_Init_FreeType(&state.library) != 0) {
        state.library = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(state.library, file.path.c_str(), file.index, &face) != 0) return nullptr;
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(pixelHeight) * 64;
    if (FT_Request_Size(face, &request) != 0 && !(face->num_fixed_sizes > 0 && FT_Select_Size(face, 0) == 0)) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto rasterizer = std::make_unique<GlyphRasterizer>();
    rasterizer->face = face;
    rasterizer->key = key;
    rasterizer->ascent = static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
    rasterizer->syntheticBold = file.syntheticBold;
    rasterizer->references = 1;
    GlyphRasterizer* result = rasterizer.get();
    state.rasterizers.emplace(std::move(key), std::move(rasterizer));
    return result;
}

void ReleaseGlyphRasterizer(GlyphRasterizer* rasterizer) {
    if (!rasterizer) return;
    FontState& state = State();
    std::lock_guard lock(state.mutex);
    if (--rasterizer->references > 0) return;
    state.idle.push_back(rasterizer);
    if (state.idle.size() > kMaxIdleRasterizers) DestroyRasterizer(state, state.idle.front());
}

namespace {

uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
void StoreBigEndian64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

}  // namespace

GlyphInkExtent DrawGlyphBits(GlyphRasterizer* rasterizer, const char* text, size_t length, uint8_t* bits,
                             int32_t side) {
    GlyphInkExtent extent;
    if (!rasterizer || !text || length == 0 || length > 2 || side < 8) return extent;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint32_t code = length == 2 ? (uint32_t{bytes[0]} << 8 | bytes[1]) : bytes[0];
    auto found = rasterizer->glyphs.find(code);
    if (found == rasterizer->glyphs.end()) {
        if (rasterizer->glyphs.size() >= kMaxCachedGlyphs) rasterizer->glyphs.clear();
        found = rasterizer->glyphs.emplace(code, RenderGlyph(*rasterizer, DecodeCharacter(text, length))).first;
    }
    const CachedGlyph& glyph = found->second;
    const int32_t rowBytes = side / 8;
    if (glyph.inkRight < 0) return extent;
    // A glyph wholly inside the square (the usual case): rows copied without
    // per-byte checks, the ink extent known from the glyph.
    if (glyph.left >= 0 && glyph.top >= 0 && glyph.top + glyph.rows <= side &&
        glyph.left / 8 + glyph.pitch + 1 <= rowBytes) {
        const int32_t first = glyph.left / 8, shift = glyph.left % 8;
        for (int32_t r = 0; r < glyph.rows; ++r) {
            const uint8_t* in = glyph.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(glyph.pitch);
            uint8_t* out = bits + static_cast<size_t>(glyph.top + r) * static_cast<size_t>(rowBytes) + first;
            // Each square byte once: the glyph byte above it shifted right,
            // the one before it shifted left; eight bytes at a time as one
            // big-endian word (bit 7 of the first byte is the leftmost pixel).
            int32_t j = 0;
            uint64_t previous = 0;
            for (; j + 8 <= glyph.pitch; j += 8) {
                const uint64_t word = LoadBigEndian64(in + j);
                const uint64_t ink = (word >> shift) | (shift ? previous << (64 - shift) : 0);
                StoreBigEndian64(out + j, LoadBigEndian64(out + j) & ~ink);
                previous = word;
            }
            uint32_t carry = j > 0 ? (static_cast<uint32_t>(in[j - 1]) << (8 - shift)) & 0xFF : 0;
            for (; j < glyph.pitch; ++j) {
                out[j] &= static_cast<uint8_t>(~((in[j] >> shift) | carry));
                carry = (uint32_t{in[j]} << (8 - shift)) & 0xFF;
            }
            out[glyph.pitch] &= static_cast<uint8_t>(~carry);
        }
        extent.rightColumn = glyph.left + glyph.inkRight;
        extent.topRow = glyph.top + glyph.inkTop;
        return extent;
    }
    const int32_t firstRow = std::max(0, -glyph.top);
    const int32_t endRow = std::min(glyph.rows, side - glyph.top);
    for (int32_t r = firstRow; r < endRow; ++r) {
        const uint8_t* in = glyph.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(glyph.pitch);
        uint8_t* out = bits + static_cast<size_t>(glyph.top + r) * static_cast<size_t>(rowBytes);
        bool ink = false;
        for (int32_t j = 0; j < glyph.pitch; ++j) {
            const uint8_t b = in[j];
            if (!b) continue;
            const int32_t column = glyph.left + 8 * j;
            const int32_t at = column >= 0 ? column / 8 : -((7 - column) / 8);
            const int32_t shift = column - 8 * at;
            const uint8_t low = static_cast<uint8_t>(b >> shift);
            const uint8_t high = static_cast<uint8_t>(b << (8 - shift));
            if (at >= 0 && at < rowBytes && low) {
                out[at] &= static_cast<uint8_t>(~low);
                extent.rightColumn = std::max(extent.rightColumn, 8 * at + 7 - std::countr_zero(low));
                ink = true;
            }
            if (shift && at + 1 >= 0 && at + 1 < rowBytes && high) {
                out[at + 1] &= static_cast<uint8_t>(~high);
                extent.rightColumn = std::max(extent.rightColumn, 8 * (at + 1) + 7 - std::countr_zero(high));
                ink = true;
            }
        }
        if (ink && extent.topRow < 0) extent.topRow = glyph.top + r;
    }
    return extent;
}

void ReleaseAllGlyphRasterizers() {
    // A game ended while the fonts were still being read does not wait for
    // them: the listing is left to finish (or to end with the process), and
    // what it reads stays for the next listing.
    {
        FontListing& listing = Listing();
        std::lock_guard lock(listing.lock);
        if (listing.running) {
            if (listing.thread.joinable()) listing.thread.detach();
            return;
        }
    }
    AwaitListing();
    FontState& state = State();
    std::lock_guard lock(state.mutex);
    for (auto& [key, rasterizer] : state.rasterizers)
        if (rasterizer->face) FT_Done_Face(rasterizer->face);
    state.rasterizers.clear();
    state.idle.clear();
    if (state.library) FT_Done_FreeType(state.library);
    state.library = nullptr;
    // The next listing reads the installed fonts anew.
    state.families.clear();
    state.familiesListed = false;
    state.toolkitFont = false;
    {
        std::lock_guard listingLock(Listing().lock);
        Listing().read = false;
    }
    if (state.fontconfigReady) FinishFontconfig();
    state.fontconfigReady = false;
}
