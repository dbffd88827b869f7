// A system without any font: the list is empty, every style keeps entry 0 of
// nothing, and a glyph reports its error and measures nothing instead of
// reading past the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "graphics/fonts.h"
#include "graphics/glyph_drawing.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"

namespace {

TEST(FontListWithoutFonts, GlyphsReportAndMeasureNothing) {
    // A configuration that names no font folder.
    const auto folder = MakeTempDir("nofonts");
    {
        std::ofstream config(folder / "fonts.conf");
        config << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << (folder / "cache").string()
               << "</cachedir></fontconfig>\n";
    }
    ReleaseGlyphRenderSlots();  // lets go of the fonts listed so far
    setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
    BuildFontList();
    for (const FontSlot& slot : gFontSlots) EXPECT_EQ(slot.selectedFont, 0);
    EXPECT_STREQ(GetSelectedFontName(), "");
    EXPECT_EQ(SelectFontByIndex(0), 0);

    ReportCapture reports;
    std::vector<uint8_t> pixels(32 * 32 * 4, 0);
    const GlyphCanvas canvas{pixels.data(), 32, 32, 32 * 4, nullptr};
    GlyphStyle style;
    EXPECT_EQ(DrawTextGlyph("\x82\xA0", style, 0, 0, 0, canvas), 0);
    for (uint8_t byte : pixels) ASSERT_EQ(byte, 0);
    EXPECT_TRUE(reports.Has(kErrorGlyphFont));
    gQuitRequested = 0;

    // The installed fonts again, for the tests after this one.
    ReleaseGlyphRenderSlots();
    unsetenv("FONTCONFIG_FILE");
    BuildFontList();
    EXPECT_GT(GetFontCount(), 0);
}

}  // namespace
