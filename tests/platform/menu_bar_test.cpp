// The menu bar: the keyboard and mouse model of open menus, the bar's layout,
// and a window with a bar on the null backend (the strip above the picture,
// the window grown by it, client positions below it, the bar opened by a
// click, F10 and Alt, the choice posted as WM_COMMAND).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/glyph_rasterizer.h"
#include "platform/host_input.h"
#include "platform/menu_navigation.h"
#include "platform/menu_painting.h"
#include "platform/menus.h"
#include "platform/window_system.h"

namespace {

MenuItem Item(const char* text, uint32_t id, MenuHandle submenu = 0, bool greyed = false) {
    MenuItem item;
    item.text = text;
    item.id = id;
    item.submenu = submenu;
    item.greyed = greyed;
    return item;
}

MenuItem Separator() {
    MenuItem item;
    item.separator = item.greyed = true;
    return item;
}

// File: Open 11, a separator, Greyed 12, More > Deep 14
// Edit: Copy 21
// Help 31 (no submenu), Off 41 (greyed, no submenu)
struct SampleBar {
    MenuHandle bar = CreatePlatformMenu();
    MenuHandle file = CreatePlatformMenu();
    MenuHandle more = CreatePlatformMenu();
    MenuHandle edit = CreatePlatformMenu();
    SampleBar() {
        const std::vector<MenuItem> fileItems = {Item("Open", 11), Separator(), Item("Greyed", 12, 0, true),
                                                 Item("More", 0, more)};
        for (uint32_t i = 0; i < fileItems.size(); ++i) InsertPlatformMenuItem(file, i, fileItems[i]);
        InsertPlatformMenuItem(more, 0, Item("Deep", 14));
        InsertPlatformMenuItem(edit, 0, Item("Copy", 21));
        const std::vector<MenuItem> barItems = {Item("File", 0, file), Item("Edit", 0, edit), Item("Help", 31),
                                                Item("Off", 41, 0, true)};
        for (uint32_t i = 0; i < barItems.size(); ++i) InsertPlatformMenuItem(bar, i, barItems[i]);
    }
    ~SampleBar() { ResetPlatformMenus(); }
};

std::vector<MenuKey> Keys(const std::string& text) {
    std::vector<MenuKey> keys;
    for (char c : text) {
        switch (c) {
            case 'U': keys.push_back(MenuKey::kUp); break;
            case 'D': keys.push_back(MenuKey::kDown); break;
            case 'L': keys.push_back(MenuKey::kLeft); break;
            case 'R': keys.push_back(MenuKey::kRight); break;
            case 'E': keys.push_back(MenuKey::kEnter); break;
            case 'X': keys.push_back(MenuKey::kEscape); break;
            default: ADD_FAILURE() << "no key " << c;
        }
    }
    return keys;
}

TEST(MenuNavigation, KeysOnABarOpenedByTheKeyboard) {
    SampleBar sample;
    struct Case {
        const char* keys;  // U D L R E(nter) X (Esc)
        bool open;
        uint32_t chosen;
        int barIndex;
        size_t depth;      // open lists
        int selected;      // in the last open list
    };
    const Case cases[] = {
        {"", true, 0, 0, 1, 0},           // the first menu opens with its first item selected
        {"E", false, 11, -1, 0, -1},
        {"D", true, 0, 0, 1, 2},          // the separator is skipped; a greyed item can be selected
        {"DE", true, 0, 0, 1, 2},         // but not chosen
        {"U", true, 0, 0, 1, 3},          // Up from the first wraps to the last
        {"DDR", true, 0, 0, 2, 0},        // Right opens a submenu
        {"DDEE", false, 14, -1, 0, -1},   // Enter opens it too, and chooses in it
        {"DDRL", true, 0, 0, 1, 3},       // Left closes the submenu, the bar stays
        {"DDRX", true, 0, 0, 1, 3},       // so does Esc
        {"X", false, 0, -1, 0, -1},       // Esc in the first list closes the menu
        {"R", true, 0, 1, 1, 0},          // Right moves to the next bar menu
        {"RE", false, 21, -1, 0, -1},
        {"RR", true, 0, 2, 0, -1},        // a bar item without a submenu opens no list
        {"RRE", false, 31, -1, 0, -1},    // and Enter chooses it
        {"RRRE", true, 0, 3, 0, -1},      // unless it is greyed
        {"RRRR", true, 0, 0, 1, 0},       // the bar wraps
        {"L", true, 0, 3, 0, -1},         // Left from the first goes to the last
        {"RRD", true, 0, 2, 0, -1},       // keys without a list do nothing
    };
    for (const Case& c : cases) {
        MenuNavigation nav = StartBarNavigation(sample.bar, 0, true);
        for (MenuKey key : Keys(c.keys)) PressMenuKey(nav, key);
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(nav.open, c.open);
        EXPECT_EQ(nav.chosen, c.chosen);
        EXPECT_EQ(nav.barIndex, c.barIndex);
        ASSERT_EQ(nav.lists.size(), c.depth);
        if (c.depth > 0) {
            EXPECT_EQ(nav.lists.back().selected, c.selected);
        }
    }
}

TEST(MenuNavigation, APopupHasNoBarToMoveTo) {
    SampleBar sample;
    MenuNavigation nav = StartPopupNavigation(sample.file);
    ASSERT_TRUE(nav.open);
    EXPECT_EQ(nav.lists[0].selected, -1) << "a popup opens with nothing selected";
    PressMenuKey(nav, MenuKey::kLeft);
    PressMenuKey(nav, MenuKey::kRight);
    EXPECT_TRUE(nav.open);
    EXPECT_EQ(nav.lists.size(), 1u);
    PressMenuKey(nav, MenuKey::kEnter);
    EXPECT_TRUE(nav.open) << "nothing selected, nothing chosen";
    PressMenuKey(nav, MenuKey::kDown);
    PressMenuKey(nav, MenuKey::kEnter);
    EXPECT_FALSE(nav.open);
    EXPECT_EQ(nav.chosen, 11u);
}

TEST(MenuNavigation, WhatCannotOpenIsNeverOpen) {
    SampleBar sample;
    const MenuHandle empty = CreatePlatformMenu();
    EXPECT_FALSE(StartPopupNavigation(empty).open);
    EXPECT_FALSE(StartPopupNavigation(9999).open);
    EXPECT_FALSE(StartBarNavigation(empty, 0, true).open);
    EXPECT_FALSE(StartBarNavigation(sample.bar, 4, true).open);
    EXPECT_FALSE(StartBarNavigation(sample.bar, -1, false).open);
    // A submenu linked to itself opens as deep as the player goes, and no deeper than a bound.
    const MenuHandle loop = CreatePlatformMenu();
    InsertPlatformMenuItem(loop, 0, Item("Again", 0, loop));
    MenuNavigation nav = StartPopupNavigation(loop);
    for (int i = 0; i < 1000; ++i) PressMenuKey(nav, i == 0 ? MenuKey::kDown : MenuKey::kRight);
    EXPECT_TRUE(nav.open);
    EXPECT_LE(nav.lists.size(), 128u);
}

TEST(MenuNavigation, TheMouseOnABar) {
    SampleBar sample;
    // A click on a bar item without a submenu chooses it at once; a greyed one nothing.
    MenuNavigation help = StartBarNavigation(sample.bar, 2, false);
    EXPECT_FALSE(help.open);
    EXPECT_EQ(help.chosen, 31u);
    MenuNavigation off = StartBarNavigation(sample.bar, 3, false);
    EXPECT_FALSE(off.open);
    EXPECT_EQ(off.chosen, 0u);

    MenuNavigation nav = StartBarNavigation(sample.bar, 0, false);
    ASSERT_EQ(nav.lists.size(), 1u);
    EXPECT_EQ(nav.lists[0].selected, -1) << "a click selects nothing yet";
    HoverBarItem(nav, 1);
    EXPECT_EQ(nav.barIndex, 1) << "moving along the open bar opens the other menu";
    EXPECT_EQ(nav.lists[0].menu, sample.edit);
    HoverBarItem(nav, 0);
    HoverMenuItem(nav, 0, 3);
    ASSERT_EQ(nav.lists.size(), 2u) << "hovering a submenu's entry opens it";
    ClickMenuItem(nav, 0, 3);
    EXPECT_EQ(nav.lists.size(), 2u) << "and a click on it leaves it open";
    HoverMenuItem(nav, 0, 0);
    EXPECT_EQ(nav.lists.size(), 1u) << "moving to another item closes it";
    ClickMenuItem(nav, 0, 2);
    EXPECT_TRUE(nav.open) << "a greyed item is not chosen";
    ClickMenuItem(nav, 0, 1);
    EXPECT_TRUE(nav.open) << "nor a separator";
    ClickBarItem(nav, 0);
    EXPECT_FALSE(nav.open) << "a click on the open bar item closes the menu";
    EXPECT_EQ(nav.chosen, 0u);

    nav = StartBarNavigation(sample.bar, 0, false);
    ClickBarItem(nav, 2);
    EXPECT_EQ(nav.chosen, 31u) << "a click on another item without a submenu chooses it";
    nav = StartBarNavigation(sample.bar, 0, false);
    HoverMenuItem(nav, 0, 3);
    ClickMenuItem(nav, 1, 0);
    EXPECT_EQ(nav.chosen, 14u);
    nav = StartBarNavigation(sample.bar, 1, false);
    CloseMenuNavigation(nav);
    EXPECT_FALSE(nav.open);
    EXPECT_EQ(nav.chosen, 0u);
}

TEST(MenuLayout, BarItemsSitSideBySideAndAreFoundByColumn) {
    const std::vector<MenuItem> items = {Item("File", 1), Item("Edit", 2), Separator(), Item("A", 3)};
    const MenuBarLayout layout = LayOutMenuBar(items, nullptr);
    ASSERT_EQ(layout.lefts.size(), 4u);
    EXPECT_EQ(layout.lefts[0], 0);
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(layout.lefts[i], layout.lefts[i - 1] + layout.widths[i - 1]);
        EXPECT_GT(layout.widths[i], 0);
    }
    EXPECT_GT(layout.widths[0], layout.widths[3]) << "wider text, wider item";
    EXPECT_EQ(MenuBarItemAt(layout, -1), -1);
    EXPECT_EQ(MenuBarItemAt(layout, 0), 0);
    EXPECT_EQ(MenuBarItemAt(layout, layout.lefts[1] - 1), 0);
    EXPECT_EQ(MenuBarItemAt(layout, layout.lefts[1]), 1);
    EXPECT_EQ(MenuBarItemAt(layout, layout.lefts[3] + layout.widths[3]), -1);

