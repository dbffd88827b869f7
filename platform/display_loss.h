// The display going away under a running game (the X server ends, or its
// connection breaks). Xlib's own answer is to end the process on the spot,
// from whichever call noticed, while the engine's other threads still run and
// nothing is shut down. Here the loss is only noted: the window calls that
// follow do nothing, and the engine ends the game in order.
#pragma once

// True once the connection to the display has been lost since the window
// system started.
bool DisplayConnectionLost();
// Forgets a loss: the window system's start-up runs it.
void ResetDisplayConnectionLoss();
// Notes the loss and says so on stderr; the window system calls it from the
// connection's error path. Should the engine not have ended ten seconds later
// (a window call stuck waiting for the dead server), the process ends with
// code 1.
void NoteDisplayConnectionLost();
