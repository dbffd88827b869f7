/*
 * Maps SDL scancodes to the engine's virtual-key codes: runs of keys that SDL numbers in a row
 * (letters, digits, function keys, keypad digits) by an offset from the run's first key, every
 * other key one by one in the switch. Left and right variants of a key, and some pairs of
 * different keys, share one code; any other key gives 0.
 */
#include "platform/virtual_keys.h"

#include <SDL2/SDL_scancode.h>

int VirtualKeyFromScancode(int scancode) {
    // Letters become their uppercase ASCII: SDL_SCANCODE_C is A plus 2, so 'A' + 2 = 'C'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    // SDL numbers 0 after 9, so only 1 to 9 form a run here and 0 is in the switch.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    // F1 to F12 run from 0x70, so F5 gives 0x70 + 4 = 0x74.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 0x70 + (scancode - SDL_SCANCODE_F1);
    // SDL numbers F13 to F24 apart from F1 to F12, so they are a run of their own that goes on
    // from 0x7C, where F12's code 0x7B stops.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return 0x7C + (scancode - SDL_SCANCODE_F13);
    // Keypad 1 to 9 give 0x61 to 0x69; keypad 0 comes after 9 in SDL's numbering and is in the
    // switch as 0x60.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return 0x61 + (scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_KP_0: return 0x60;
        case SDL_SCANCODE_BACKSPACE: return 0x08;
        case SDL_SCANCODE_TAB: return 0x09;
        case SDL_SCANCODE_CLEAR: return 0x0C;
        case SDL_SCANCODE_RETURN:
        // Both Enter keys give one code, so the engine cannot tell them apart; the same holds for
        // the Shift, Control and Alt pairs below.
        case SDL_SCANCODE_KP_ENTER: return 0x0D;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT: return 0x10;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return 0x11;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return 0x12;
        case SDL_SCANCODE_PAUSE: return 0x13;
        case SDL_SCANCODE_CAPSLOCK: return 0x14;
        case SDL_SCANCODE_LANG1: return 0x15;          // kana
        case SDL_SCANCODE_LANG2: return 0x19;          // kanji
        case SDL_SCANCODE_ESCAPE: return 0x1B;
        case SDL_SCANCODE_INTERNATIONAL4: return 0x1C;  // convert
        case SDL_SCANCODE_INTERNATIONAL5: return 0x1D;  // no convert
        case SDL_SCANCODE_SPACE: return 0x20;
        case SDL_SCANCODE_PAGEUP: return 0x21;
        case SDL_SCANCODE_PAGEDOWN: return 0x22;
        case SDL_SCANCODE_END: return 0x23;
        case SDL_SCANCODE_HOME: return 0x24;
        case SDL_SCANCODE_LEFT: return 0x25;
        case SDL_SCANCODE_UP: return 0x26;
        case SDL_SCANCODE_RIGHT: return 0x27;
        case SDL_SCANCODE_DOWN: return 0x28;
        case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
        case SDL_SCANCODE_INSERT: return 0x2D;
        case SDL_SCANCODE_DELETE: return 0x2E;
        case SDL_SCANCODE_LGUI: return 0x5B;
        case SDL_SCANCODE_RGUI: return 0x5C;
        case SDL_SCANCODE_APPLICATION: return 0x5D;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
        case SDL_SCANCODE_KP_PLUS: return 0x6B;
        case SDL_SCANCODE_KP_MINUS: return 0x6D;
        case SDL_SCANCODE_KP_PERIOD: return 0x6E;
        case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
        case SDL_SCANCODE_SCROLLLOCK: return 0x91;
        case SDL_SCANCODE_SEMICOLON: return 0xBA;
        case SDL_SCANCODE_EQUALS: return 0xBB;
        case SDL_SCANCODE_COMMA: return 0xBC;
        case SDL_SCANCODE_MINUS: return 0xBD;
        case SDL_SCANCODE_PERIOD: return 0xBE;
        case SDL_SCANCODE_SLASH: return 0xBF;
        case SDL_SCANCODE_GRAVE: return 0xC0;
        case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
        case SDL_SCANCODE_BACKSLASH:
        // The backslash and the yen key share 0xDC.
        case SDL_SCANCODE_INTERNATIONAL3: return 0xDC;  // yen
        case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
        case SDL_SCANCODE_APOSTROPHE: return 0xDE;
        case SDL_SCANCODE_INTERNATIONAL1: return 0xE2;  // ro
        // This key and the ro key above both give 0xE2.
        case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
        default: return 0;
    }
}