    const MenuCanvas strip = PaintMenuStrip(items, layout, 200, 1, nullptr);
    EXPECT_EQ(strip.width, 200);
    EXPECT_EQ(strip.height, GetPlatformMenuBarHeight());
    const uint32_t lit = strip.pixels[5 * strip.width + layout.lefts[1] + 1];
    const uint32_t plain = strip.pixels[5 * strip.width + layout.lefts[0] + 1];
    EXPECT_NE(lit, plain) << "the open item is lit";
    // A strip narrower than its items is cut, not overrun.
    EXPECT_EQ(PaintMenuStrip(items, layout, 3, 0, nullptr).pixels.size(), static_cast<size_t>(3 * strip.height));
}

TEST(MenuLayout, ListRowsFindTheirItems) {
    const std::vector<MenuItem> items = {Item("One", 1), Separator(), Item("Two", 2)};
    const MenuListLayout layout = LayOutMenuList(items, nullptr);
    EXPECT_EQ(MenuListItemAt(layout, items.size(), 0), -1) << "the border";
    EXPECT_EQ(MenuListItemAt(layout, items.size(), layout.tops[0]), 0);
    EXPECT_EQ(MenuListItemAt(layout, items.size(), layout.tops[1]), 1);
    EXPECT_EQ(MenuListItemAt(layout, items.size(), layout.tops[2]), 2);
    EXPECT_EQ(MenuListItemAt(layout, items.size(), layout.height - 1), -1) << "the border";
    EXPECT_EQ(MenuListItemAt(layout, items.size(), layout.height + 50), -1);
}

