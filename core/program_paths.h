// The folders every part of the engine works with. Engine paths: Shift-JIS,
// "\" separators; folders end in "\".
#pragma once

inline constexpr int kMaxPath = 260;

struct ProgramPaths {
    char executablePath[kMaxPath + 1];   // lower-cased
    char instanceName[kMaxPath + 1];     // executable path with every "\" turned into ":"
    char programFolder[kMaxPath + 1];    // folder of the executable, ends in "\"
    char appDataFolder[kMaxPath + 1];    // the user's application-data folder
    char documentsFolder[kMaxPath + 1];  // the user's documents folder
    char dataRoot[kMaxPath + 1];         // where the game data lies (program folder or the compiler's folder)
    char saveFolder[kMaxPath + 1];       // where save data is written
};

extern ProgramPaths gProgramPaths;
