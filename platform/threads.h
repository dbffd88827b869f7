// Processors and thread placement.
#pragma once

// Processors this process may run on; at least 1.
int ProcessorCount();

// Asks that the calling thread prefer processor `index` (counted among the
// processors this process may use, wrapping around when there are fewer). Only
// a hint, and the host has none short of binding, which this never does: the
// thread keeps running wherever the scheduler puts it. False for a negative
// index.
bool SetCurrentThreadPreferredProcessor(int index);
