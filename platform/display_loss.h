// The display going away under a running game (the X server ends, or its
// connection breaks), or refusing a request nobody expected to fail (another
// program destroyed the game's window). Xlib's own answer to either is to end
// the process on the spot, from whichever call noticed, while the engine's
// other threads still run and nothing is shut down. Here it is only noted: the
// engine ends the game in order, as a failed run.
#pragma once

// True once the connection to the display has been lost since the window
// system started.
bool DisplayConnectionLost();
// Forgets a loss and a refused request: the window system's start-up runs it.
void ResetDisplayConnectionLoss();
// Notes the loss and says so on stderr; the window system calls it from the
// connection's error path. Should the engine not have ended ten seconds later
// (a window call stuck waiting for the dead server), the process ends with
// code 1.
void NoteDisplayConnectionLost();

// True once the display has refused a request that nobody trapped.
bool UnexpectedDisplayErrorSeen();
// Notes such an error; the first one is said on stderr with `description`
// (the error, the request, the resource). The same time limit as for a lost
// display then holds: a window destroyed from outside can leave a window call
// waiting for ever for news of it. Called from Xlib's error handler: it sends
// nothing to the display.
void NoteUnexpectedDisplayError(const char* description);
