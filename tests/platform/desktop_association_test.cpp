/*
 * Checks how FindAssociatedProgram turns a file into the argument list of the desktop application
 * declared for its type, reading the XDG data and config folders. The fixture points all four XDG
 * variables into a temporary folder and writes a MIME glob list, two desktop entries and a
 * mimeinfo.cache there, so each test sees only this desktop, and restores the variables
 * afterwards.
 */
#include "platform/desktop_association.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace {

void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A desktop of its own: user and system data and configuration folders.
class DesktopAssociation : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDir("desktop");
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const char* old = std::getenv(name);
            // Whether a variable was set is kept apart from its value, so TearDown can unset one
            // that was absent instead of setting it to an empty string.
            saved_.push_back({name, old ? old : "", old != nullptr});
        }
        setenv("XDG_DATA_HOME", (root_ / "home-data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ / "sys-data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "home-config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "sys-config").c_str(), 1);
        // Each glob line is weight, type, pattern; Main.TXT is expected to match *.txt, so the
        // extension is matched without regard to case.
        Write(root_ / "sys-data/mime/globs2",
              "# comment\n50:text/plain:*.txt\n50:text/x-qvscript:*.qvs\n60:text/x-csrc:*.c\n");
        Write(root_ / "sys-data/applications/plain.desktop",
              "[Desktop Entry]\nName=Plain\nExec=\"/opt/plain editor/bin/plain\" --new-window %U\n");
        Write(root_ / "sys-data/applications/quoted.desktop",
              "[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nExec=quoted -a %% %i\n");
        Write(root_ / "sys-data/applications/mimeinfo.cache",
              "[MIME Cache]\ntext/plain=missing.desktop;plain.desktop;\ntext/x-csrc=quoted.desktop;\n");
        Write(root_ / "game/scr/Main.TXT", "x");
        Write(root_ / "game/scr/a.c", "x");
        Write(root_ / "game/scr/a.qvs", "x");
    }
    void TearDown() override {
        for (auto& [name, value, present] : saved_) {
            if (present) setenv(name.c_str(), value.c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    std::string Game(const std::string& name) { return (root_ / "game/scr" / name).string(); }
    std::filesystem::path root_;
    struct Saved {
        std::string name, value;
        bool present;
    };
    std::vector<Saved> saved_;
};

}  // namespace

TEST_F(DesktopAssociation, DeclaredApplicationsAndTheirLaunchCommands) {
    // No default chosen: the first declared application that exists.
    EXPECT_EQ(FindAssociatedProgram(Game("Main.TXT")),
              (std::vector<std::string>{"/opt/plain editor/bin/plain", "--new-window", Game("Main.TXT")}));
    // An entry without a file field gets the file last; other field codes go.
    EXPECT_EQ(FindAssociatedProgram(Game("a.c")), (std::vector<std::string>{"quoted", "-a", "%", Game("a.c")}));
    // A type nobody declares.
    EXPECT_TRUE(FindAssociatedProgram(Game("a.qvs")).empty());
}

TEST_F(DesktopAssociation, UserDefaultWins) {
    Write(root_ / "home-data/applications/mine.desktop", "[Desktop Entry]\nExec=mine %f\n");
    // The default list wins over the added association; gone.desktop does not exist, so
    // mine.desktop is taken and %f becomes the file.
    Write(root_ / "home-config/mimeapps.list",
          "[Added Associations]\ntext/x-qvscript=plain.desktop;\n"
          "[Default Applications]\ntext/x-qvscript=gone.desktop;mine.desktop\n");
    EXPECT_EQ(FindAssociatedProgram(Game("a.qvs")), (std::vector<std::string>{"mine", Game("a.qvs")}));
}
