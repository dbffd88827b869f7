// The engine-wide state that one run of the game builds up, put back as a
// fresh process has it. The start-up runs this first, so a second session in
// one process (a restart, or the next test) behaves exactly like the first.
//
// Left alone: what the program entry sets before the start-up (the program
// paths, the executable's appendix, the window system) and the tables that
// depend on nothing a session changes (blend, key phase and expression tables,
// the font list).
#pragma once

// Every reset below, in order.
void ResetSessionState();

// One reset per subsystem.
void ResetEngineFlags();       // quit, loop and restart flags
void ResetFrameLoopState();    // counters, limiter, first-frame flag, game-thread status
void ResetWindowState();       // window slots and events, drags, menu bar, exit code
void ResetGameTimerState();    // the four game timers and their switches
void ResetDataFileState();     // packs, memory files, compiler files, settings, configuration
void ResetScriptState();       // script data, variables, tasks, options, save items, errors
void ResetTextState();         // the message text and the text style slots
void ResetSoundState();        // the sound command queue and the sound switches
