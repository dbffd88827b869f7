// Loading the compiled script data of the "qvbin" folder (see script/script_data.h
// for the tables it fills).
#pragma once
#include <cstdint>

#include "script/script_data.h"

// Where the task "SYSTEM" starts: the label "SYSTEM_START" and its loaded script.
struct SystemScriptStart {
    uint16_t fileNumber = 0;
    uint32_t commandIndex = 0;
    uint8_t blockDepth = 0;
    uint8_t loopDepth = 0;
    ScriptFile* file = nullptr;  // the loaded script of fileNumber
};

// Loads everything in order, stopping at the first failure: error texts, command
// list (which fills the CommandHandlerTable), variable count, script list, variable
// declarations (applying the global ones), labels. Then finds "SYSTEM_START" and
// loads its script. Returns 0 with `start` filled, or 1 on any failure (reported).
// The start-up then points the task "SYSTEM" at `start`; no command runs here.
int LoadSystemScriptData(SystemScriptStart* start);

// Each step on its own (for the start-up order above and for tests).
int LoadCommandList();            // 0, or -1
int AllocVariableTable();         // 0, or -1
int LoadScriptFileList();         // 0, or 1
int LoadVariableDeclarations();   // 0, or 1
int InitDeclaredVariables(int32_t fileNumber);  // -1: the global scope; 0, or -1
int LoadLabelTable();             // 0, or non-zero

// The label number of `name` (`length` bytes), or -1.
int32_t FindLabel(const char* name, uint32_t length);

// Loads compiled script n on first use. Returns 1 when the file is (or already was)
// loaded, 0 when it could not be loaded: the entry then holds an empty ScriptFile
// with loadFailed set, and the error has been reported. A number outside the script
// list is refused with error 901060 and returns 0 without touching the table.
int LoadScriptFile(uint16_t fileNumber);

// The loaded script of file n, or null when it is not loaded or failed to load.
ScriptFile* GetLoadedScriptFile(uint16_t fileNumber);

// Forgets every table (tests, and a start-up that is run again).
void ResetScriptData();
