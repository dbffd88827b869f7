/*
 * Checks that the host's well-known locations come back in engine form (a leading backslash,
 * backslash separators, no trailing separator) and how the thread helpers treat processor indexes.
 * EnvScope swaps environment variables for one case at a time and restores the earlier value, or
 * its absence, when it leaves scope.
 */
#include "platform/host_paths.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/host_files.h"
#include "platform/threads.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Sets one environment variable, or removes it when value is null, saving the prior value for the
// destructor. Only the name pointer is kept, so the name must outlive the scope.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(HostPaths, ExecutablePathIsThisTestProgramInEngineForm) {
    std::string path = HostExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '\\');
    EXPECT_EQ(path.find('/'), std::string::npos);
    EXPECT_TRUE(HostFileExists(path));
    // Mapped back to the host, the path must equal the resolved path of the running program as
    // /proc/self/exe names it.
    EXPECT_EQ(HostPath(path), fs::canonical("/proc/self/exe").string());
}

// An absolute XDG_DATA_HOME is used with its trailing slash dropped; a relative or absent one
// falls back to HOME/.local/share.
TEST(HostPaths, ApplicationDataFollowsXdgDataHome) {
    EnvScope home("HOME", "/home/player");
    {
        EnvScope data("XDG_DATA_HOME", "/srv/data/");
        EXPECT_EQ(HostApplicationDataFolder(), "\\srv\\data");
    }
    {
        EnvScope data("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(HostApplicationDataFolder(), "\\home\\player\\.local\\share");
    }
    EnvScope data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(HostApplicationDataFolder(), "\\home\\player\\.local\\share");
}

// Each case rewrites user-dirs.dirs under the temporary XDG_CONFIG_HOME. Only a quoted value that
// is absolute or starts with $HOME is taken; an empty file, a relative value or an unquoted line
// gives HOME/Documents.
TEST(HostPaths, DocumentsComeFromTheUserDirsFile) {
    fs::path config = MakeTempDir("userdirs");
    EnvScope home("HOME", "/home/player");
    EnvScope configHome("XDG_CONFIG_HOME", config.c_str());
    struct Case {
        const char* file;
        std::string expected;
    } cases[] = {
        {"", "\\home\\player\\Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "\\home\\player\\Docs"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"/data/my docs/\"\n", "\\data\\my docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\xe6\x96\x87\xe6\x9b\xb8\"\n",  // 文書, converted to Shift-JIS
         "\\home\\player\\\x95\xb6\x8f\x91"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", "\\home\\player\\Documents"},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", "\\home\\player\\Documents"},
    };
    for (const auto& c : cases) {
        std::ofstream(config / "user-dirs.dirs", std::ios::trunc) << c.file;
        EXPECT_EQ(HostDocumentsFolder(), c.expected) << c.file;
    }
}

TEST(Threads, ProcessorCountAndPreferredProcessor) {
    int count = ProcessorCount();
    EXPECT_GE(count, 1);
    // Run on a thread of its own so the test process keeps all processors.
    bool applied = false;
    // count + 1 lies past the last index and is wrapped around rather than refused, while a
    // negative index is refused.
    std::thread([&] { applied = SetCurrentThreadPreferredProcessor(count + 1); }).join();
    EXPECT_TRUE(applied) << "an index past the count wraps around";
    std::thread([&] { applied = SetCurrentThreadPreferredProcessor(-1); }).join();
    EXPECT_FALSE(applied);
}

// A preference, not a binding: a thread bound to one processor waits for it
// while another program runs there, however idle the others are.
TEST(Threads, PreferredProcessorLeavesTheThreadFreeToRunAnywhere) {
    cpu_set_t before, after;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::thread([&] {
        EXPECT_TRUE(SetCurrentThreadPreferredProcessor(ProcessorCount() - 1));
        ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
    }).join();
    // The mask read inside the thread must equal the process's, proving the preference narrowed no
    // affinity.
    EXPECT_TRUE(CPU_EQUAL(&before, &after)) << CPU_COUNT(&after) << " of " << CPU_COUNT(&before) << " processors";
}

}  // namespace