// ---- A window with a menu bar on the null backend -----------------------------

struct Seen {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<Seen> gSeen;

intptr_t RecordingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    gSeen.push_back({message, wParam, lParam});
    return DefaultWindowProc(window, message, wParam, lParam);
}

std::vector<Seen> SeenOf(uint32_t message) {
    std::vector<Seen> out;
    for (const Seen& s : gSeen)
        if (s.message == message) out.push_back(s);
    return out;
}

class NullMenuBar : public ::testing::Test {
protected:
    void SetUp() override {
        gSeen.clear();
        ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
        WindowCreateInfo info;
        info.className = "test";
        info.title = "t";
        info.x = 100;
        info.y = 50;
        info.clientWidth = 320;
        info.clientHeight = 240;
        info.style.bordered = true;
        info.proc = RecordingProc;
        window = CreatePlatformWindow(info);
        ASSERT_NE(window, 0u);
        // The positions below count from the client's corner (the window is
        // made with its frame's corner there).
        SetPlatformWindowPosition(window, 100, 50);
        sample = std::make_unique<SampleBar>();
    }
    void TearDown() override {
        SetNullMenuChooser(nullptr);
        TakeShownPopupMenus();
        sample.reset();
        ShutdownWindowSystem();
    }
    // Sets the bar and lets the host's answer to the new window size arrive.
    void SetBar() {
        SetPlatformWindowMenu(window, sample->bar);
        PumpWindowMessages();
        gSeen.clear();
    }
    WindowHandle window = 0;
    std::unique_ptr<SampleBar> sample;
};

