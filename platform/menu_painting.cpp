// Menus drawn on the CPU: lists and the menu bar's strip.
#include "platform/menu_painting.h"

#include <algorithm>

#include "platform/glyph_rasterizer.h"
#include "platform/menu_navigation.h"
#include "platform/menu_tracking.h"

namespace {

// Row heights a list uses: each item takes 22 rows and each separator takes 9, so separators can
// be hit by the pointer too.
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kCheckColumn = 22;   // check marks stand here, left of the text
constexpr int kArrowColumn = 22;   // submenu arrows stand here, right of the text
constexpr int kBarItemPadding = 8; // left and right of a bar item's text
constexpr uint32_t kBackground = 0xFFF2F2F2;
constexpr uint32_t kBorder = 0xFFA0A0A0;
constexpr uint32_t kText = 0xFF202020;
constexpr uint32_t kGreyText = 0xFFA0A0A0;
constexpr uint32_t kHighlight = 0xFF3A78D8;
constexpr uint32_t kHighlightText = 0xFFFFFFFF;

// Being lit wins over being greyed, but both painters light only choosable items, so greyed text
// is never drawn lit.
uint32_t InkOf(const MenuItem& item, bool lit) { return lit ? kHighlightText : item.greyed ? kGreyText : kText; }

}  // namespace

// Clips the rectangle to the canvas, so parts off the edges are dropped, and a zero or negative
// size draws nothing.
void MenuCanvas::Fill(int x, int y, int w, int h, uint32_t colour) {
    for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
        for (int col = std::max(0, x); col < std::min(width, x + w); ++col) pixels[row * width + col] = colour;
}

// Walks the text as Shift-JIS and draws each character through a 32 by 32 one-bit bitmap; the pen
// advance per character is summed into the returned width.
int DrawMenuText(GlyphRasterizer* font, const std::string& text, int x, int y, uint32_t colour, MenuCanvas* canvas) {
    constexpr int side = 32;
    std::vector<uint8_t> bits(side * side / 8);
    int pen = 0;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        const size_t length = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        // A lead byte at the very end, with no second byte, ends the text there.
        if (i + length > text.size()) break;
        // Every bit is set first because a cleared bit marks ink.
        std::fill(bits.begin(), bits.end(), 0xFF);
        const GlyphInkExtent ink = font ? DrawGlyphBits(font, text.data() + i, length, bits.data(), side) : GlyphInkExtent{};
        // A glyph inked up to column 6 advances 8; a blank glyph, or any glyph without a font,
        // advances 14 when double-byte and 4 when single-byte, so sizes stay the same with no
        // font.
        const int advance =
            ink.rightColumn >= 0 ? ink.rightColumn + 2 : (length == 2 ? kMenuTextHeight : kMenuTextHeight / 3);
        if (canvas) {
            for (int row = 0; row < side; ++row)
                for (int col = 0; col < side; ++col)
                    if (!(bits[row * side / 8 + col / 8] & (0x80 >> (col % 8)))) canvas->Fill(x + pen + col, y + row, 1, 1, colour);
        }
        pen += advance;
        i += length;
    }
    return pen;
}

// Tops start at row 1, below the border. For example, a widest text of 50 gives a width of 22 + 50
// + 22 + 8 = 102. The width is never under 80, so an empty list is 80 by 2.
MenuListLayout LayOutMenuList(const std::vector<MenuItem>& items, GlyphRasterizer* font) {
    MenuListLayout layout;
    int widest = 0, top = 1;
    for (const MenuItem& item : items) {
        layout.tops.push_back(top);
        top += item.separator ? kSeparatorHeight : kItemHeight;
        if (!item.separator) widest = std::max(widest, DrawMenuText(font, item.text, 0, 0, 0, nullptr));
    }
    layout.width = std::max(80, kCheckColumn + widest + kArrowColumn + 8);
    layout.height = top + 1;
    return layout;
}

// Scanning back from the last item finds the last top at or above y. For items, separator, item
// (tops 1, 23, 32, height 55), y = 25 gives 1, the separator. Row 0 and the bottom border give -1.
int MenuListItemAt(const MenuListLayout& layout, size_t count, int y) {
    for (size_t i = std::min(count, layout.tops.size()); i-- > 0;)
        if (y >= layout.tops[i]) return y < layout.height - 1 ? static_cast<int>(i) : -1;
    return -1;
}

