// Starting a program or opening a document for a script, with or without
// waiting for it to end.
//
// A file that may be executed is started directly with an argument vector
// (never through a shell); a bare name that is no file here is looked up on
// PATH; anything else (documents, folders, web addresses) goes to the
// desktop's opener with exactly one argument. Waiting keeps the window's
// events flowing, and a quit request ends the wait; the program then runs on
// and is reaped once it ends, so it never stays a zombie.
#pragma once
#include <string>
#include <vector>

// The parameter text split into arguments as a command line is: blanks
// separate, double quotes group, a backslash before a quote makes it literal.
std::vector<std::string> SplitProgramParameters(const char* parameters);

// 0 started (and, with `wait`, ended or the wait given up on a quit request),
// -1 nothing could be started. An address ("https://...", "mailto:...") goes
// to the desktop's opener as it stands.
int StartScriptProgram(const char* target, const char* parameters, bool wait);
