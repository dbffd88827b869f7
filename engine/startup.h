// The start-up: from a bare process to the state in which the first frame can run.
#pragma once

// 0 ready to run; -1 a step stopped the start-up; 1 the system script cannot be
// started (the quit has been requested). The shutdown runs in every case.
int StartEngine(int argc, char** argv);

// Builds the engine-wide tables once; a second call does nothing.
void InitEngineTables();
// Waits for the tables the start-up has left building on a thread (the
// shutdown after a start-up that stopped early, too).
void FinishEngineTables();
