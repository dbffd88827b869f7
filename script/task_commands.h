// Task commands (start, configure, end, information, wait) and what they keep
// between commands.
#pragma once

// An ended task leaves the tree at once but its node and context are freed
// later, when no command of it can still be executing: at the next end-task
// command and at shutdown. Frees every ended task except the one executing now
// (all of them when no command is executing).
void ReleaseEndedTasks();
