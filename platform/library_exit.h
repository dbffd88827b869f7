// A library may end the process with exit() from under the engine (Xlib's
// default handlers do, from whichever call noticed the error). exit() then
// destroys the engine's thread objects while their threads still run, and a
// thread object that was never joined ends the process with std::terminate:
// an abort, and a core dump, instead of the library's exit code. While the
// engine runs, such an exit ends the process at once with the library's code.
#pragma once

// Marks the stretch in which the engine's threads may run (from the start-up
// to the end of the shutdown). The first call hooks into exit().
void SetEngineThreadsMayRun(bool mayRun);
