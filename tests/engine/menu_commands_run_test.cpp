// The menu commands from compiled scripts on the null window backend: items and
// their fields, the order-key operators, the menus built from the tree (menu bar
// and popup), the player's choice coming back as the menu command, deletion and
// the errors that stop a script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/screen_geometry.h"
#include "core/window_records.h"
#include "engine/engine_windows.h"
#include "engine/menus.h"
#include "platform/host_input.h"
#include "platform/menus.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"
#include "tests/support/main_window.h"
#include "tests/support/menu_chooser_reset.h"

namespace {

// Asks the null backend for the items of a built menu. A failed read is flagged, but the list,
// possibly empty, is still returned so the test goes on.
std::vector<MenuItem> ItemsOf(MenuHandle menu) {
    std::vector<MenuItem> items;
    EXPECT_TRUE(GetPlatformMenuItems(menu, &items)) << "menu " << menu;
    return items;
}

// Each case starts its own session. Item "a" is made with key 5 and then changed, while sibling
// "b" with key 6 shows that only the target moves. Only -= and *= are raised to 1: a plain set
// keeps 0 or -4. Worked cases: 5 + 2147483647 wraps to -2147483644, 4294967297 is 2^32 + 1 and
// keeps 1, 5 / 2 gives 2, and 5 / 0 leaves 5.
TEST(MenuCommandsRun, OrderKeyOperators) {
    struct Case {
        const char* name;
        const char* change;  // applied to an item made with order=5
        int64_t expected;
    };
    const Case cases[] = {
        {"set", "order=9", 9},
        {"set to zero is allowed", "order=0", 0},
        {"set negative is allowed", "order=-4", -4},
        {"set keeps the low 32 bits", "order=4294967297", 1},
        {"add", "order+=3", 8},
        {"add wraps in 32 bits", "order+=2147483647", -2147483644},
        {"subtract", "order-=2", 3},
        {"subtract never below 1", "order-=50", 1},
        {"multiply", "order*=3", 15},
        {"multiply below 1 is raised", "order*=-2", 1},
        {"divide toward zero", "order/=2", 2},
        {"divide by zero keeps the key", "order/=0", 5},
    };
    for (const Case& c : cases) {
        // The outputs start at -7, so a GetMenuItemInfo that never ran would show up as -7 rather
        // than as a plausible key.
        EngineSession session(kShownFramedConfig + "int $1000[2] = -7\n:SYSTEM_START\n" +
                              "SetMenuItem path=\"a\" caption=\"A\" order=5\n"
                              "SetMenuItem path=\"b\" caption=\"B\" order=6\n"
                              "SetMenuItem path=\"a\" " + c.change + "\n"
                              "GetMenuItemInfo path=\"a\" order=0 out=$1000[0]\n"
                              "GetMenuItemInfo path=\"b\" order=0 out=$1000[1]\n"
                              "Wait frames=100\n");
        ASSERT_EQ(session.Start(), 0) << c.name;
        ReportCapture reports;
        // Nothing before the Wait yields, so one frame runs every command up to it.
        session.RunFrames(1);
        EXPECT_TRUE(reports.None()) << c.name << ": " << reports.Text();
        EXPECT_EQ(GetElementInt(1000, 0), c.expected) << c.name;
        EXPECT_EQ(GetElementInt(1000, 1), 6) << c.name << ": the sibling keeps its key";
    }
}

// The id 4294967300 is 2^32 + 4, and it reads back whole. A query on the missing "f/none" clears
// its outputs: the float drops from 5.5 to 0 and the text from "x" to "".
TEST(MenuCommandsRun, FieldsAreReadBackAndMissingItemsClearTheOutput) {
    EngineSession session(kShownFramedConfig + "int $1000[8] = -7\nfloat $1001[2] = 5.5\nstr $1002[2] = \"x\"\n:SYSTEM_START\n" +
                          R"(
SetMenuItem path="f/" caption="Folder" order=1
SetMenuItem path="f/i" caption="Item" order=3 shown=0 enabled=0 checked=1 id=4294967300
GetMenuItemInfo path="f/i" exists=0 out=$1000[0]
GetMenuItemInfo path="f/i" shown=0 out=$1000[1]
GetMenuItemInfo path="f/i" enabled=0 out=$1000[2]
GetMenuItemInfo path="f/i" checked=0 out=$1000[3]
GetMenuItemInfo path="f/i" id=0 out=$1000[4]
GetMenuItemInfo path="f/" exists=0 out=$1000[5]
GetMenuItemInfo path="f" exists=0 out=$1000[6]
GetMenuItemInfo path="f/i" caption=0 out=$1002[0]
GetMenuItemInfo path="f/i" exists=0 out=$1001[0]
GetMenuItemInfo path="f/none" exists=0 out=$1001[1]
GetMenuItemInfo path="f/none" caption=0 out=$1002[1]
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(1);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_EQ(GetElementInt(1000, 1), 0);
    EXPECT_EQ(GetElementInt(1000, 2), 0);
    EXPECT_EQ(GetElementInt(1000, 3), 1);
    EXPECT_EQ(GetElementInt(1000, 4), 4294967300);
    EXPECT_EQ(GetElementInt(1000, 5), 1) << "the folder";
    EXPECT_EQ(GetElementInt(1000, 6), 0) << "a leaf path does not name the folder";
    EXPECT_STREQ(GetElementString(1002, 0), "Item");
    // Existence written into a float variable arrives as 1.0.
    EXPECT_EQ(GetElementDouble(1001, 0), 1.0);
    EXPECT_EQ(GetElementDouble(1001, 1), 0.0) << "cleared";
    EXPECT_STREQ(GetElementString(1002, 1), "") << "cleared";
}

TEST(MenuCommandsRun, LongCaptionsAreCutAtACharacterBoundary) {
    // "a" and 131 two-byte characters (UTF-8 in the script, Shift-JIS inside):
    // 259 bytes fit, the next character would need byte 261.
    std::string caption = "a", expected = "a";
    for (int i = 0; i < 131; ++i) caption += "\xe3\x81\x82";
    for (int i = 0; i < 129; ++i) expected += "\x82\xa0";
    // The caption is cut to the same bytes whether the item is new ("new") or an existing item
    // whose caption is replaced ("old").
    EngineSession session(kShownFramedConfig + "str $1002[2] = \"\"\n:SYSTEM_START\n" + "SetMenuItem path=\"new\" caption=\"" +
                          caption + "\" order=1\nSetMenuItem path=\"old\" caption=\"x\" order=1\n" +
                          "SetMenuItem path=\"old\" caption=\"" + caption + "\"\n" +
                          "GetMenuItemInfo path=\"new\" caption=0 out=$1002[0]\n" +
                          "GetMenuItemInfo path=\"old\" caption=0 out=$1002[1]\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_EQ(std::string(GetElementString(1002, 0)), expected);
    EXPECT_EQ(std::string(GetElementString(1002, 1)), expected);
}

// The keys are File 1, Empty folder 2, then Music, Hidden and Same all 3. The hidden item is
// skipped, and equal keys keep their creation order. This leaves four entries on the bar.
TEST(MenuCommandsRun, MenuBarIsBuiltFromTheTree) {
    EngineSession session(kShownFramedConfig + ":SYSTEM_START\n" + R"(
SetMenuItem path="bar/" caption="Bar" order=1
SetMenuItem path="bar/file/" caption="File" order=1
SetMenuItem path="bar/file/open" caption="Open" order=1 id=11
SetMenuItem path="bar/file/sep" caption="" order=2 enabled=1 id=12
SetMenuItem path="bar/file/quit" caption="Quit" order=3 id=13 enabled=0
SetMenuItem path="bar/empty/" caption="Empty folder" order=2 id=20
SetMenuItem path="bar/music" caption="Music" order=3 checked=1 id=65537
SetMenuItem path="bar/hidden" caption="Hidden" order=3 shown=0
SetMenuItem path="bar/same" caption="Same key, later" order=3 id=31
SetWindow window=0 menu="bar/"
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(1);
    EXPECT_TRUE(reports.None()) << reports.Text();
    const MenuHandle bar = GetPlatformWindowMenu(MainWindow());
    ASSERT_NE(bar, 0u);
    // The bar is the first handle of the bar set, and its first submenu is the second.
    EXPECT_EQ(bar, gMenuHandles.sets[kMenuSetBar][0]);
    const std::vector<MenuItem> top = ItemsOf(bar);
    ASSERT_EQ(top.size(), 4u) << "the hidden item is left out";
    EXPECT_EQ(top[0].text, "File");
    ASSERT_NE(top[0].submenu, 0u);
    EXPECT_EQ(top[0].submenu, gMenuHandles.sets[kMenuSetBar][1]);
    EXPECT_EQ(top[1].text, "Empty folder");
    EXPECT_EQ(top[1].submenu, 0u) << "a folder without children is a plain item";
    EXPECT_EQ(top[1].id, 20u);
    EXPECT_EQ(top[2].text, "Music");
    EXPECT_TRUE(top[2].checked);
    EXPECT_EQ(top[2].id, 65537u) << "the full id; the menu command keeps its low 16 bits";
    EXPECT_EQ(top[3].text, "Same key, later") << "equal keys keep the order of creation";
    const std::vector<MenuItem> file = ItemsOf(top[0].submenu);
    ASSERT_EQ(file.size(), 3u);
    EXPECT_FALSE(file[0].greyed);
    EXPECT_TRUE(file[1].separator);
    EXPECT_TRUE(file[1].greyed) << "a separator is greyed whatever its enabled value";
    EXPECT_TRUE(file[2].greyed);

    // Choosing from the bar: the low 16 bits become the menu command; greyed items do nothing.
    EXPECT_FALSE(ChooseNullMenuBarItem(MainWindow(), 13));
    EXPECT_TRUE(ChooseNullMenuBarItem(MainWindow(), 65537));
    DispatchWaitingMessages();
    EXPECT_EQ(gWindowEvents.menuCommand.load(), 1);
}

// A bar of `submenus` folders, each with one item, below "bar/".
std::string BarWithSubmenus(int submenus) {
    // Each folder that has a child becomes a submenu, so the menus built number `submenus` + 1,
    // counting the bar itself.
    std::string script = "SetMenuItem path=\"bar/\" caption=\"Bar\" order=1\n";
    for (int i = 0; i < submenus; ++i) {
        const std::string folder = "bar/f" + std::to_string(i) + "/";
        script += "SetMenuItem path=\"" + folder + "\" caption=\"F\" order=1\n";
        script += "SetMenuItem path=\"" + folder + "x\" caption=\"X\" order=1\n";
    }
    return script;
}

TEST(MenuCommandsRun, AMenuSetHoldsAtMost127Menus) {
    struct Case {
        int submenus;
        bool attached;
    };
    // 126 folders give 127 menus and the bar is attached. 127 folders give 128 menus: no bar is
    // attached, yet nothing is reported and the game goes on.
    for (const Case c : {Case{126, true}, Case{127, false}}) {
        EngineSession session(kShownFramedConfig + ":SYSTEM_START\n" + BarWithSubmenus(c.submenus) +
                              "SetWindow window=0 menu=\"bar/\"\nWait frames=100\n");
        ASSERT_EQ(session.Start(), 0);
        ReportCapture reports;
        session.RunFrames(1);
        EXPECT_TRUE(reports.None()) << reports.Text();
        EXPECT_FALSE(session.QuitRequested());
        EXPECT_EQ(GetPlatformWindowMenu(MainWindow()) != 0, c.attached) << c.submenus + 1 << " menus";
    }
}

TEST(MenuCommandsRun, PopupChoiceBecomesTheMenuCommand) {
    ChooserReset reset;
    struct Case {
        const char* name;
        uint32_t answer;
        int64_t expected;
    };
    // 70000 & 0xFFFF is 4464. The greyed id 8 and the unknown 555 both come back as 0, the same as
    // choosing nothing.
    const Case cases[] = {
        {"an item", 70000, 70000 & 0xFFFF},
        {"an item of a submenu", 9, 9},
        {"nothing chosen", 0, 0},
        {"a greyed item cannot be chosen", 8, 0},
        {"an id no item carries", 555, 0},
    };
    for (const Case& c : cases) {
        // $110 is set to 12345 beforehand, so a 0 or the chosen id in $1000[0] can only come from
        // the popup's answer. The greyed "Off" is still listed, and the submenu "More" appears as
        // one entry.
        EngineSession session(kShownFramedConfig + "int $110\nint $1000[2] = -1\n:SYSTEM_START\n" + R"(
SetMenuItem path="pop/" caption="Pop" order=1
SetMenuItem path="pop/skip" caption="Skip" order=1 id=70000
SetMenuItem path="pop/off" caption="Off" order=2 id=8 enabled=0
SetMenuItem path="pop/more/" caption="More" order=3
SetMenuItem path="pop/more/deep" caption="Deep" order=1 id=9
$110 = 12345
ShowPopupMenu path="pop/" show=1
Wait frames=1
$1000[0] = $110
Wait frames=100
)");
        std::vector<std::string> shown;
        SetNullMenuChooser([&](const ShownPopupMenu& popup) {
            for (const MenuItem& item : ItemsOf(popup.menu)) shown.push_back(item.text);
            return c.answer;
        });
        ASSERT_EQ(session.Start(), 0) << c.name;
        SetHostCursorPosition(100, 60);
        // The popup opens at the cursor less the present offset: (100 - 10, 60 - 20) = (90, 40).
        gScreenGeometry.presentOffsetX = 10;
        gScreenGeometry.presentOffsetY = 20;
        session.RunFrames(1);
        const std::vector<ShownPopupMenu> popups = TakeShownPopupMenus();
        ASSERT_EQ(popups.size(), 1u) << c.name;
        EXPECT_EQ(popups[0].x, 90);
        EXPECT_EQ(popups[0].y, 40);
        EXPECT_EQ(shown, (std::vector<std::string>{"Skip", "Off", "More"}));
        // Dispatching the messages alone does not run the line after the Wait; the next frames do.
        DispatchWaitingMessages();
        EXPECT_EQ(GetElementInt(1000, 0), -1) << "the script waits for the choice";
        session.RunFrames(2);
        EXPECT_EQ(GetElementInt(1000, 0), c.expected) << c.name;
        EXPECT_TRUE(TakeShownPopupMenus().empty()) << "the popup opens once";
    }
}

// None of the three calls opens a popup: one names a missing folder, one passes show=2, and one
// has no show at all. None of them reports an error.
TEST(MenuCommandsRun, PopupOfAMissingItemOrWithoutShowOpensNothing) {
    EngineSession session(kShownFramedConfig + ":SYSTEM_START\n" + R"(
SetMenuItem path="pop/" caption="Pop" order=1
SetMenuItem path="pop/a" caption="A" order=1 id=3
ShowPopupMenu path="nothing/" show=1
ShowPopupMenu path="pop/" show=2
ShowPopupMenu path="pop/"
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(2);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_TRUE(TakeShownPopupMenus().empty());
}

// The tray menu is built when SetTrayIcon runs, so "Later", added afterwards, is not in it. A menu
// path naming nothing builds no menu at first. Later, such a path leaves the built menu in place.
TEST(MenuCommandsRun, TrayMenuIsBuiltByTheCommandAndOpensAtTheGivenPosition) {
    ChooserReset reset;
    EngineSession session(kShownFramedConfig + ":SYSTEM_START\n" + R"(
SetMenuItem path="tray/" caption="Tray" order=1
SetMenuItem path="tray/show" caption="Show" order=1 id=41
SetTrayIcon menu="nothing"
Wait frames=1
SetTrayIcon menu="tray/"
SetMenuItem path="tray/later" caption="Later" order=2 id=42
Wait frames=1
SetTrayIcon menu="nothing either"
Wait frames=100
)");
    SetNullMenuChooser([](const ShownPopupMenu&) { return 41u; });
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(OpenTrayMenuAt(1, 2)) << "a menu path that names nothing builds no menu";
    session.RunFrames(2);
    ASSERT_TRUE(OpenTrayMenuAt(300, 400)) << "a later path that names nothing keeps the menu";
    session.RunFrames(1);
    const std::vector<ShownPopupMenu> popups = TakeShownPopupMenus();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].x, 300);
    EXPECT_EQ(popups[0].y, 400);
    // The opened menu is the second handle of the tray set.
    EXPECT_EQ(popups[0].menu, gMenuHandles.sets[kMenuSetTray][1]);
    const std::vector<MenuItem> items = ItemsOf(popups[0].menu);
    ASSERT_EQ(items.size(), 1u) << "the menu is as it was when the command ran";
    EXPECT_EQ(items[0].id, 41u);
    DispatchWaitingMessages();
    EXPECT_EQ(gWindowEvents.menuCommand.load(), 41);
}

// Code 100230 is the same one SetMenuItem gives for a missing folder on the way.
TEST(MenuCommandsRun, TrayMenuBelowAMissingFolderStopsTheScriptAtThatCommand) {
    // The error names the tray command's line, not the line the script stands
    // on when the player later opens the menu.
    EngineSession session(kShownFramedConfig + "int $1000[1] = 0\n:SYSTEM_START\n" + R"(
SetMenuItem path="tray/" caption="Tray" order=1
SetTrayIcon show=1 menu="no/a"
$1000[0] = 1
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(1);
    EXPECT_TRUE(session.QuitRequested());
    EXPECT_TRUE(reports.Has(100230)) << reports.Text();
    EXPECT_TRUE(gErrorLocation.present);
    EXPECT_EQ(gErrorLocation.line, 6) << "the line of the tray command";
    EXPECT_EQ(GetElementInt(1000, 0), 0) << "the script stopped there";
}

// Deleting "nothing" is silent and the script goes on. Deleting "f/" removes its whole subtree, so
// the recreated "f/" has neither "g/" nor "a".
TEST(MenuCommandsRun, DeletingALeafOrAWholeFolder) {
    EngineSession session(kShownFramedConfig + "int $1000[5] = -1\n:SYSTEM_START\n" + R"(
SetMenuItem path="f/" caption="F" order=1
SetMenuItem path="f/a" caption="A" order=1
SetMenuItem path="f/g/" caption="G" order=2
SetMenuItem path="f/g/b" caption="B" order=1
SetMenuItem path="c" caption="C" order=2
DeleteMenuItem path="nothing"
DeleteMenuItem path="f"
GetMenuItemInfo path="f/" exists=0 out=$1000[0]
DeleteMenuItem path="c"
GetMenuItemInfo path="c" exists=0 out=$1000[1]
DeleteMenuItem path="f/"
GetMenuItemInfo path="f/" exists=0 out=$1000[2]
SetMenuItem path="f/" caption="F again" order=1
GetMenuItemInfo path="f/g/" exists=0 out=$1000[3]
GetMenuItemInfo path="f/a" exists=0 out=$1000[4]
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_EQ(GetElementInt(1000, 0), 1) << "a leaf path does not delete the folder";
    EXPECT_EQ(GetElementInt(1000, 1), 0);
    EXPECT_EQ(GetElementInt(1000, 2), 0);
    EXPECT_EQ(GetElementInt(1000, 3), 0);
    EXPECT_EQ(GetElementInt(1000, 4), 0) << "nothing of the old folder is left";
}

// Each session first makes an item at the empty path, then runs one refused command, and expects a
// quit with the given code. A bar naming nothing is refused here, while a tray menu naming nothing
// is not. Existence cannot go into a text variable, although a caption can.
TEST(MenuCommandsRun, RefusedMenuCommandsStopTheScript) {
    struct Case {
        const char* name;
        const char* command;
        int code;
    };
    const Case cases[] = {
        {"a new item needs a caption", "SetMenuItem path=\"a\" order=1", 100260},
        {"a new item needs an order key", "SetMenuItem path=\"a\" caption=\"A\"", 100240},
        {"a missing folder on the way", "SetMenuItem path=\"no/a\" caption=\"A\" order=1", 100230},
        {"a popup below a missing folder", "ShowPopupMenu path=\"no/a\" show=1", 100230},
        {"a menu bar that names nothing", "SetWindow window=0 menu=\"nothing\"", 101250},
        {"existence into a text variable", "GetMenuItemInfo path=\"\" exists=0 out=$1002", 101140},
    };
    for (const Case& c : cases) {
        EngineSession session(kShownFramedConfig + "str $1002 = \"\"\n:SYSTEM_START\nSetMenuItem path=\"\" caption=\"E\" order=1\n" +
                              c.command + "\nWait frames=100\n");
        ASSERT_EQ(session.Start(), 0) << c.name;
        ReportCapture reports;
        session.RunFrames(2);
        EXPECT_TRUE(session.QuitRequested()) << c.name;
        EXPECT_TRUE(reports.Has(c.code)) << c.name << ": " << reports.Text();
    }
}

}  // namespace
