// Inside the host input: the table of functions each backend fills. Every
// function runs on the window thread. Not for use outside platform/.
#pragma once
#include <cstdint>

#include "platform/host_input.h"

struct HostInputOps {
    void (*readKeyStates)(uint8_t states[256]);
    bool (*cursorPosition)(int* x, int* y);
    void (*setCursorPosition)(int x, int y);
    void (*showCursor)(bool shown);
    void (*setSystemCursor)(SystemCursorShape shape);
    HostCursor (*createColorCursor)(const uint8_t* pixels, int width, int height, int pitch, int hotX, int hotY);
    void (*setCursor)(HostCursor cursor);
    void (*destroyCursor)(HostCursor cursor);
    int (*openJoysticks)();
    bool (*readJoystick)(int index, HostJoystickState* state);
    void (*closeJoysticks)();
};

const HostInputOps& SdlHostInput();
const HostInputOps& NullHostInput();
