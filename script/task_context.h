// The execution state of one script task (and of a task group: a folder of the
// task tree, where only the run-enable bytes matter).
#pragma once
#include <cstdint>
#include <string>

struct ScriptFile;

inline constexpr int kMaxNestingDepth = 64;   // blocks, calls and counted loops: levels 0..63
inline constexpr int kParameterSlots = 11;    // parameters and values 1..10 (0 unused)

struct TaskContext {
    uint64_t passStamp = 0;      // the last script pass in which the task ran
    uint8_t protectedTask = 0;   // "SYSTEM": cannot be ended; a return at depth 0 is an error
    uint8_t messageWait = 0;     // waiting for the reader at the end of a message

    int8_t blockDepth = 0;
    uint8_t blockLoopDepths[kMaxNestingDepth] = {};
    uint32_t blockHeads[kMaxNestingDepth] = {};
    uint32_t blockEnds[kMaxNestingDepth] = {};
    uint8_t reserved1 = 0;

    int8_t callDepth = 0;
    uint8_t callBlockDepths[kMaxNestingDepth] = {};
    uint8_t callLoopDepths[kMaxNestingDepth] = {};
    uint32_t returnCommands[kMaxNestingDepth] = {};
    uint16_t returnFiles[kMaxNestingDepth] = {};
    uint32_t callLines[kMaxNestingDepth] = {};

    int8_t loopDepth = 0;
    uint8_t loopBlockDepths[kMaxNestingDepth] = {};
    uint32_t loopStarts[kMaxNestingDepth] = {};
    uint32_t loopEnds[kMaxNestingDepth] = {};
    int64_t loopCounters[kMaxNestingDepth] = {};
    int64_t loopCounts[kMaxNestingDepth] = {};  // -1: endless
    uint8_t reserved2 = 0;

    int64_t callIntParams[kMaxNestingDepth][kParameterSlots] = {};
    double callFloatParams[kMaxNestingDepth][kParameterSlots] = {};
    std::string callStringParams[kMaxNestingDepth][kParameterSlots];
    int64_t returnIntValues[kMaxNestingDepth][kParameterSlots] = {};
    double returnFloatValues[kMaxNestingDepth][kParameterSlots] = {};
    std::string returnStringValues[kMaxNestingDepth][kParameterSlots];
    int64_t taskIntParams[kParameterSlots] = {};
    double taskFloatParams[kParameterSlots] = {};
    std::string taskStringParams[kParameterSlots];
    uint8_t callParamFlags[kMaxNestingDepth][kParameterSlots] = {};
    uint8_t returnValueFlags[kMaxNestingDepth][kParameterSlots] = {};

    uint32_t messageRecordValues[2] = {};

    uint8_t runEnable1 = 1;
    uint8_t runEnable2 = 1;
    uint32_t frameWait = 0;      // passes still to wait
    uint32_t timeWait = 0;       // timeGetTime value to wait for; 0 none
    uint32_t programCounter = 0; // next command of the current script file
    ScriptFile* file = nullptr;  // the current script file
    uint16_t fileNumber = 0;
};