TEST_F(NullMenuBar, TheStripGrowsTheWindowAndKeepsThePicture) {
    int frameW = 0, frameH = 0;
    ASSERT_TRUE(GetPlatformWindowFrameExtra(window, &frameW, &frameH));
    SetBar();
    const int strip = GetPlatformMenuBarHeight();
    EXPECT_EQ(GetPlatformWindowMenuHeight(window), strip);
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlatformWindowClientSize(window, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240) << "the client keeps its size; the window grew";
    int barW = 0, barH = 0;
    ASSERT_TRUE(GetPlatformWindowFrameExtra(window, &barW, &barH));
    EXPECT_EQ(barW, frameW);
    EXPECT_EQ(barH, frameH + strip);

    // A new client size: the host's window is the client and the strip.
    SetPlatformWindowClientSize(window, 400, 300);
    PumpWindowMessages();
    ASSERT_TRUE(GetPlatformWindowClientSize(window, &w, &h));
    EXPECT_EQ(h, 300);
    const std::vector<Seen> sizes = SeenOf(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().lParam, MakeLParam(400, 300)) << "WM_SIZE gives the client size";

    // Client positions start below the strip.
    int x = 110, y = 50 + strip + 7;
    ASSERT_TRUE(ScreenToClientPosition(window, &x, &y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 7);
    ASSERT_TRUE(ClientToScreenPosition(window, &x, &y));
    EXPECT_EQ(y, 50 + strip + 7);

    // The bar taken away: the window shrinks back, the client stays.
    SetPlatformWindowMenu(window, 0);
    PumpWindowMessages();
    EXPECT_EQ(GetPlatformWindowMenuHeight(window), 0);
    ASSERT_TRUE(GetPlatformWindowClientSize(window, &w, &h));
    EXPECT_EQ(h, 300);
    x = 110, y = 57;
    ScreenToClientPosition(window, &x, &y);
    EXPECT_EQ(y, 7);
}

TEST_F(NullMenuBar, MousePositionsOnTheStripAreNotThePictures) {
    SetBar();
    const int strip = GetPlatformMenuBarHeight();
    InjectHostEvent({HostEvent::kMouseMove, window, 30, strip + 5});
    InjectHostEvent({HostEvent::kMouseMove, window, 30, strip - 1});  // on the bar
    HostEvent press{HostEvent::kMouseDown, window, 2};
    press.x = 40;
    press.y = strip + 9;
    InjectHostEvent(press);
    HostEvent wheel{HostEvent::kMouseWheel, window, 120};
    wheel.x = 1;
    wheel.y = strip;
    InjectHostEvent(wheel);
    PumpWindowMessages();
    const std::vector<Seen> moves = SeenOf(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MakeLParam(30, 5));
    ASSERT_EQ(SeenOf(WM_RBUTTONDOWN).size(), 1u);
    EXPECT_EQ(SeenOf(WM_RBUTTONDOWN)[0].lParam, MakeLParam(40, 9));
    ASSERT_EQ(SeenOf(WM_MOUSEWHEEL).size(), 1u);
    EXPECT_EQ(SeenOf(WM_MOUSEWHEEL)[0].lParam, MakeLParam(1, 0));
    EXPECT_TRUE(TakeShownPopupMenus().empty()) << "a right click on the picture opens no bar";
}

TEST_F(NullMenuBar, TheBarOpensByClickF10AndAltAndPostsTheChoice) {
    SetBar();
    const int strip = GetPlatformMenuBarHeight();
    const MenuBarLayout layout = [&] {
        std::vector<MenuItem> items;
        GetPlatformMenuItems(sample->bar, &items);
        // Laid out in the face the bar is drawn in, as the window system does.
        GlyphRasterizer* font = AcquireGlyphRasterizer(kMenuUiFont, kMenuTextHeight, false);
        const MenuBarLayout laidOut = LayOutMenuBar(items, font);
        ReleaseGlyphRasterizer(font);
        return laidOut;
    }();
    uint32_t answer = 0;
    SetNullMenuChooser([&](const ShownPopupMenu&) { return answer; });

    struct Case {
        const char* what;
        HostEvent event;
        uint32_t answer;
        MenuHandle shown;  // the menu opened (0: none)
        uint32_t command;  // WM_COMMAND posted (0: none)
    };
    auto click = [&](int button, int x, int y) {
        HostEvent e{HostEvent::kMouseDown, window, button};
        e.x = x;
        e.y = y;
        return e;
    };
    const Case cases[] = {
        {"F10 opens the first menu", {HostEvent::kKeyDown, window, VK_F10}, 11, sample->file, 11},
        {"Alt released alone opens it too", {HostEvent::kAltReleased, window}, 11, sample->file, 11},
        {"a choice in a submenu", {HostEvent::kKeyDown, window, VK_F10}, 14, sample->file, 14},
        {"closing chooses nothing", {HostEvent::kKeyDown, window, VK_F10}, 0, sample->file, 0},
        {"a greyed item is not chosen", {HostEvent::kKeyDown, window, VK_F10}, 12, sample->file, 0},
        {"an id from another menu is not chosen", {HostEvent::kKeyDown, window, VK_F10}, 21, sample->file, 0},
        {"other keys open nothing", {HostEvent::kKeyDown, window, VK_F4}, 11, 0, 0},
        {"a click on Edit", click(1, layout.lefts[1] + 2, 3), 21, sample->edit, 21},
        {"a click on Help chooses it", click(1, layout.lefts[2] + 2, 3), 0, 0, 31},
        {"a click on the greyed item", click(1, layout.lefts[3] + 2, 3), 41, 0, 0},
        {"a click past the items", click(1, 300, 3), 11, 0, 0},
        {"a right click on the bar", click(2, 2, 3), 11, 0, 0},
        {"a click on the picture", click(1, 2, strip + 3), 11, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.answer;
        gSeen.clear();
        InjectHostEvent(c.event);
        PumpWindowMessages();  // opens the bar and posts the choice
        PumpWindowMessages();  // delivers it
        const std::vector<ShownPopupMenu> shown = TakeShownPopupMenus();
        if (c.shown == 0) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].menu, c.shown);
            EXPECT_EQ(shown[0].owner, window);
            const int index = c.shown == sample->edit ? 1 : 0;
            EXPECT_EQ(shown[0].x, 100 + layout.lefts[index]) << "under its bar item";
            EXPECT_EQ(shown[0].y, 50 + strip);
        }
        const std::vector<Seen> commands = SeenOf(WM_COMMAND);
        if (c.command == 0) {
            EXPECT_TRUE(commands.empty());
        } else {
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].wParam, c.command);
        }
    }
}

