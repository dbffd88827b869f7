// The engine's virtual-key codes for the keys of the host keyboard. The engine
// numbers keys by these codes (key messages, the last-key value of the scripts).
#pragma once

// The virtual-key code of a host scancode (an SDL scancode, which names the
// key's place on a US keyboard); 0 for keys the engine has no code for.
int VirtualKeyFromScancode(int scancode);
