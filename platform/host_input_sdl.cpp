// The SDL backend's input: the keyboard state by scancode turned into
// virtual-key codes, the global mouse, the cursor and the joysticks.
#include <SDL2/SDL.h>

#include <cstdio>
#include <vector>

#include "platform/host_input_internal.h"
#include "platform/virtual_keys.h"

namespace {

// The left and right twins of Shift, Ctrl and Alt, which the shared codes hide.
int SideVirtualKey(int scancode) {
    // Any other scancode gives 0, which the caller treats as having no side code.
    switch (scancode) {
        case SDL_SCANCODE_LSHIFT: return 0xA0;
        case SDL_SCANCODE_RSHIFT: return 0xA1;
        case SDL_SCANCODE_LCTRL: return 0xA2;
        case SDL_SCANCODE_RCTRL: return 0xA3;
        case SDL_SCANCODE_LALT: return 0xA4;
        case SDL_SCANCODE_RALT: return 0xA5;
        default: return 0;
    }
}

// Only sets bits, so keys that are up keep what the caller cleared. A held Shift, Ctrl or Alt sets
// both the code from VirtualKeyFromScancode and its side code.
void ReadKeyStates(uint8_t states[256]) {
    int count = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&count);
    for (int scancode = 0; keys && scancode < count; ++scancode) {
        if (!keys[scancode]) continue;
        if (int vk = VirtualKeyFromScancode(scancode)) states[vk] = 0x80;
        if (int side = SideVirtualKey(scancode)) states[side] = 0x80;
    }
    int x = 0, y = 0;
    // The global mouse state counts buttons even while the cursor is outside the engine's windows;
    // the position is not used here.
    const uint32_t buttons = SDL_GetGlobalMouseState(&x, &y);
    if (buttons & SDL_BUTTON_LMASK) states[1] = 0x80;
    if (buttons & SDL_BUTTON_RMASK) states[2] = 0x80;
    if (buttons & SDL_BUTTON_MMASK) states[4] = 0x80;
    if (buttons & SDL_BUTTON_X1MASK) states[5] = 0x80;
    if (buttons & SDL_BUTTON_X2MASK) states[6] = 0x80;
}

bool CursorPosition(int* x, int* y) {
    // SDL reports no failure for this read, so the result is always true.
    SDL_GetGlobalMouseState(x, y);
    return true;
}

void SetCursorPosition(int x, int y) { SDL_WarpMouseGlobal(x, y); }

void ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

// System cursors are made once and kept for the run.
SDL_Cursor* gSystemCursors[SDL_NUM_SYSTEM_CURSORS] = {};

