// An X display that stands in front of a real X server and passes every byte
// on, until the test cuts it: then every connection through it ends at once
// and no new one is taken, as when the server itself dies. The test chooses
// the moment (a connection opening, a client sending certain bytes, or now),
// so a game meets the loss exactly where the test wants it, whatever the
// clock and the load.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CuttableDisplay {
public:
    // In front of the X server on `serverDisplay` (":N", listening on its
    // local socket). display() is empty when no display number was free.
    explicit CuttableDisplay(const std::string& serverDisplay);
    ~CuttableDisplay();
    CuttableDisplay(const CuttableDisplay&) = delete;
    CuttableDisplay& operator=(const CuttableDisplay&) = delete;

    // ":M", the display to give the program under test.
    const std::string& display() const { return display_; }

    // Cuts as the `count`-th connection (counted from 1) comes: that one is
    // refused during its setup.
    void CutAtConnection(int count);
    // Cuts when a client sends `bytes` (they never reach the server).
    void CutWhenSent(const std::string& bytes);
    void CutNow();
    // Waits until the display was cut, at most `limit`; whether it was.
    bool WaitForCut(std::chrono::milliseconds limit);

private:
    void Relay();
    void Cut();

    std::string display_;
    std::string socketPath_;
    std::string lockPath_;
    std::string serverSocket_;
    int listeners_[2] = {-1, -1};  // the abstract name and the path
    int wake_[2] = {-1, -1};
    std::mutex lock_;
    std::condition_variable cutSeen_;
    bool cut_ = false;
    bool cutRequested_ = false;
    int cutAtConnection_ = 0;
    std::string cutWhenSent_;
    std::thread relay_;
};