MenuCanvas PaintMenuList(const std::vector<MenuItem>& items, const MenuListLayout& layout, int selected,
                         GlyphRasterizer* font) {
    MenuCanvas canvas;
    canvas.width = layout.width;
    canvas.height = layout.height;
    // The whole canvas starts in the border colour, and the inner fill leaves a one-pixel frame.
    canvas.pixels.assign(static_cast<size_t>(layout.width) * layout.height, kBorder);
    canvas.Fill(1, 1, layout.width - 2, layout.height - 2, kBackground);
    for (size_t i = 0; i < items.size() && i < layout.tops.size(); ++i) {
        const MenuItem& item = items[i];
        const int top = layout.tops[i];
        if (item.separator) {
            canvas.Fill(4, top + kSeparatorHeight / 2, layout.width - 8, 1, kBorder);
            continue;
        }
        // A greyed item or separator that is selected shows no highlight.
        const bool lit = static_cast<int>(i) == selected && IsMenuItemChoosable(item);
        if (lit) canvas.Fill(1, top, layout.width - 2, kItemHeight, kHighlight);
        const uint32_t ink = InkOf(item, lit);
        // Offsetting by 4 centres the 14-row text in its 22-row item.
        const int textTop = top + (kItemHeight - kMenuTextHeight) / 2;
        if (item.checked) {
            // A tick of two strokes.
            for (int k = 0; k < 4; ++k) canvas.Fill(7 + k, textTop + 6 + k, 2, 2, ink);
            for (int k = 0; k < 7; ++k) canvas.Fill(11 + k, textTop + 9 - k, 2, 2, ink);
        }
        DrawMenuText(font, item.text, kCheckColumn, textTop, ink, &canvas);
        // Columns 8, 6, 4 and 2 rows tall, each a row lower, make a right-pointing arrow 14
        // columns in from the right edge.
        if (item.submenu)
            for (int k = 0; k < 4; ++k) canvas.Fill(layout.width - 14 + k, top + 7 + k, 1, 8 - 2 * k, ink);
    }
    return canvas;
}

// Items sit side by side from column 0. A text 40 wide takes 56 columns, so the next item starts
// at 56.
MenuBarLayout LayOutMenuBar(const std::vector<MenuItem>& items, GlyphRasterizer* font) {
    MenuBarLayout layout;
    int left = 0;
    for (const MenuItem& item : items) {
        // A separator in a bar is a narrow gap, as the desktop's bars show one.
        const int width = item.separator ? kBarItemPadding : DrawMenuText(font, item.text, 0, 0, 0, nullptr) + 2 * kBarItemPadding;
        layout.lefts.push_back(left);
        layout.widths.push_back(width);
        left += width;
    }
    return layout;
}

// Separators have spans too, so a column over one returns its index. A column past the last item
// gives -1.
int MenuBarItemAt(const MenuBarLayout& layout, int x) {
    for (size_t i = 0; i < layout.lefts.size(); ++i)
        if (x >= layout.lefts[i] && x < layout.lefts[i] + layout.widths[i]) return static_cast<int>(i);
    return -1;
}

MenuCanvas PaintMenuStrip(const std::vector<MenuItem>& items, const MenuBarLayout& layout, int width, int lit,
                          GlyphRasterizer* font) {
    MenuCanvas canvas;
    // A width of zero or less still makes a one-column strip.
    canvas.width = std::max(1, width);
    canvas.height = kMenuStripHeight;
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height, kBackground);
    canvas.Fill(0, kMenuStripHeight - 1, canvas.width, 1, kBorder);
    for (size_t i = 0; i < items.size() && i < layout.lefts.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.separator) continue;
        const bool on = static_cast<int>(i) == lit && IsMenuItemChoosable(item);
        if (on) canvas.Fill(layout.lefts[i], 0, layout.widths[i], kMenuStripHeight - 1, kHighlight);
        // A checked bar item shows three dots inside its left padding.
        if (item.checked)
            for (int k = 0; k < 3; ++k) canvas.Fill(layout.lefts[i] + 1, 6 + 3 * k, 2, 2, InkOf(item, on));
        // The text top is (22 - 1 - 14) / 2 = 3, above the bottom border row.
        DrawMenuText(font, item.text, layout.lefts[i] + kBarItemPadding, (kMenuStripHeight - 1 - kMenuTextHeight) / 2,
                     InkOf(item, on), &canvas);
    }
    return canvas;
}
