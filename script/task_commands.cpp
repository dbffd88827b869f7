// Task commands: waiting by frames or time.
#include "platform/clock.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/task_scheduler.h"

int8_t CmdWait() {
    if (EvaluateCommandArguments(87) != 0) return kCommandFailed;
    TaskContext& task = *gCurrentTask;
    const ArgumentSlot* frames = FindArgument(0);
    const ArgumentSlot* milliseconds = FindArgument(1);
    if (frames && frames->value != 0) {
        task.frameWait = static_cast<uint32_t>(frames->value);
        return kCommandYield;
    }
    if (milliseconds && milliseconds->value != 0) {
        task.timeWait = timeGetTime() + static_cast<uint32_t>(milliseconds->value);
        return kCommandYield;
    }
    return kCommandContinue;
}
