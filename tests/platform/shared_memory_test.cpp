#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/bounded_waits.h"
#include "tests/support/test_paths.h"

namespace {

TEST(SharedMemory, CreatorAndAnotherProcessSeeTheSameBytes) {
    const std::string name = UniqueName("QORVELTestMap");
    SharedMemory engine;
    ASSERT_TRUE(CreateSharedMemory(name, 512, &engine));
    ASSERT_EQ(engine.Size(), 512u);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(engine.Data()[i], 0) << "fresh memory is cleared";
    std::memcpy(engine.Data() + 132, "from engine", 12);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other side: open by name, check what the engine wrote, answer.
        SharedMemory compiler;
        if (!OpenSharedMemory(name, 512, &compiler)) _exit(2);
        if (std::memcmp(compiler.Data() + 132, "from engine", 12) != 0) _exit(3);
        compiler.Data()[12] = 1;
        compiler.Data()[0] = 1;
        _exit(0);
    }
    int status = 0;
    ASSERT_TRUE(WaitForChild(child, &status)) << "the other side did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(engine.Data()[0], 1);
    EXPECT_EQ(engine.Data()[12], 1);
}

TEST(SharedMemory, OpeningChecksExistenceAndSize) {
    const std::string name = UniqueName("QORVELTestSize");
    SharedMemory reader;
    EXPECT_FALSE(OpenSharedMemory(name, 16, &reader)) << "nothing created yet";
    {
        SharedMemory creator;
        ASSERT_TRUE(CreateSharedMemory(name, 64, &creator));
        EXPECT_FALSE(OpenSharedMemory(name, 65, &reader)) << "a larger view would fault past the end";
        ASSERT_TRUE(OpenSharedMemory(name, 0, &reader));
        EXPECT_EQ(reader.Size(), 64u);
        creator.Data()[63] = 0x7F;
        EXPECT_EQ(reader.Data()[63], 0x7F);
    }
    EXPECT_EQ(reader.Data()[63], 0x7F) << "a mapping outlives the creator's close";
    SharedMemory again;
    EXPECT_FALSE(OpenSharedMemory(name, 16, &again)) << "closing the creator removed the name";
    SharedMemory empty;
    EXPECT_FALSE(CreateSharedMemory(name, 0, &empty));
}

TEST(SharedMemory, IsPrivateAndReplacesAStaleObject) {
    const std::string name = UniqueName("QORVEL Test/Name\x83\x5c");  // any engine text works as a name
    SharedMemory first;
    ASSERT_TRUE(CreateSharedMemory(name, 32, &first));
    first.Data()[0] = 9;
    // Only this user may open it. (Test programs run in a scope of their own.)
    const char* scope = std::getenv(kSharedMemoryScopeVariable);
    std::string onDisk = "/dev/shm/qorvel-" + std::to_string(geteuid()) + "-" +
                         (scope && *scope ? std::string(scope) + "-" : std::string()) +
                         "QORVEL_20Test_2FName_83_5C" + std::to_string(getpid());
    struct stat st;
    ASSERT_EQ(stat(onDisk.c_str(), &st), 0) << onDisk;
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second create (a run after a crash) starts from a fresh, cleared object.
    SharedMemory second;
    ASSERT_TRUE(CreateSharedMemory(name, 32, &second));
    EXPECT_EQ(second.Data()[0], 0);
    SharedMemory reader;
    ASSERT_TRUE(OpenSharedMemory(name, 32, &reader));
    second.Data()[1] = 5;
    EXPECT_EQ(reader.Data()[1], 5);
    UnlinkSharedMemory(name);
    SharedMemory none;
    EXPECT_FALSE(OpenSharedMemory(name, 32, &none));
}

// Two runs of one user in different scopes (two test runs at once) never meet:
// a name created in one scope is not found in the other, and the same name
// can be created in both. Children started with the scope inherit it.
TEST(SharedMemory, RunsInDifferentScopesDoNotMeet) {
    const char* outer = std::getenv(kSharedMemoryScopeVariable);
    const std::string saved = outer ? outer : "";
    const std::string name = UniqueName("QORVELScopedMap");
    const std::string scopeA = "runA" + std::to_string(getpid()), scopeB = "runB" + std::to_string(getpid());

    setenv(kSharedMemoryScopeVariable, scopeA.c_str(), 1);
    SharedMemory inA;
    ASSERT_TRUE(CreateSharedMemory(name, 16, &inA));
    inA.Data()[0] = 1;

    setenv(kSharedMemoryScopeVariable, scopeB.c_str(), 1);
    SharedMemory seenFromB;
    EXPECT_FALSE(OpenSharedMemory(name, 16, &seenFromB)) << "another run's object was opened";
    SharedMemory inB;
    ASSERT_TRUE(CreateSharedMemory(name, 16, &inB));
    EXPECT_EQ(inB.Data()[0], 0);
    EXPECT_EQ(inA.Data()[0], 1) << "creating in one scope replaced the other's object";

    // A child of run A (the compiler the engine starts) sees run A's object.
    setenv(kSharedMemoryScopeVariable, scopeA.c_str(), 1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SharedMemory view;
        _exit(OpenSharedMemory(name, 16, &view) && view.Data()[0] == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(WaitForChild(child, &status)) << "the child did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    if (outer) {
        setenv(kSharedMemoryScopeVariable, saved.c_str(), 1);
    } else {
        unsetenv(kSharedMemoryScopeVariable);
    }
}

}  // namespace
