// What the menus' entry points do until the menus land: nothing, and they say so
// by returning "no menu bar".
#include "engine/pending_subsystems.h"

#include "core/error_report.h"

void OpenRequestedPopupMenu() {}
// The window keeps its menu path; the menus build the bar from it once they land.
int SetWindowMenuByPath(WindowRecord*) { return 0; }
// The tray keeps its menu path out; the icon's clicks open no menu until then.
int SetTrayMenuByPath(const char*) { return 0; }
void OpenTrayMenuAt(int, int) {}

void BuildSubsystemTables() {}
