/*
 * Answers the script's system variables: a variable number plus an element index is turned into a
 * read or write of engine state. InstallSystemVariableHooks puts the int, double and string
 * readers and the int and string writers into gSystemVariableHooks. Key variables are first
 * decoded by FindKeyReference into a kind of value and a key number. Task variables read the
 * current task at its call level, clamped to range. Numbers nobody handles read 0, 0.0 or an empty
 * text, and writes to them return -1.
 */
#include "engine/system_variables.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/config_files.h"
#include "core/error_codes.h"
#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/frame_loop.h"
#include "core/game_timers.h"
#include "engine/key_state_table.h"
#include "core/program_paths.h"
#include "core/system_info.h"
#include "core/tree_roots.h"
#include "graphics/message_text.h"
#include "platform/clock.h"
#include "platform/memory_status.h"
#include "script/script_data.h"
#include "script/task_context.h"
#include "script/task_scheduler.h"
#include "script/variables.h"

namespace {

constexpr double kPi = 3.141592653589793;

// ---- Keys -------------------------------------------------------------------

enum class KeyValue : uint8_t { kNone, kFrameCounter, kPressCount, kKeyNumber };

// What a key variable number and its element resolve to: which of the three values is meant, and
// the key number passed to the key counters.
struct KeyReference {
    KeyValue value = KeyValue::kNone;
    uint32_t key = 0;
    bool valid = false;  // false: the element names no key (reads 0, writes nothing)
};

// Joystick e's direction key: e must name one of the 16 joysticks.
KeyReference JoystickDirection(KeyValue value, int64_t e, uint32_t direction) {
    // Only elements 0 to kMaxJoysticks - 1 name a joystick. Each joystick owns kKeysPerJoystick
    // keys, with its four directions first: element 2, direction 1 gives kFirstJoystickKey + 2 *
    // kKeysPerJoystick + 1.
    if (e < 0 || e >= kMaxJoysticks) return {value, 0, false};
    return {value, kFirstJoystickKey + kKeysPerJoystick * static_cast<uint32_t>(e) + direction, true};
}

// Button e mod 32 of joystick e / 32.
KeyReference JoystickButton(KeyValue value, int64_t e) {
    // Buttons follow the four direction keys of each joystick's block. For element 37 (joystick 1,
    // button 5) the key is kFirstJoystickKey + kKeysPerJoystick + 4 + 5.
    if (e < 0 || e >= int64_t{kMaxJoysticks} * 32) return {value, 0, false};
    return {value, kFirstJoystickKey + 4 + kKeysPerJoystick * static_cast<uint32_t>(e / 32) + static_cast<uint32_t>(e % 32),
            true};
}

// The element plays no part here. The callers' ranges keep the slot between 0 and 128, and the
// entry of gScriptKeyMap is the key, so the reference is always valid.
KeyReference ScriptKeySlot(KeyValue value, uint32_t slot) { return {value, gScriptKeyMap[slot], true}; }

// Numbers fall into three blocks, one per KeyValue. Each block holds script key slots, four
// joystick directions and one joystick button number. For example, n = 300 is press-count slot 41,
// so its key is gScriptKeyMap[41]. Any number outside every block gives kNone and is not valid.
KeyReference FindKeyReference(uint32_t n, int64_t e) {
    // Only here is the element itself the key number, valid from 1 up to kKeyCount - 1.
    if (n == 122) return {KeyValue::kFrameCounter, static_cast<uint32_t>(e), e >= 1 && e < kKeyCount};
    if (n >= 125 && n <= 253) return ScriptKeySlot(KeyValue::kFrameCounter, n - 125);
    if (n >= 254 && n <= 257) return JoystickDirection(KeyValue::kFrameCounter, e, n - 254);
    if (n == 258) return JoystickButton(KeyValue::kFrameCounter, e);
    if (n >= 259 && n <= 387) return ScriptKeySlot(KeyValue::kPressCount, n - 259);
    if (n >= 388 && n <= 391) return JoystickDirection(KeyValue::kPressCount, e, n - 388);
    if (n == 392) return JoystickButton(KeyValue::kPressCount, e);
    // This block holds 128 slots (393 to 520), one fewer than the two blocks before it.
    if (n >= 393 && n <= 520) return ScriptKeySlot(KeyValue::kKeyNumber, n - 393);
    if (n >= 521 && n <= 524) return JoystickDirection(KeyValue::kKeyNumber, e, n - 521);
    if (n == 525) return JoystickButton(KeyValue::kKeyNumber, e);
    return {};
}

int64_t ReadKeyVariable(uint32_t n, int64_t e) {
    const KeyReference ref = FindKeyReference(n, e);
    if (!ref.valid) return 0;
    switch (ref.value) {
        case KeyValue::kFrameCounter: return KeyFrameCounter(ref.key);
        // The press count of the last key slot can be written but reads 0.
        case KeyValue::kPressCount: return n == 387 ? 0 : KeyPressCount(ref.key);
        // This yields the mapped key number itself, not any key state.
        case KeyValue::kKeyNumber: return ref.key;
        default: return 0;
    }
}

// ---- Tasks ------------------------------------------------------------------

bool ParameterIndex(int64_t e) { return e >= 1 && e < kParameterSlots; }
// A depth outside the nesting range reads the nearest level, so a negative depth reads level 0.
// This keeps every per-level array index in range.
int CallLevel(const TaskContext& task) { return std::clamp<int>(task.callDepth, 0, kMaxNestingDepth - 1); }

int64_t ReadTaskInt(uint32_t n, int64_t e) {
    const TaskContext* task = gCurrentTask;
    if (!task) return 0;
    // Variable 48 ignores the element. It reads the counter of the innermost loop, or 0 outside
    // any loop.
    if (n == 48) return task->loopDepth > 0 ? task->loopCounters[task->loopDepth - 1] : 0;
    // Element 0, negatives and anything from kParameterSlots up read 0 for the parameter
    // variables.
    if (!ParameterIndex(e)) return 0;
    const int k = CallLevel(*task);
    switch (n) {
        case 50: return task->callIntParams[k][e];
        case 53: return task->callParamFlags[k][e];
        case 54: return task->returnIntValues[k][e];
        case 57: return task->returnValueFlags[k][e];
        case 58: return task->taskIntParams[e];
        default: return 0;
    }
}

// ---- Other sources ----------------------------------------------------------

int64_t DateField(const LocalDateTime& t, int64_t field) {
    switch (field) {
        case 0: return t.year;
        case 1: return t.month;
        case 2: return t.day;
        case 3: return t.dayOfWeek;
        case 4: return t.hour;
        case 5: return t.minute;
        case 6: return t.second;
        case 7: return t.milliseconds;
        default: return 0;
    }
}

// Elements 0 to 7 read the clock now and 8 to 15 the same fields of the time StartEngine recorded.
// For example, element 12 is the start's hour (12 - 8 = 4).
int64_t ReadLocalTime(int64_t e) {
    if (e >= 0 && e <= 7) return DateField(GetLocalDateTime(), e);
    if (e >= 8 && e <= 15) return DateField(gSystemInfo.startTime, e - 8);
    return 0;
}

int64_t ReadTimer(int64_t e) {
    if (e == 0) return timeGetTime();
    // Element t reads game timer t - 1. The cast to uint32_t keeps the result non-negative: a
    // timer value of -1 reads as 4294967295.
    if (e >= 1 && e <= kGameTimerCount) return static_cast<uint32_t>(GameTimerValue(static_cast<int>(e - 1)));
    return 0;
}

int64_t ReadMemory(uint32_t n) {
    HostMemoryStatus status;
    GetHostMemoryStatus(&status);
    if (n == 5) return static_cast<int64_t>(status.totalBytes);
    if (n == 6) return status.loadPercent;
    // The caller sends only 7 here, which reads the available bytes.
    return static_cast<int64_t>(status.availableBytes);
}

// The caller passes 111 to 120. Numbers 113 to 115 are windows 1 to 3's x and 118 to 120 their y,
// so 119 reads window 2's y. A window with no record reads 0.
int64_t ReadMouse(uint32_t n) {
    // 111 and 112 are both window 0's x, 116 and 117 both its y.
    int window = 0;
    bool y = false;
    if (n >= 113 && n <= 115) window = static_cast<int>(n - 112);
    if (n >= 116) {
        y = true;
        if (n >= 118) window = static_cast<int>(n - 117);
    }
    const WindowRecord* record = gWindows[window];
    if (!record) return 0;
    return y ? record->mouseY.load() : record->mouseX.load();
}

// ---- Texts ------------------------------------------------------------------

void CopyText(char* out, const char* text, size_t length) {
    // The copy is cut to kScriptTextCapacity - 1 bytes and always ends with a zero, so out must
    // hold kScriptTextCapacity bytes.
    length = std::min(length, kScriptTextCapacity - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}
void CopyText(char* out, const char* text) { CopyText(out, text, std::strlen(text)); }
void CopyText(char* out, const std::string& text) { CopyText(out, text.data(), text.size()); }

void ReadDroppedFileName(int64_t e, char* out) {
    char name[kDroppedFileNameSize];
    // An element outside the dropped count, or a name that cannot be copied, is a fatal script
    // error. The output then stays the empty text the caller set.
    if (e < 0 || e >= gWindowEvents.droppedFileCount.load() || !CopyDroppedFileName(static_cast<uint32_t>(e), name)) {
        ReportScriptErrorNoArgs(kErrorIndexOutOfRange, kFatal);
        return;
    }
    CopyText(out, name);
}

void ReadTaskString(uint32_t n, int64_t e, char* out) {
    const TaskContext* task = gCurrentTask;
    // With no current task or a bad element, the output keeps the empty text set by
    // ReadSystemVariableString.
    if (!task || !ParameterIndex(e)) return;
    const int k = CallLevel(*task);
    if (n == 52) CopyText(out, task->callStringParams[k][e]);
    if (n == 56) CopyText(out, task->returnStringValues[k][e]);
    if (n == 60) CopyText(out, task->taskStringParams[e]);
}

double ReadTaskDouble(uint32_t n, int64_t e) {
    const TaskContext* task = gCurrentTask;
    if (!task || !ParameterIndex(e)) return 0.0;
    const int k = CallLevel(*task);
    if (n == 51) return task->callFloatParams[k][e];
    if (n == 55) return task->returnFloatValues[k][e];
    // The caller sends only 59 here.
    return task->taskFloatParams[e];
}

// A current folder takes the text when it fits its 255 bytes.
int WriteFolder(char* folder, const char* text, size_t length) {
    // The length stops at the first zero byte within the given length. A text too long is a fatal
    // error returning -2, and the folder keeps its old value.
    length = strnlen(text, length);
    if (length >= kNodePathSize) {
        ReportScriptError(kErrorPathTooLong, kFatal, std::string(text, length));
        return -2;
    }
    std::memcpy(folder, text, length);
    folder[length] = 0;
    return 0;
}

// The message buffer's text and its element codes are replaced as they stand;
// the typing reads no further than the new lengths.
int WriteMessageText(const char* text, size_t length) {
    // With no buffer the write fails as an unknown variable would. The read offset is pulled back
    // to the new end: offset 40 with a new 10-byte text becomes 10.
    if (!gMessageText) return -1;
    MessageTextBuffer& m = *gMessageText;
    length = std::min<size_t>(strnlen(text, length), kMessageTextLimit);
    std::memcpy(m.text, text, length);
    m.text[length] = 0;
    m.textLength = static_cast<uint32_t>(length);
    m.readOffset = std::min(m.readOffset, m.textLength);
    return 0;
}

int WriteMessageCodes(const char* text, size_t length) {
    if (!gMessageText) return -1;
    MessageTextBuffer& m = *gMessageText;
    length = std::min<size_t>(strnlen(text, length), kMessageElementLimit);
    std::memcpy(m.codes, text, length);
    m.codes[length] = 0;
    m.elementCount = static_cast<uint32_t>(length);
    // As with the text, an element index past the new count is pulled back to it.
    m.elementIndex = std::min(m.elementIndex, m.elementCount);
    return 0;
}

// These forwarders are what InstallSystemVariableHooks stores, in place of the public readers.
int64_t SystemReadInt(uint32_t number, int64_t element) { return ReadSystemVariableInt(number, element); }
double SystemReadDouble(uint32_t number, int64_t element) { return ReadSystemVariableDouble(number, element); }
void SystemReadString(uint32_t number, int64_t element, char* out) { ReadSystemVariableString(number, element, out); }

}  // namespace

int64_t ReadSystemVariableInt(uint32_t n, int64_t e) {
    // Numbers 123 and 124 sit inside the key range but hold the last key and mouse button events,
    // so the switch answers them. Every other number from 122 to kLastIntSystemVariable is decoded
    // as a key.
    if (n >= 122 && n <= kLastIntSystemVariable && n != 123 && n != 124) return ReadKeyVariable(n, e);
    switch (n) {
        case 0: return ReadLocalTime(e);
        case 1: return ReadTimer(e);
        case 2: return gSystemInfo.osVersionCode;
        case 3: return gSystemInfo.directXMajorVersion;
        case 4: return gConfig.soundOn;
        case 5:
        case 6:
        case 7: return ReadMemory(n);
        case 9: return gSystemInfo.programFolderNotWritable;
        case 11: return gConfig.debugMode;
        case 13: return gSystemInfo.argumentCount;
        case 15: return gWindowEvents.droppedFileCount.load();
        case 48:
        case 50:
        case 53:
        case 54:
        case 57:
        case 58: return ReadTaskInt(n, e);
        case 49: return 999;
        case 86: return kEngineVersionNumber;
        case 87: return static_cast<int64_t>(gFrameCounters.frameNumber.load());
        case 88: return static_cast<int64_t>(gFrameCounters.scriptPass.load());
        // Variable 89 is the same as variable 1 with element 1, which is game timer 0.
        case 89: return ReadTimer(1);
        case 90: return gSettings.saveLocation;
        case 92: return gSystemInfo.desktopBitsPerPixel;
        case 93: return gSystemInfo.desktopWidth;
        case 94: return gSystemInfo.desktopHeight;
        case 95: return gWindowEvents.maximiseRequest.load();
        case 96: return gWindowEvents.minimiseRequest.load();
        case 97: return gWindowEvents.closeRequest.load();
        case 98: return gWindowEvents.captionDoubleClick.load();
        case 99: return gSettings.scriptValue99;
        case 102: return gVariableFileValue;
        // Before the task tree exists this reads 0.
        case 104: return gTaskTreeRoot ? gTaskTreeRoot->childCount : 0;
        case 110: return gWindowEvents.menuCommand.load();
        case 123: return gWindowEvents.lastKey.load();
        case 124: return gWindowEvents.lastMouseButton.load();
        default:
            if (n >= 111 && n <= 120) return ReadMouse(n);
            return 0;
    }
}

double ReadSystemVariableDouble(uint32_t n, int64_t e) {
    switch (n) {
        case 10: return kPi;
        case 51:
        case 55:
        case 59: return ReadTaskDouble(n, e);
        default: return 0.0;
    }
}

void ReadSystemVariableString(uint32_t n, int64_t e, char* out) {
    // Emptying the output first makes every unhandled number and every early return read as an
    // empty text.
    out[0] = 0;
    switch (n) {
        case 12:
            // Elements 0 to 8 index the command line copy. StartEngine treats element 1 as the
            // first argument.
            if (e >= 0 && e <= 8) CopyText(out, gSystemInfo.commandLine[e]);
            return;
        case 14: ReadDroppedFileName(e, out); return;
        case 52:
        case 56:
        case 60: ReadTaskString(n, e, out); return;
        case 81: CopyText(out, gProgramPaths.programFolder); return;
        case 82: CopyText(out, gProgramPaths.dataRoot); return;
        case 83: CopyText(out, gProgramPaths.saveFolder); return;
        case 84: CopyText(out, gProgramPaths.appDataFolder); return;
        case 85: CopyText(out, gProgramPaths.documentsFolder); return;
        case 100:
            // The copy goes by the stored length rather than up to the first zero byte.
            if (gMessageText) CopyText(out, gMessageText->text, gMessageText->textLength);
            return;
        case 101:
            if (gMessageText)
                CopyText(out, reinterpret_cast<const char*>(gMessageText->codes), gMessageText->elementCount);
            return;
        case 103:
            if (gCurrentTaskNode && gCurrentTaskNode->name)
                CopyText(out, gCurrentTaskNode->name, gCurrentTaskNode->nameLength);
            return;
        case 105:
            // A one-character text made from the element's low byte: element 0x141 gives the byte
            // 0x41. Element 0 reads as an empty text.
            out[0] = static_cast<char>(e & 0xFF);
            out[1] = 0;
            return;
        case 106: CopyText(out, gLayerBasePath); return;
        case 107: CopyText(out, gSoundBasePath); return;
        case 108: CopyText(out, gTaskBasePath); return;
        case 109: CopyText(out, gMenuBasePath); return;
        default: return;
    }
}

// Only frame counters and press counts of keys are written here. Key-number variables (393 to 525)
// fall through to the switch, which does not list them, so they return -1 like any read-only
// number.
int WriteSystemVariableInt(uint32_t n, int64_t e, int64_t value) {
    const KeyReference ref = FindKeyReference(n, e);
    if (ref.value == KeyValue::kFrameCounter || ref.value == KeyValue::kPressCount) {
        if (!ref.valid) return 0;  // no such key: nothing stored, as for any element outside a variable
        if (ref.value == KeyValue::kFrameCounter)
            SetKeyCounter(ref.key, value);
        else
            SetKeyPressCount(ref.key, value);
        return 0;
    }
    switch (n) {
        // This count is the bound ReadDroppedFileName checks, so writing 0 makes every
        // dropped-name read an index error.
        case 15: gWindowEvents.droppedFileCount = static_cast<uint32_t>(value); return 0;
        // The event flags keep only the low byte: writing 256 stores 0.
        case 95: gWindowEvents.maximiseRequest = static_cast<uint8_t>(value); return 0;
        case 96: gWindowEvents.minimiseRequest = static_cast<uint8_t>(value); return 0;
        case 97: gWindowEvents.closeRequest = static_cast<uint8_t>(value); return 0;
        case 98: gWindowEvents.captionDoubleClick = static_cast<uint8_t>(value); return 0;
        case 110: gWindowEvents.menuCommand = value; return 0;
        case 123: gWindowEvents.lastKey = static_cast<int32_t>(value); return 0;
        case 124: gWindowEvents.lastMouseButton = static_cast<int32_t>(value); return 0;
        default: return -1;
    }
}

// The element is ignored. Variables 107 and 108 can be read but not written and return -1 here.
int WriteSystemVariableString(uint32_t n, int64_t, const char* text, size_t length) {
    switch (n) {
        case 100: return WriteMessageText(text, length);
        case 101: return WriteMessageCodes(text, length);
        case 106: return WriteFolder(gLayerBasePath, text, length);
        case 109: return WriteFolder(gMenuBasePath, text, length);
        default: return -1;
    }
}

// ResetScriptState runs ResetSystemVariableHooks during the session reset, and StartEngine
// installs these five hooks again later in the start-up.
void InstallSystemVariableHooks() {
    gSystemVariableHooks.getInt = SystemReadInt;
    gSystemVariableHooks.getDouble = SystemReadDouble;
    gSystemVariableHooks.getString = SystemReadString;
    gSystemVariableHooks.setInt = WriteSystemVariableInt;
    gSystemVariableHooks.setString = WriteSystemVariableString;
}
