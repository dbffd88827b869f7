// Message boxes of the window library may run in a child process made by fork.
// While a box is shown, every such child ends with this process, so a game
// killed while its box is open leaves nothing behind; and a terminating signal
// can close the box by ending its child.
#pragma once

// Marks the time a box is shown on this thread; children forked meanwhile get
// SIGKILL when the thread that forked them ends (with the process, however it ends).
class BoxChildrenEndWithUs {
public:
    BoxChildrenEndWithUs();
    ~BoxChildrenEndWithUs();
    BoxChildrenEndWithUs(const BoxChildrenEndWithUs&) = delete;
    BoxChildrenEndWithUs& operator=(const BoxChildrenEndWithUs&) = delete;
};

// Ends the child of the box shown now (the box closes as if it had failed, so
// the caller must know why: see TerminationSignalArrived), and a child forked
// for it from now on ends before it shows anything. Safe in a signal handler.
void EndBoxChildren();
