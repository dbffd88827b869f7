// The shutdown: stops every engine thread and releases what the start-up and the
// subsystems hold. Runs once, on the main thread, also after a failed start-up.
#pragma once

void ShutdownEngine();
