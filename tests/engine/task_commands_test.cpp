// Tasks started, configured, asked about, ended and restored from snapshots by
// compiled scripts, and the snapshot text itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/error_codes.h"
#include "core/named_trees.h"
#include "core/tree_roots.h"
#include "script/task_context.h"
#include "script/task_snapshots.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"

namespace {

// Each test builds one of these: the constructor joins the small hidden config, the declarations
// and the script into one session, starts it and runs the given number of frames. Every check
// afterwards reads the variables as that last frame left them.
struct TaskRun {
    EngineSession session;
    TaskRun(const std::string& declarations, const std::string& script, int frames = 10)
        : session(kSmallHiddenConfig + declarations + script) {
        // A failed start is recorded but does not stop the constructor, so the frames still run
        // and the later checks show what went wrong.
        EXPECT_EQ(session.Start(), 0);
        session.RunFrames(frames);
    }
    int64_t Int(uint32_t v, int64_t e = 0) { return GetElementInt(v, e); }
    // Returns "?" when the element has no text, which no test expects, so a missing string fails
    // visibly instead of matching an empty one. Otherwise the text is cut by its stored length,
    // not at the first zero byte.
    std::string Text(uint32_t v, int64_t e = 0) {
        const char* t = GetElementString(v, e);
        return t ? std::string(t, GetElementStringLength(v, e)) : "?";
    }
};

// Looks the path up as a leaf under the task tree root. Returns null both when no node is there
// and when the node carries something other than a task context.
TaskContext* FindTask(const char* path) {
    TreeNode* node = FindNodeByPath(gTaskTreeRoot, path, kNodeLeaf);
    return node && node->payloadKind == kPayloadTaskContext ? static_cast<TaskContext*>(node->payload) : nullptr;
}

TEST(TaskCommands, StartConfigureAndEndATask) {
    ReportCapture reports;
    // The worker adds 1 to $1000 each frame. The script samples it after three frames of running,
    // after three frames held with run1=0, and after ending the task; 20 frames cover every wait.
    TaskRun run("int $1000 = 0\nint $1001[4] = 0\n", R"(
:SYSTEM_START
SetTask path="w" label="WORKER" order=5 4=11 13=20 14=3 run2=1
Wait frames=3
$1001[0] = $1000
SetTask path="w" run1=0
Wait frames=3
$1001[1] = $1000
SetTask path="w" run1=1
Wait frames=2
EndTask path="w"
GetTaskInfo path="w" out=$1001[2] exists=1
Wait frames=2
$1001[3] = $1000
EndProgram
:WORKER
$1000 += 1
Wait frames=1
JumpToLabel label="WORKER"
)", 20);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_GT(run.Int(1001, 0), 0) << "the new task ran";
    EXPECT_EQ(run.Int(1001, 1), run.Int(1001, 0)) << "run-enable 0 holds it";
    EXPECT_GT(run.Int(1000), run.Int(1001, 1)) << "and 1 lets it go on";
    EXPECT_EQ(run.Int(1001, 2), 0) << "an ended task no longer exists";
    EXPECT_EQ(run.Int(1001, 3), run.Int(1000)) << "and never runs again";
}

// The numbered keys land at shifted indexes. Key 4 goes to taskIntParams[1] and key 13 to
// taskIntParams[10] (key minus 3), while key 14 goes to taskFloatParams[1] and key 23 to
// taskFloatParams[10] (key minus 13), so 13 and 14 fall on different arrays. Key 5 was not given,
// so index 2 stays 0, and both run enables start at 1 though neither was set.
TEST(TaskCommands, NewTaskGetsItsParameters) {
    ReportCapture reports;
    TaskRun run("", R"(
:SYSTEM_START
SetTask path="w" label="IDLE" order=5 4=11 13=20 14=3 23=-4
Wait frames=100
:IDLE
Wait frames=100
)", 2);
    EXPECT_TRUE(reports.None()) << reports.Text();
    TaskContext* task = FindTask("w");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->taskIntParams[1], 11);
    EXPECT_EQ(task->taskIntParams[10], 20);
    EXPECT_EQ(task->taskIntParams[2], 0);
    EXPECT_EQ(task->taskFloatParams[1], 3.0);
    EXPECT_EQ(task->taskFloatParams[10], -4.0);
    EXPECT_EQ(task->runEnable1, 1);
    EXPECT_EQ(task->runEnable2, 1);
}

