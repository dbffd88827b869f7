// How the menus look, drawn on the CPU into 32-bit pixels: the lists of popups
// and submenus, and the menu bar's strip. Text goes through the glyph
// rasteriser in the desktop's UI font; without a font the text is left out but
// every size stays the same. Plain and close to the desktop's usual menus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/menus.h"

struct GlyphRasterizer;

inline constexpr const char* kMenuUiFont = "sans-serif";
inline constexpr int kMenuTextHeight = 14;

struct MenuCanvas {
    std::vector<uint32_t> pixels;  // ARGB, rows of `width`
    int width = 0, height = 0;
    void Fill(int x, int y, int w, int h, uint32_t colour);
};

// Draws `text` (Shift-JIS) with its top-left at (x, y); returns its width. A
// null canvas only measures.
int DrawMenuText(GlyphRasterizer* font, const std::string& text, int x, int y, uint32_t colour, MenuCanvas* canvas);

// A list's size and each item's top row.
struct MenuListLayout {
    std::vector<int> tops;
    int width = 0, height = 0;
};
MenuListLayout LayOutMenuList(const std::vector<MenuItem>& items, GlyphRasterizer* font);
// The item at row y of the list, or -1 (a border, or past the last item).
int MenuListItemAt(const MenuListLayout& layout, size_t count, int y);
// The list with item `selected` lit (-1: none).
MenuCanvas PaintMenuList(const std::vector<MenuItem>& items, const MenuListLayout& layout, int selected,
                         GlyphRasterizer* font);

// The menu bar: each item's left column and width within the strip.
struct MenuBarLayout {
    std::vector<int> lefts, widths;
};
MenuBarLayout LayOutMenuBar(const std::vector<MenuItem>& items, GlyphRasterizer* font);
// The bar item at column x, or -1.
int MenuBarItemAt(const MenuBarLayout& layout, int x);
// The strip, `width` wide and the menu bar's height, with item `lit` lit (-1: none).
MenuCanvas PaintMenuStrip(const std::vector<MenuItem>& items, const MenuBarLayout& layout, int width, int lit,
                          GlyphRasterizer* font);
