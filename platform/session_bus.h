// The desktop's session bus, when one is already running. Only such a bus is
// ever used: without one, the D-Bus libraries would start a bus daemon of their
// own through the X display (where the X11 launcher is installed), and that
// daemon would outlive the game.
#pragma once
#include <functional>
#include <string>

// The address of the running session bus: DBUS_SESSION_BUS_ADDRESS when it is
// set, else the standard socket "$XDG_RUNTIME_DIR/bus" when one of the user's
// exists there; "" when there is no session bus.
std::string RunningSessionBusAddress();

// Runs `start` (a library's start-up) so that, when no session bus is
// running, the libraries see a session bus address that no bus answers and
// nothing can start; the environment is as it was again afterwards. The D-Bus
// library keeps the address it saw first for the life of the process, so the
// libraries that start here (SDL and what it loads) never start a bus later.
// Returns what `start` returned.
bool RunWithoutSessionBusLaunch(const std::function<bool()>& start);
