// The null backend's input: a keyboard, a cursor and joysticks that tests set,
// and a record of what the engine did to the cursor.
#include <mutex>
#include <set>

#include "platform/host_input_internal.h"

namespace {

// Every value tests see lives in one struct, so ResetNullHostInput restores all defaults by
// assigning a fresh one.
struct NullInput {
    uint8_t keys[256] = {};
    NullCursorView cursor;
    HostCursor lastCursor = 0;
    // Holds the handles that have been made and not yet destroyed. Handles count up from
    // lastCursor, so none is reused until the next reset.
    std::set<HostCursor> liveCursors;
    bool failCursors = false;
    int joystickCount = 0;
    bool connected[kMaxHostJoysticks] = {};
    HostJoystickState joysticks[kMaxHostJoysticks];
};

// Every access to gInput takes this lock, so test setters and the ops on the window thread never
// interleave.
std::mutex gLock;
NullInput gInput;

void ReadKeyStates(uint8_t states[256]) {
    std::lock_guard lock(gLock);
    for (int i = 0; i < 256; ++i) states[i] = gInput.keys[i];
}

bool CursorPosition(int* x, int* y) {
    std::lock_guard lock(gLock);
    *x = gInput.cursor.x;
    *y = gInput.cursor.y;
    // This always succeeds: a cursor never set reads as (0, 0).
    return true;
}

void SetCursorPosition(int x, int y) {
    std::lock_guard lock(gLock);
    gInput.cursor.x = x;
    gInput.cursor.y = y;
}

void ShowCursor(bool shown) {
    std::lock_guard lock(gLock);
    gInput.cursor.shown = shown;
}

void SetSystemCursor(SystemCursorShape shape) {
    std::lock_guard lock(gLock);
    gInput.cursor.shape = shape;
    // A system shape replaces any picture cursor in the record.
    gInput.cursor.custom = 0;
}

HostCursor CreateColorCursor(const uint8_t*, int, int, int, int, int) {
    std::lock_guard lock(gLock);
    if (gInput.failCursors) return 0;
    // Handles come out as 1, 2, 3 and so on, and liveCustomCursors follows the set's size after
    // each change.
    HostCursor cursor = ++gInput.lastCursor;
    gInput.liveCursors.insert(cursor);
    gInput.cursor.liveCustomCursors = static_cast<int>(gInput.liveCursors.size());
    return cursor;
}

void SetCursor(HostCursor cursor) {
    std::lock_guard lock(gLock);
    // A handle that was never made, or was destroyed, leaves the record as it was.
    if (gInput.liveCursors.count(cursor)) gInput.cursor.custom = cursor;
}

void DestroyCursor(HostCursor cursor) {
    std::lock_guard lock(gLock);
    // An unknown handle changes nothing. Destroying the cursor in use falls back to the arrow, as
    // the SDL backend does.
    if (!gInput.liveCursors.erase(cursor)) return;
    if (gInput.cursor.custom == cursor) {
        gInput.cursor.custom = 0;
        gInput.cursor.shape = SystemCursorShape::kArrow;
    }
    gInput.cursor.liveCustomCursors = static_cast<int>(gInput.liveCursors.size());
}

int OpenJoysticks() {
    std::lock_guard lock(gLock);
    return gInput.joystickCount;
}

bool ReadJoystick(int index, HostJoystickState* state) {
    std::lock_guard lock(gLock);
    // ReadHostJoystick has already rejected negative indices. An index at or past the count reads
    // as disconnected even when its slot was marked connected.
    if (index >= gInput.joystickCount || !gInput.connected[index]) return false;
    *state = gInput.joysticks[index];
    return true;
}

void CloseJoysticks() {}

const HostInputOps kNullInputOps = {
    ReadKeyStates, CursorPosition, SetCursorPosition, ShowCursor,   SetSystemCursor, CreateColorCursor,
    SetCursor,     DestroyCursor,  OpenJoysticks,     ReadJoystick, CloseJoysticks,
};

}  // namespace

const HostInputOps& NullHostInput() { return kNullInputOps; }

void ResetNullHostInput() {
    std::lock_guard lock(gLock);
    gInput = NullInput{};
}

void SetNullHostKey(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    std::lock_guard lock(gLock);
    gInput.keys[virtualKey] = down ? 0x80 : 0;
}

// This shares the op's locked write, so a position the test sets and the engine's last move land
// in the same field.
void SetNullHostCursorPosition(int x, int y) { SetCursorPosition(x, y); }

void SetNullJoystickCount(int count) {
    std::lock_guard lock(gLock);
    // Clamped the same way OpenHostJoysticks clamps the backend's count.
    gInput.joystickCount = count < 0 ? 0 : (count > kMaxHostJoysticks ? kMaxHostJoysticks : count);
}

void SetNullJoystick(int index, bool connected, const HostJoystickState& state) {
    if (index < 0 || index >= kMaxHostJoysticks) return;
    std::lock_guard lock(gLock);
    gInput.connected[index] = connected;
    gInput.joysticks[index] = state;
}

void FailNullCursorCreation(bool fail) {
    std::lock_guard lock(gLock);
    gInput.failCursors = fail;
}

NullCursorView GetNullCursorView() {
    std::lock_guard lock(gLock);
    return gInput.cursor;
}