SDL_SystemCursor SdlShape(SystemCursorShape shape) {
    switch (shape) {
        case SystemCursorShape::kIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
        case SystemCursorShape::kWait: return SDL_SYSTEM_CURSOR_WAIT;
        case SystemCursorShape::kCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case SystemCursorShape::kSizeNwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case SystemCursorShape::kSizeNesw: return SDL_SYSTEM_CURSOR_SIZENESW;
        case SystemCursorShape::kSizeWe: return SDL_SYSTEM_CURSOR_SIZEWE;
        case SystemCursorShape::kSizeNs: return SDL_SYSTEM_CURSOR_SIZENS;
        case SystemCursorShape::kSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
        case SystemCursorShape::kNo: return SDL_SYSTEM_CURSOR_NO;
        case SystemCursorShape::kHand: return SDL_SYSTEM_CURSOR_HAND;
        case SystemCursorShape::kAppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
        // The desktop has no up arrow and no help cursor: the arrow stands in.
        default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

void SetSystemCursor(SystemCursorShape shape) {
    const SDL_SystemCursor id = SdlShape(shape);
    // Each SDL shape is created the first time it is needed and then cached. A failed creation is
    // tried again on the next call and leaves the current cursor in place.
    if (!gSystemCursors[id]) gSystemCursors[id] = SDL_CreateSystemCursor(id);
    if (gSystemCursors[id]) SDL_SetCursor(gSystemCursors[id]);
}

HostCursor CreateColorCursor(const uint8_t* pixels, int width, int height, int pitch, int hotX, int hotY) {
    // ARGB8888 is the byte order B, G, R, A on a little-endian machine: the
    // engine's own pixels. The cursor keeps a copy of them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), width, height, 32, pitch,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return 0;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    // The surface only wraps the caller's pixels, so it can be freed at once. A null cursor
    // becomes handle 0.
    SDL_FreeSurface(surface);
    if (!cursor) std::fprintf(stderr, "qorvel: cursor not made: %s\n", SDL_GetError());
    return reinterpret_cast<HostCursor>(cursor);
}

void SetCursor(HostCursor cursor) { SDL_SetCursor(reinterpret_cast<SDL_Cursor*>(cursor)); }

void DestroyCursor(HostCursor cursor) {
    auto* sdl = reinterpret_cast<SDL_Cursor*>(cursor);
    // The arrow is set first, so SDL is never left pointing at the freed cursor.
    if (SDL_GetCursor() == sdl) SetSystemCursor(SystemCursorShape::kArrow);
    SDL_FreeCursor(sdl);
}

std::vector<SDL_Joystick*> gJoysticks;
bool gJoystickSubsystem = false;

int OpenJoysticks() {
    // The subsystem is started on the first open and kept until CloseJoysticks.
    if (!gJoystickSubsystem) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
        gJoystickSubsystem = true;
    }
    // Every earlier handle is closed first, so indices follow SDL's current enumeration.
    for (SDL_Joystick* joystick : gJoysticks)
        if (joystick) SDL_JoystickClose(joystick);
    gJoysticks.clear();
    const int count = SDL_NumJoysticks();
    // A failed open stores null in its slot to keep the indices aligned. It still counts in the
    // total, but ReadJoystick reports it as not connected.
    for (int i = 0; i < count && i < kMaxHostJoysticks; ++i) gJoysticks.push_back(SDL_JoystickOpen(i));
    return static_cast<int>(gJoysticks.size());
}

// Maps SDL's -32768..32767 to 0..65535: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
uint32_t AxisValue(int16_t axis) { return static_cast<uint32_t>(int32_t{axis} + 32768); }

bool ReadJoystick(int index, HostJoystickState* state) {
    if (index >= static_cast<int>(gJoysticks.size())) return false;
    SDL_Joystick* joystick = gJoysticks[static_cast<size_t>(index)];
    if (!joystick) return false;
    // Joystick state is refreshed here, right before it is read.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick)) return false;
    state->x = AxisValue(SDL_JoystickGetAxis(joystick, 0));
    state->y = AxisValue(SDL_JoystickGetAxis(joystick, 1));
    uint32_t buttons = 0;
    const int count = SDL_JoystickNumButtons(joystick);
    // Buttons past the 32 bits of the mask are dropped.
    for (int b = 0; b < count && b < 32; ++b)
        if (SDL_JoystickGetButton(joystick, b)) buttons |= 1u << b;
    state->buttons = buttons;
    return true;
}

void CloseJoysticks() {
    for (SDL_Joystick* joystick : gJoysticks)
        if (joystick) SDL_JoystickClose(joystick);
    gJoysticks.clear();
    // The subsystem is quit only if OpenJoysticks started it.
    if (gJoystickSubsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    gJoystickSubsystem = false;
}

const HostInputOps kSdlInputOps = {
    ReadKeyStates, CursorPosition, SetCursorPosition, ShowCursor,   SetSystemCursor, CreateColorCursor,
    SetCursor,     DestroyCursor,  OpenJoysticks,     ReadJoystick, CloseJoysticks,
};

}  // namespace

const HostInputOps& SdlHostInput() { return kSdlInputOps; }
