// Popup menus drawn by the SDL backend: each open level is a borderless popup
// window at the side of its parent item, painted on the CPU (text through the
// glyph rasteriser in the desktop's UI font) and driven by its own event loop
// until the player chooses or closes. Keyboard: arrows move and open or close
// submenus, Enter chooses, Esc closes a level. Mouse: hovering selects and
// opens submenus, a click chooses, a click elsewhere closes every level.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/glyph_rasterizer.h"
#include "platform/menu_tracking.h"
#include "platform/window_internal.h"

namespace {

constexpr int kTextHeight = 14;
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kCheckColumn = 22;   // check marks stand here, left of the text
constexpr int kArrowColumn = 22;   // submenu arrows stand here, right of the text
constexpr uint32_t kBackground = 0xFFF2F2F2;
constexpr uint32_t kBorder = 0xFFA0A0A0;
constexpr uint32_t kText = 0xFF202020;
constexpr uint32_t kGreyText = 0xFFA0A0A0;
constexpr uint32_t kHighlight = 0xFF3A78D8;
constexpr uint32_t kHighlightText = 0xFFFFFFFF;
constexpr const char* kUiFont = "sans-serif";

struct Level {
    MenuHandle menu = 0;
    std::vector<MenuItem> items;
    std::vector<int> tops;  // each item's top row
    int width = 0, height = 0;
    int x = 0, y = 0;       // desktop position
    int selected = -1;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// Bitmap of one character from the rasteriser, as ink columns in a square.
struct Canvas {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    void Fill(int x, int y, int w, int h, uint32_t colour) {
        for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
            for (int col = std::max(0, x); col < std::min(width, x + w); ++col) pixels[row * width + col] = colour;
    }
};

// Draws `text` (Shift-JIS) with its top-left at (x, y); returns its width. A
// null canvas only measures.
int DrawText(GlyphRasterizer* font, const std::string& text, int x, int y, uint32_t colour, Canvas* canvas) {
    constexpr int side = 32;
    std::vector<uint8_t> bits(side * side / 8);
    int pen = 0;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        const size_t length = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        if (i + length > text.size()) break;
        std::fill(bits.begin(), bits.end(), 0xFF);
        const GlyphInkExtent ink = font ? DrawGlyphBits(font, text.data() + i, length, bits.data(), side) : GlyphInkExtent{};
        const int advance = ink.rightColumn >= 0 ? ink.rightColumn + 2 : (length == 2 ? kTextHeight : kTextHeight / 3);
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

void Layout(Level& level, GlyphRasterizer* font) {
    int widest = 0, top = 1;
    level.tops.clear();
    for (const MenuItem& item : level.items) {
        level.tops.push_back(top);
        top += item.separator ? kSeparatorHeight : kItemHeight;
        if (!item.separator) widest = std::max(widest, DrawText(font, item.text, 0, 0, 0, nullptr));
    }
    level.width = std::max(80, kCheckColumn + widest + kArrowColumn + 8);
    level.height = top + 1;
}

bool Choosable(const MenuItem& item) { return !item.separator && !item.greyed; }

void Paint(Level& level, GlyphRasterizer* font) {
    Canvas canvas;
    canvas.width = level.width;
    canvas.height = level.height;
    canvas.pixels.assign(static_cast<size_t>(level.width) * level.height, kBorder);
    canvas.Fill(1, 1, level.width - 2, level.height - 2, kBackground);
    for (size_t i = 0; i < level.items.size(); ++i) {
        const MenuItem& item = level.items[i];
        const int top = level.tops[i];
        if (item.separator) {
            canvas.Fill(4, top + kSeparatorHeight / 2, level.width - 8, 1, kBorder);
            continue;
        }
        const bool lit = static_cast<int>(i) == level.selected && Choosable(item);
        if (lit) canvas.Fill(1, top, level.width - 2, kItemHeight, kHighlight);
        const uint32_t ink = lit ? kHighlightText : item.greyed ? kGreyText : kText;
        const int textTop = top + (kItemHeight - kTextHeight) / 2;
        if (item.checked) {
            // A tick of two strokes.
            for (int k = 0; k < 4; ++k) canvas.Fill(7 + k, textTop + 6 + k, 2, 2, ink);
            for (int k = 0; k < 7; ++k) canvas.Fill(11 + k, textTop + 9 - k, 2, 2, ink);
        }
        DrawText(font, item.text, kCheckColumn, textTop, ink, &canvas);
        if (item.submenu)
            for (int k = 0; k < 4; ++k) canvas.Fill(level.width - 14 + k, top + 7 + k, 1, 8 - 2 * k, ink);
    }
    SDL_Texture* texture = SDL_CreateTexture(level.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             level.width, level.height);
    if (!texture) return;
    SDL_UpdateTexture(texture, nullptr, canvas.pixels.data(), level.width * 4);
    SDL_RenderClear(level.renderer);
    SDL_RenderCopy(level.renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(level.renderer);
    SDL_DestroyTexture(texture);
}

void CloseLevel(Level& level) {
    if (level.renderer) SDL_DestroyRenderer(level.renderer);
    if (level.window) SDL_DestroyWindow(level.window);
    level.renderer = nullptr;
    level.window = nullptr;
}

// Opens `menu` with its top-left corner at (x, y), kept on the screen.
bool OpenLevel(std::vector<Level>& levels, MenuHandle menu, int x, int y, GlyphRasterizer* font) {
    Level level;
    level.menu = menu;
    if (!GetPlatformMenuItems(menu, &level.items) || level.items.empty()) return false;
    Layout(level, font);
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        x = std::clamp(x, bounds.x, std::max(bounds.x, bounds.x + bounds.w - level.width));
        y = std::clamp(y, bounds.y, std::max(bounds.y, bounds.y + bounds.h - level.height));
    }
    level.x = x;
    level.y = y;
    level.window = SDL_CreateWindow("menu", x, y, level.width, level.height,
                                    SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP |
                                        SDL_WINDOW_SKIP_TASKBAR);
    if (!level.window) return false;
    level.renderer = SDL_CreateRenderer(level.window, -1, SDL_RENDERER_SOFTWARE);
    if (!level.renderer) {
        CloseLevel(level);
        return false;
    }
    Paint(level, font);
    levels.push_back(level);
    return true;
}

void CloseLevelsAbove(std::vector<Level>& levels, size_t keep) {
    while (levels.size() > keep) {
        CloseLevel(levels.back());
        levels.pop_back();
    }
}

void OpenSubmenu(std::vector<Level>& levels, size_t index, GlyphRasterizer* font) {
    Level& level = levels[index];
    CloseLevelsAbove(levels, index + 1);
    const MenuItem& item = level.items[level.selected];
    if (!item.submenu || item.greyed) return;
    OpenLevel(levels, item.submenu, level.x + level.width - 2, level.y + level.tops[level.selected] - 1, font);
}

int ItemAt(const Level& level, int y) {
    for (size_t i = level.items.size(); i-- > 0;)
        if (y >= level.tops[i]) return y < level.height - 1 ? static_cast<int>(i) : -1;
    return -1;
}

void MoveSelection(Level& level, int step) {
    const int count = static_cast<int>(level.items.size());
    int at = level.selected;
    for (int tries = 0; tries < count; ++tries) {
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        if (!level.items[at].separator) break;
    }
    level.selected = at;
}

// The level whose window an event names, or -1.
int LevelOfWindow(const std::vector<Level>& levels, uint32_t windowId) {
    for (size_t i = 0; i < levels.size(); ++i)
        if (SDL_GetWindowID(levels[i].window) == windowId) return static_cast<int>(i);
    return -1;
}

}  // namespace

uint32_t TrackSdlPopupMenu(MenuHandle menu, int x, int y, WindowHandle) {
    GlyphRasterizer* font = AcquireGlyphRasterizer(kUiFont, kTextHeight, false);
    std::vector<Level> levels;
    if (!OpenLevel(levels, menu, x, y, font)) {
        ReleaseGlyphRasterizer(font);
        return 0;
    }
    SDL_RaiseWindow(levels[0].window);
    std::vector<SDL_Event> deferred;
    uint32_t chosen = 0;
    bool open = true;
    auto choose = [&](size_t index) {
        Level& level = levels[index];
        if (level.selected < 0) return;
        const MenuItem& item = level.items[level.selected];
        if (!Choosable(item)) return;
        if (item.submenu) {
            OpenSubmenu(levels, index, font);
            if (levels.size() > index + 1) MoveSelection(levels.back(), 1);
        } else {
            chosen = item.id;
            open = false;
        }
    };
    while (open) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        size_t repaintFrom = levels.size();
        switch (e.type) {
            case SDL_KEYDOWN: {
                Level& top = levels.back();
                const size_t topIndex = levels.size() - 1;
                switch (e.key.keysym.sym) {
                    case SDLK_ESCAPE:
                        if (levels.size() == 1) open = false;
                        else CloseLevelsAbove(levels, topIndex);
                        break;
                    case SDLK_LEFT:
                        if (levels.size() > 1) CloseLevelsAbove(levels, topIndex);
                        break;
                    case SDLK_UP: MoveSelection(top, -1); break;
                    case SDLK_DOWN: MoveSelection(top, 1); break;
                    case SDLK_RIGHT:
                        if (top.selected >= 0 && top.items[top.selected].submenu) choose(topIndex);
                        break;
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                    case SDLK_SPACE: choose(topIndex); break;
                    default: break;
                }
                repaintFrom = 0;
                break;
            }
            case SDL_MOUSEMOTION: {
                const int index = LevelOfWindow(levels, e.motion.windowID);
                if (index < 0) break;
                Level& level = levels[index];
                const int item = ItemAt(level, e.motion.y);
                if (item != level.selected) {
                    level.selected = item;
                    CloseLevelsAbove(levels, index + 1);
                    if (item >= 0 && level.items[item].submenu) OpenSubmenu(levels, index, font);
                    repaintFrom = index;
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (LevelOfWindow(levels, e.button.windowID) < 0) open = false;  // a click elsewhere
                break;
            case SDL_MOUSEBUTTONUP: {
                const int index = LevelOfWindow(levels, e.button.windowID);
                if (index < 0) break;
                levels[index].selected = ItemAt(levels[index], e.button.y);
                choose(index);
                repaintFrom = index;
                break;
            }
            case SDL_QUIT: deferred.push_back(e); open = false; break;
            case SDL_WINDOWEVENT:
                if (LevelOfWindow(levels, e.window.windowID) >= 0) {
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) repaintFrom = 0;
                } else {
                    deferred.push_back(e);
                }
                break;
            default: break;
        }
        if (open)
            for (size_t i = repaintFrom; i < levels.size(); ++i) Paint(levels[i], font);
    }
    CloseLevelsAbove(levels, 0);
    ReleaseGlyphRasterizer(font);
    // The game's windows get what happened to them meanwhile (not the clicks
    // and keys that belonged to the menu).
    for (SDL_Event& e : deferred) SDL_PushEvent(&e);
    return chosen;
}

void RefreshSdlMenuBar(WindowHandle) {
    static bool said = false;
    if (!said) std::fprintf(stderr, "qorvel: the window's menu bar is not drawn on this desktop yet\n");
    said = true;
}