TEST_F(NullMenuBar, ABarOnlyWindowIsAsHighAsItsBar) {
    SetPlatformWindowBarOnly(window, true);
    SetBar();
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlatformWindowClientSize(window, &w, &h));
    EXPECT_EQ(h, 240) << "the client size stays what it was set to";
    // Every position in it is on the bar: nothing reaches the procedure.
    InjectHostEvent({HostEvent::kMouseMove, window, 5, 5});
    PumpWindowMessages();
    EXPECT_TRUE(SeenOf(WM_MOUSEMOVE).empty());
    // The F10 key works there too.
    SetNullMenuChooser([](const ShownPopupMenu&) { return 21u; });
    InjectHostEvent({HostEvent::kKeyDown, window, VK_F10});
    PumpWindowMessages();
    PumpWindowMessages();
    EXPECT_TRUE(SeenOf(WM_COMMAND).empty()) << "21 is not in the first menu";
}

}  // namespace

// Keys typed right after the key or click that opens the bar arrive in the
// same batch from the host: they are the open menu's, read from the queue as
// the SDL backend's tracking reads them, and never reach the game. The chooser
// closes whatever the keys leave open.
TEST_F(NullMenuBar, KeysQueuedBehindTheOpeningKeyBelongToTheMenu) {
    SetBar();
    SetNullMenuChooser([](const ShownPopupMenu&) { return 0u; });
    constexpr int kRight = 0x27, kLeft = 0x25, kUp = 0x26, kDown = 0x28, kReturn = 0x0D, kEscape = 0x1B, kA = 0x41;
    auto key = [&](int virtualKey) { return HostEvent{HostEvent::kKeyDown, window, virtualKey}; };
    HostEvent clickOnFile{HostEvent::kMouseDown, window, 1};
    clickOnFile.x = 2;
    clickOnFile.y = 3;
    struct Case {
        const char* what;
        std::vector<HostEvent> typed;
        uint32_t command;                // WM_COMMAND posted (0: none)
        std::vector<int> gameKeys;       // keys that reach the window procedure
    };
    const Case cases[] = {
        {"F10, Right to Edit, Return", {key(VK_F10), key(kRight), key(kReturn)}, 21, {VK_F10}},
        {"Alt, Right, Right to Help, Return", {{HostEvent::kAltReleased, window}, key(kRight), key(kRight), key(kReturn)},
         31, {}},
        {"into a submenu and back out", {key(VK_F10), key(kUp), key(kRight), key(kLeft), key(kRight), key(kReturn)}, 14,
         {VK_F10}},
        {"a click on the bar, then the keyboard", {clickOnFile, key(kDown), key(kReturn)}, 11, {}},
        {"keys after Escape are the game's again", {key(VK_F10), key(kEscape), key(kA)}, 0, {VK_F10, kA}},
        {"F10 again closes the bar", {key(VK_F10), key(VK_F10), key(kA)}, 0, {VK_F10, kA}},
        {"keys behind other keys stay the game's", {key(VK_F4), key(kRight)}, 0, {VK_F4, kRight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gSeen.clear();
        for (const HostEvent& e : c.typed) InjectHostEvent(e);
        PumpWindowMessages();  // opens the bar, which reads the keys behind it
        PumpWindowMessages();  // the choice, and the keys the menu left
        PumpWindowMessages();
        TakeShownPopupMenus();
        const std::vector<Seen> commands = SeenOf(WM_COMMAND);
        if (c.command == 0) {
            EXPECT_TRUE(commands.empty());
        } else {
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].wParam, c.command);
        }
        std::vector<int> gameKeys;
        for (const Seen& s : gSeen)
            if (s.message == WM_KEYDOWN || s.message == WM_SYSKEYDOWN) gameKeys.push_back(static_cast<int>(s.wParam));
        EXPECT_EQ(gameKeys, c.gameKeys);
    }
}

