// A command that is not built yet stops the script with a report that, like
// every other command error, names the script file and line.
#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "core/error_report.h"
#include "script/command_table.h"
#include "tools/lib/in_memory_scripts.h"

namespace {

TEST(PendingCommand, ReportCarriesTheScriptLocation) {
    std::string error;
    ASSERT_TRUE(PrepareSystemScript(R"(
global int $1000 = 0
:SYSTEM_START
  $1000 = 1
  ShowMessageBox text="not yet"
  $1000 = 2
)",
                                    &error))
        << error;
    ResetErrorReports();
    testing::internal::CaptureStderr();
    RunSystemScriptPass();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("900060"), std::string::npos) << printed;
    EXPECT_TRUE(gErrorLocation.present);
    EXPECT_EQ(gErrorLocation.line, 5);
    EXPECT_STRNE(gErrorLocation.sourceName, "");
    EXPECT_EQ(gQuitRequested.load(), 1);
    ResetErrorReports();
    gQuitRequested = 0;
    ReleaseSystemScript();
}

}  // namespace