TEST(TaskCommands, OrderKeyOperations) {
    struct Case {
        const char* operation;
        int64_t expected;
    };
    // Each case starts from order 10. A compound result below 1 comes out as 1 (10-13 gives 1,
    // 10*-2 gives 1), yet a plain assignment keeps -3. Dividing by zero leaves 10, and 0x100000005
    // keeps only its low 32 bits, 5.
    const Case cases[] = {
        {"order+=5", 15}, {"order-=13", 1}, {"order=-3", -3}, {"order*=3", 30},
        {"order/=0", 10}, {"order/=3", 3},  {"order*=-2", 1}, {"order=0x100000005", 5},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        TaskRun run("int $1000 = 0\n", std::string(R"(
:SYSTEM_START
SetTask path="w" label="IDLE" order=10
SetTask path="w" )") + c.operation + R"(
GetTaskInfo path="w" out=$1000 order=1
EndProgram
:IDLE
Wait frames=100
)", 2);
        EXPECT_TRUE(reports.None()) << c.operation << reports.Text();
        EXPECT_EQ(run.Int(1000), c.expected) << c.operation;
    }
}

// Moving a from order 1 to 5 puts it after c (3), so the root's children read b, c, a.
TEST(TaskCommands, OrderKeyMovesTheTaskAmongItsSiblings) {
    TaskRun run("", R"(
:SYSTEM_START
SetTask path="a" label="IDLE" order=1
SetTask path="b" label="IDLE" order=2
SetTask path="c" label="IDLE" order=3
SetTask path="a" order=5
Wait frames=100
:IDLE
Wait frames=100
)", 2);
    std::string order;
    // Only one-letter names are collected, so children of the root other than the three made here
    // are left out.
    for (TreeNode* n = gTaskTreeRoot->firstChild; n; n = n->nextSibling)
        if (n->name && n->nameLength == 1) order += n->name;
    EXPECT_EQ(order, "bca");
}

TEST(TaskCommands, TaskInformation) {
    ReportCapture reports;
    // After two frames w sits inside the call to INNER and inside its endless loop; that loop
    // counts as a loop and not as a block, hence blocks=1 writes 0. Queries on the missing task
    // write the zero of each target type, and name=1 on w answers with its script file name.
    // Without a path, file and line describe the task running the query.
    TaskRun run("int $1000[8] = -1\nstr $1001[3] = \"x\"\nfloat $1002 = 5\n", R"(
file 0 "main.txt"
:SYSTEM_START
SetTask path="w" label="SUB" order=5
Wait frames=2
GetTaskInfo path="w" out=$1000[0] exists=1
GetTaskInfo path="w" out=$1000[1] calls=1
GetTaskInfo path="w" out=$1000[2] loops=1
GetTaskInfo path="w" out=$1000[3] blocks=1
GetTaskInfo path="nobody" out=$1000[4] exists=1
GetTaskInfo path="nobody" out=$1001[0] name=1
GetTaskInfo path="nobody" out=$1002 exists=1
GetTaskInfo path="w" out=$1001[1] name=1
GetTaskInfo out=$1000[5] file=1
GetTaskInfo out=$1000[6] line=1
GetTaskInfo path="w" out=$1000[7] order=1
EndProgram
:SUB
CallLabel label="INNER"
:INNER
loop -1
  Wait frames=100
end
)", 5);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(run.Int(1000, 0), 1);
    EXPECT_EQ(run.Int(1000, 1), 1) << "inside one call";
    EXPECT_EQ(run.Int(1000, 2), 1) << "inside one loop";
    EXPECT_EQ(run.Int(1000, 3), 0);
    EXPECT_EQ(run.Int(1000, 4), 0) << "a missing task writes 0";
    EXPECT_EQ(run.Text(1001, 0), "") << "or the empty text";
    EXPECT_EQ(GetElementDouble(1002, 0), 0.0) << "or 0.0";
    EXPECT_EQ(run.Text(1001, 1), "main.txt");
    EXPECT_EQ(run.Int(1000, 5), 0) << "file number";
    EXPECT_EQ(run.Int(1000, 6), 19) << "the line of the command being executed";
    EXPECT_EQ(run.Int(1000, 7), 5);
}

TEST(TaskCommands, Errors) {
    struct Case {
        const char* script;
        int error;
    };
    // Every case comes before "$1000 = 1", so finding $1000 still 0 shows that each reported error
    // also stopped the script before its next statement.
    const Case cases[] = {
        {"SetTask path=\"nobody\" run1=0\n", 101400},
        {"SetTask path=\"w/\" label=\"IDLE\"\n", 101293},
        {"SetTask path=\"w\" label=\"NOWHERE\"\n", 108180},
        {"EndTask path=\"SYSTEM\"\n", 101420},
        {"EndTask\n", 101420},
        {"EndTask path=\"nobody\"\n", 101400},
        {"EndTask path=\"nofolder/x\"\n", 100230},
        {"GetTaskInfo out=$1001 exists=1\n", 101140},
        {"SetTask path=\"w\" label=\"IDLE\" snapshot=\"not a snapshot\"\n", 900000},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        TaskRun run("int $1000 = 0\nstr $1001 = \"\"\n", std::string(":SYSTEM_START\n") + c.script +
                                                        "$1000 = 1\nEndProgram\n:IDLE\nWait frames=100\n",
                    3);
        EXPECT_TRUE(reports.Has(c.error)) << c.script << reports.Text();
        EXPECT_EQ(run.Int(1000), 0) << c.script;
    }
}

TEST(TaskCommands, EndingTheCurrentTaskStopsIt) {
    ReportCapture reports;
    // EndTask with no path, and EndTask naming the task's own path, both end the task in the
    // middle of its script. The assignments after them never run, and both nodes are gone from the
    // tree.
    TaskRun run("int $1000 = 0\nint $1001 = 0\n", R"(
:SYSTEM_START
SetTask path="a" label="A" order=5
SetTask path="b" label="B" order=6
Wait frames=3
EndProgram
:A
EndTask
$1000 = 1
:B
EndTask path="b"
$1001 = 1
)", 5);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(run.Int(1000), 0);
    EXPECT_EQ(run.Int(1001), 0);
    EXPECT_EQ(FindTask("a"), nullptr);
    EXPECT_EQ(FindTask("b"), nullptr);
}

TEST(TaskCommands, WaitsAndAnotherPass) {
    ReportCapture reports;
    // Runs one frame only. $1000 shows the zero wait did not give up the frame, and $1001 shows
    // the task set with again=1 ran before that frame ended.
    TaskRun run("int $1000 = 0\nint $1001 = 0\n", R"(
:SYSTEM_START
Wait frames=0 ms=0
$1000 = 1
SetTask path="w" label="W" order=200 again=1
Wait frames=100
:W
$1001 = 1
Wait frames=100
)", 1);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(run.Int(1000), 1) << "a wait of nothing goes on at once";
    EXPECT_EQ(run.Int(1001), 1) << "the new task ran in the same frame";
}

TEST(TaskCommands, SnapshotMovesATaskIntoAnotherOnesPosition) {
    ReportCapture reports;
    // The snapshot is taken while A is inside its four-turn loop. A is then ended, and b, started
    // at IDLE, takes over A's position from the snapshot, so b finishes the loop and closes the if
    // block, giving the totals 4 and 1.
    TaskRun run("int $1000 = 0\nint $1001 = 0\nstr $1100 = \"\"\n", R"(
:SYSTEM_START
SetTask path="a" label="A" order=5
Wait frames=2
GetTaskInfo path="a" out=$1100 snapshot=1
EndTask path="a"
SetTask path="b" label="IDLE" order=5 snapshot=$1100
Wait frames=10
EndProgram
:A
if 1
  loop 4
    $1000 += 1
    Wait frames=1
  end
  $1001 += 1
end
Wait frames=1000
:IDLE
Wait frames=1000
)", 20);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(run.Int(1000), 4) << "the second task finished the first one's loop";
    EXPECT_EQ(run.Int(1001), 1) << "and closed its block";
    const std::string snapshot = run.Text(1100);
    // The text starts with a fixed eight-byte header and ends with the name of the script file,
    // here main.txt.
    ASSERT_GE(snapshot.size(), 8u);
    EXPECT_EQ(snapshot.substr(0, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_EQ(snapshot.substr(snapshot.size() - 8), "main.txt");
}

// The text itself, on contexts made here (the session provides the script list).
class SnapshotText : public ::testing::Test {
protected:
    // The session lists two script files, main.txt as file 0 and Other.txt as file 1, so a
    // snapshot's name can be found again when decoding.
    void SetUp() override {
        session_ = std::make_unique<EngineSession>(kSmallHiddenConfig + "file 0 \"main.txt\"\n:SYSTEM_START\nWait frames=100\n"
                                                   "file 1 \"Other.txt\"\n:X\nWait frames=1\n");
        ASSERT_EQ(session_->Start(), 0);
    }
    std::unique_ptr<EngineSession> session_;
};

TEST_F(SnapshotText, LayoutOfTheLetters) {
    auto task = std::make_unique<TaskContext>();
    task->blockDepth = 1;
    task->blockLoopDepths[0] = 0x1F;
    task->blockHeads[0] = 0x01020304;
    task->blockEnds[0] = 0xA0B0C0D0;
    task->programCounter = 7;
    task->fileNumber = 1;
    std::string text;
    // With one block level the fields fill 60 letters, and file 1's name, Other.txt, adds 9, for
    // 69 in all. A null target string or a null task gives -1.
    EXPECT_EQ(EncodeTaskSnapshot(&text, task.get()), int64_t(60 + 9));
    EXPECT_EQ(text.size(), 69u);
    EXPECT_EQ(text.substr(8, 20), "abbpabacadaekalamana");
    EXPECT_EQ(text.substr(text.size() - 9), "Other.txt");
    EXPECT_EQ(EncodeTaskSnapshot(nullptr, task.get()), -1);
    EXPECT_EQ(EncodeTaskSnapshot(&text, nullptr), -1);

    auto restored = std::make_unique<TaskContext>();
    // Decoding returns the number of letters it used, here the whole 69, and looks the script file
    // up by its name.
    EXPECT_EQ(DecodeTaskSnapshot(text.data(), text.size(), restored.get()), 69);
    EXPECT_EQ(restored->blockDepth, 1);
    EXPECT_EQ(restored->blockEnds[0], 0xA0B0C0D0u);
    EXPECT_EQ(restored->programCounter, 7u);
    EXPECT_EQ(restored->fileNumber, 1);
    EXPECT_NE(restored->file, nullptr) << "the script file is loaded";
}

TEST_F(SnapshotText, DeepStacksRoundTrip) {
    auto task = std::make_unique<TaskContext>();
    // The stacks are filled to 63 levels. returnFiles alternate 0 and 1, so level 61 holds 1;
    // negative loop counters survive; and 0x100000000 + 5 comes back as 5.
    task->blockDepth = task->callDepth = task->loopDepth = 63;
    for (int i = 0; i < 63; ++i) {
        task->returnFiles[i] = uint16_t(i % 2);
        task->loopCounters[i] = -i;
        task->loopCounts[i] = int64_t(0x100000000) + i;  // only the low 32 bits travel
    }
    std::string text;
    EncodeTaskSnapshot(&text, task.get());
    auto restored = std::make_unique<TaskContext>();
    ASSERT_EQ(DecodeTaskSnapshot(text.data(), text.size(), restored.get()), int64_t(text.size()));
    EXPECT_EQ(restored->loopDepth, 63);
    EXPECT_EQ(restored->returnFiles[61], 1);
    EXPECT_EQ(restored->loopCounters[5], -5);
    EXPECT_EQ(restored->loopCounts[5], 5);
}

TEST_F(SnapshotText, DamagedTextsChangeNothing) {
    // The source uses file 0, so its text ends with the eight letters main.txt, which the unknown
    // and upper-case cases replace.
    auto source = std::make_unique<TaskContext>();
    source->loopDepth = 1;
    source->programCounter = 3;
    std::string good;
    EncodeTaskSnapshot(&good, source.get());
    auto edited = [&](size_t at, char c) {
        std::string t = good;
        t[at] = c;
        return t;
    };
    std::string deep = good;
    deep.replace(8, 2, "eb");  // a block depth of 65
    std::string unknown = good.substr(0, good.size() - 8) + "none.txt";
    struct Case {
        const char* what;
        std::string text;
        int error;
    };
    const Case cases[] = {
        {"header", edited(0, 9), kErrorBadDataFormat},
        {"empty", "", kErrorBadDataFormat},
        {"depth beyond the stacks", deep, kErrorBadDataFormat},
        {"cut in the fields", good.substr(0, 30), kErrorBadDataFormat},
        {"cut in the name", good.substr(0, good.size() - 1), kErrorBadDataFormat},
        {"unknown script", unknown, kErrorSnapshotUnknownScript},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        // The target starts with values that no snapshot here holds, so a partial decode would
        // show. Each damaged text must return 0, report its error, and leave blockDepth 2,
        // loopDepth 0 and programCounter 99 as they were.
        auto task = std::make_unique<TaskContext>();
        task->blockDepth = 2;
        task->programCounter = 99;
        EXPECT_EQ(DecodeTaskSnapshot(c.text.data(), c.text.size(), task.get()), 0) << c.what;
        EXPECT_TRUE(reports.Has(c.error)) << c.what;
        EXPECT_EQ(task->blockDepth, 2) << c.what;
        EXPECT_EQ(task->loopDepth, 0) << c.what;
        EXPECT_EQ(task->programCounter, 99u) << c.what;
    }
    std::string upper = good.substr(0, good.size() - 8) + "MAIN.TXT";
    auto task = std::make_unique<TaskContext>();
    EXPECT_GT(DecodeTaskSnapshot(upper.data(), upper.size(), task.get()), 0) << "names match without regard to case";
    // A null text gives -1, not the 0 of a damaged one.
    EXPECT_EQ(DecodeTaskSnapshot(nullptr, 0, task.get()), -1);
}

}  // namespace
