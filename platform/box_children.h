// Message boxes of the window library may run in a child process made by fork.
// While a box is shown, every such child ends with this process, so a game
// killed while its box is open leaves nothing behind.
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
