// The signals that end a process from outside. SIGTERM, SIGINT and SIGHUP
// become a request to quit, which the engine handles like the window system's
// end of the session: the frames stop, the shutdown runs in order. A second
// one before the engine has ended ends the process at once, so a stuck engine
// can still be interrupted. SIGXFSZ is ignored: a write beyond the file-size
// limit then fails with its error and the caller's error path runs. SIGPIPE is
// ignored too: a report line that cannot be written (standard error is a pipe
// whose reader has gone) fails, and the game goes on.
#pragma once
#include <atomic>
#include <cstdint>

// Installs the handlers (the previous ones are kept) and forgets any request.
// `quitFlag`, when given, is set to 1 by the signal itself: every wait of the
// engine that looks at that flag ends at once, whatever thread it blocks, not
// only when the main loop next takes the request.
void InstallTerminationSignals(std::atomic<uint8_t>* quitFlag = nullptr);
// Puts the previous handlers back and forgets the signals that came: the next
// run in this process starts without them.
void RestoreTerminationSignals();
// True once when a terminating signal has arrived since the last call; the
// number of the signal goes to `signal` when given.
bool TakeTerminationRequest(int* signal = nullptr);
// True from the first terminating signal on (taking the request does not clear
// it): a box open then is closed with its cancel answer, and later boxes are
// not shown, so that the shutdown never waits for a player.
bool TerminationSignalArrived();
