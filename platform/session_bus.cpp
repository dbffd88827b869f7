#include "platform/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// An address of a transport that does not exist: connecting fails at once.
constexpr char kNoBusAddress[] = "disabled:";

// A value inside a D-Bus address: bytes outside the optionally-escaped set are
// written as %XX.
std::string EscapeAddressValue(const std::string& value) {
    std::string out;
    for (const unsigned char c : value) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                           c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::string RunningSessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "";
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != getuid()) return "";
    return "unix:path=" + EscapeAddressValue(socket);
}

bool RunWithoutSessionBusLaunch(const std::function<bool()>& start) {
    if (!RunningSessionBusAddress().empty()) return start();
    // Set but empty counts as no bus; it is put back as it was.
    const bool wasSet = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
    const bool started = start();
    if (wasSet)
        setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return started;
}