// A popup opened by the game reads the keys already queued for it too.
TEST_F(NullMenuBar, APopupReadsTheKeysQueuedBeforeItOpened) {
    SetNullMenuChooser([](const ShownPopupMenu&) { return 0u; });
    InjectHostEvent({HostEvent::kKeyDown, window, 0x28});  // Down: "Open"
    InjectHostEvent({HostEvent::kKeyDown, window, 0x0D});
    EXPECT_EQ(TrackPlatformPopupMenu(sample->file, 10, 10, window), 11u);
    ASSERT_EQ(TakeShownPopupMenus().size(), 1u) << "the popup was shown";
    PumpWindowMessages();
    EXPECT_TRUE(SeenOf(WM_KEYDOWN).empty());
}

// The Enter that chooses in a menu is still down when the menu closes: the
// game's key states show it up until it is let go, so the game never takes it
// for a press of its own (a page turned by the menu's Enter).
TEST_F(NullMenuBar, AKeyStillHeldWhenTheMenuClosesIsNotTheGames) {
    SetBar();
    SetNullMenuChooser([](const ShownPopupMenu&) { return 0u; });
    constexpr int kReturn = 0x0D, kShift = 0x10;
    SetNullHostKey(kReturn, true);
    InjectHostEvent({HostEvent::kKeyDown, window, VK_F10});
    InjectHostEvent({HostEvent::kKeyDown, window, kReturn});
    PumpWindowMessages();
    PumpWindowMessages();
    ASSERT_EQ(SeenOf(WM_COMMAND).size(), 1u) << "Enter chose Open";
    uint8_t states[256];
    ReadHostKeyStates(states);
    EXPECT_EQ(states[kReturn] & 0x80, 0) << "held since the menu";
    SetNullHostKey(kShift, true);
    ReadHostKeyStates(states);
    EXPECT_NE(states[kShift] & 0x80, 0) << "a key pressed after the menu is the game's";
    SetNullHostKey(kReturn, false);
    ReadHostKeyStates(states);
    SetNullHostKey(kReturn, true);
    ReadHostKeyStates(states);
    EXPECT_NE(states[kReturn] & 0x80, 0) << "let go and pressed again: the game's";
    SetNullHostKey(kReturn, false);
    SetNullHostKey(kShift, false);
}
