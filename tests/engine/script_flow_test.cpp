// Tasks and flow commands run by the engine itself, from compiled script files.
#include <gtest/gtest.h>

#include <string>

#include "engine/frame_loop.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"

namespace {

// Runs `body` as the system task with the given declarations, for at most
// `frames` frames.
struct ScriptRun {
    EngineSession session;
    // The body follows a ":SYSTEM_START" line appended after the declarations, so the system task
    // starts at its first command. The start result is only checked with EXPECT, so the frames
    // still run when the start fails.
    ScriptRun(const std::string& declarations, const std::string& body, int frames = 5)
        : session(kSmallHiddenConfig + declarations + ":SYSTEM_START\n" + body) {
        EXPECT_EQ(session.Start(), 0);
        session.RunFrames(frames);
    }
    // Reads through the engine's variable store rather than through the session, so it returns
    // whatever the last run left there.
    int64_t Int(uint32_t variable, int64_t element = 0) { return GetElementInt(variable, element); }
};

// $1000 is 3, so the first test fails, the elif matches and the else is skipped. The second if has
// no other branch and is false, so 99 is never written.
TEST(ScriptFlow, BlocksTakeTheFirstTrueBranch) {
    ScriptRun run("int $1000 = 0\nint $1001 = 0\n", R"(
$1000 = 3
if $1000 > 10
  $1001 = 1
elif $1000 == 3
  $1001 = 2
else
  $1001 = 3
end
if $1000 < 0
  $1001 = 99
end
EndProgram
)");
    EXPECT_EQ(run.Int(1001), 2);
    EXPECT_TRUE(run.session.QuitRequested());
}

TEST(ScriptFlow, CountedLoops) {
    // Each loop adds up the counters it sees: count 3 sees 1, 2, 3; count 0 runs
    // no iteration; count 1 runs once.
    ScriptRun run("int $1000[3] = 0\nint $1001 = 0\n", R"(
loop 3
  $1001 += 1
  $1000[0] += $1001
end
$1001 = 0
loop 0
  $1001 += 1
  $1000[1] += $1001
end
$1001 = 0
loop 1
  $1001 += 1
  $1000[2] += $1001
end
EndProgram
)");
    EXPECT_EQ(run.Int(1000, 0), 6);
    EXPECT_EQ(run.Int(1000, 1), 0);
    EXPECT_EQ(run.Int(1000, 2), 1);
}

// The inner loop adds 1 to 5 on the first outer pass, then 6 and 7 on the next, where the break
// leaves both loops at once. Only then is the 100 added, giving 107.
TEST(ScriptFlow, BreakLeavesNestedLoopsAndEndlessLoopsNeedIt) {
    ScriptRun run("int $1000 = 0\n", R"(
loop -1
  loop 5
    $1000 += 1
    if $1000 == 7
      BreakCountedLoop 0=2
    end
  end
end
$1000 += 100
EndProgram
)");
    EXPECT_EQ(run.Int(1000), 107);
}

// The jump to DONE keeps the run from falling into ADD a third time, where ReturnFromCall would
// have no call to return to.
TEST(ScriptFlow, CallsReturnToTheCommandAfterThem) {
    ScriptRun run("int $1000 = 0\nint $1001 = 0\n", R"(
CallLabel label="ADD" 1=21
$1000 += 1
CallLabel label="ADD" 1=21
JumpToLabel label="DONE"
:ADD
$1001 += 10
ReturnFromCall 0=42
:DONE
EndProgram
)");
    // Both calls came back to the command after them.
    EXPECT_EQ(run.Int(1000), 1);
    EXPECT_EQ(run.Int(1001), 20);
    EXPECT_TRUE(run.session.QuitRequested());
}

// Two frames leave the task inside its three-frame wait, and three more take it past. The final
// long wait keeps the task alive, so no quit comes.
TEST(ScriptFlow, WaitingTaskResumesAfterItsFrames) {
    ScriptRun run("int $1000 = 0\n", R"(
$1000 = 1
Wait frames=3
$1000 = 2
Wait frames=100
)", 2);
    EXPECT_EQ(run.Int(1000), 1);
    run.session.RunFrames(3);
    EXPECT_EQ(run.Int(1000), 2);
    EXPECT_FALSE(run.session.QuitRequested());
}

TEST(ScriptFlow, ReturnWithoutCallInTheSystemTaskIsAnError) {
    ScriptRun run("", "ReturnFromCall\n");
    EXPECT_TRUE(run.session.QuitRequested());
}

TEST(ScriptFlow, RunningPastTheLastCommandStopsWithAnError) {
    ScriptRun run("int $1000 = 0\n", "$1000 = 5\n");
    EXPECT_EQ(run.Int(1000), 5);
    EXPECT_TRUE(run.session.QuitRequested());
}

// $1000 stays 0 because the failed jump does not fall through to the next command.
TEST(ScriptFlow, MissingLabelIsAnError) {
    ScriptRun run("int $1000 = 0\n", "JumpToLabel label=\"NOWHERE\"\n$1000 = 1\nEndProgram\n");
    EXPECT_EQ(run.Int(1000), 0);
    EXPECT_TRUE(run.session.QuitRequested());
}

}  // namespace
