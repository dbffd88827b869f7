// The fuzz programs' work folder: made once in the temp folder (TMPDIR) and
// gone with its files once the program exits, so runs leave nothing there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/work_folder.h"

namespace {

TEST(FuzzWorkFolder, IsMadeInTheTempFolderAndRemovedAtExit) {
    // A temp folder of this test's own, not one the test program removes at
    // its exit (the child's exit would run that too).
    std::string temp = (std::filesystem::temp_directory_path() / "qorvel-test-fuzz-temp-XXXXXX").string();
    ASSERT_NE(mkdtemp(temp.data()), nullptr);
    int seen[2];
    ASSERT_EQ(pipe(seen), 0);
    // A fuzz program's run, in a child: it takes the folder twice, works in
    // it, and exits as libFuzzer does at the end of its runs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(seen[0]);
        setenv("TMPDIR", temp.c_str(), 1);
        const std::string& folder = FuzzWorkFolder("test");
        const bool same = &FuzzWorkFolder("test") == &folder && std::filesystem::is_directory(folder);
        std::filesystem::create_directories(folder + "/save");
        std::ofstream(folder + "/save/input") << "bytes";
        const bool told = write(seen[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size());
        close(seen[1]);
        std::exit(same && told ? 0 : 3);
    }
    close(seen[1]);
    std::string folder;
    char buffer[512];
    for (ssize_t n; (n = read(seen[0], buffer, sizeof buffer)) > 0;) folder.append(buffer, static_cast<size_t>(n));
    close(seen[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder was not one for the run";
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(temp));
    EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("qorvel-fuzz-test-", 0), 0u) << folder;
    EXPECT_FALSE(std::filesystem::exists(folder)) << "left behind: " << folder;
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    std::filesystem::remove_all(temp);
}

}  // namespace
