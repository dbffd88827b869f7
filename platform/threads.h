// Processors and thread placement.
#pragma once

// Processors this process may run on; at least 1.
int ProcessorCount();

// Asks that the calling thread run on processor `index` (counted among the
// processors this process may use, wrapping around when there are fewer). Only
// a hint: where the system refuses, the thread keeps running wherever it is
// scheduled. False when the wish could not be applied.
bool SetCurrentThreadPreferredProcessor(int index);
