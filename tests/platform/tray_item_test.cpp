// The tray item on private session buses: without a watcher nothing is shown
// and the item waits on the bus; a watcher that starts later gets it, reads its
// properties and passes Activate and ContextMenu on. The bus is found through
// the standard socket of the runtime folder too. Without any bus, on a
// display, no bus is started (by the item or by SDL) and one line says why.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/tray_item.h"
#include "platform/window_system.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_display.h"

namespace {

constexpr const char* kChildFlag = "QORVEL_TRAY_ITEM_CHILD";

// The desktop's side: owns the watcher's name and records what registers.
class Watcher {
public:
    Watcher() {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            Start();
            {
                std::lock_guard l(lock_);
                started_ = true;
            }
            changed_.notify_all();
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        std::unique_lock l(lock_);
        // The bound only turns a bus that never answers into a failure.
        EXPECT_TRUE(changed_.wait_for(l, std::chrono::seconds(30), [&] { return started_; }))
            << "the watcher did not get onto the bus";
    }
    ~Watcher() {
        GSource* quit = g_idle_source_new();
        g_source_set_callback(quit, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_dbus_node_info_unref(info_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    std::vector<std::string> Registered() {
        std::lock_guard l(lock_);
        return registered_;
    }
    // Waits until `count` items have registered (the bound only turns an item
    // that never comes into a failure).
    std::vector<std::string> WaitForRegistered(size_t count) {
        std::unique_lock l(lock_);
        changed_.wait_for(l, std::chrono::seconds(30), [&] { return registered_.size() >= count; });
        return registered_;
    }
    GDBusConnection* Connection() { return connection_; }

private:
    void Start() {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        info_ = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.kde.StatusNotifierWatcher'><method name='RegisterStatusNotifierItem'>"
            "<arg type='s' direction='in'/></method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                const gchar* name = nullptr;
                g_variant_get(parameters, "(&s)", &name);
                const std::string registered = name;
                // The answer is on its way before the test can see the
                // registration: a call the test makes next reaches the item
                // after it.
                g_dbus_method_invocation_return_value(invocation, nullptr);
                auto* w = static_cast<Watcher*>(self);
                std::lock_guard l(w->lock_);
                w->registered_.push_back(registered);
                w->changed_.notify_all();
            },
            nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool started_ = false;
    std::vector<std::string> registered_;
};

GVariant* ItemProperty(GDBusConnection* c, const std::string& item, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(c, item.c_str(), "/StatusNotifierItem",
                                                  "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", name),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

void CallItem(GDBusConnection* c, const std::string& item, const char* method, int x, int y) {
    GVariant* reply = g_dbus_connection_call_sync(c, item.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                  method, g_variant_new("(ii)", x, y), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(reply, nullptr) << method;
    g_variant_unref(reply);
}

void RunOnPrivateBus() {
    TrayItemContent content;
    content.tooltipUtf8 = "\xe6\x97\xa5\xe6\x9c\xac";  // 日本
    content.width = content.height = 16;
    content.argb.assign(256, 0x80112233u);
    content.argb[0] = 0xFF0A0B0Cu;

    // No watcher yet: nothing is shown, but the item waits on the bus, and a
    // second call (an update) says nothing more on standard error.
    EXPECT_FALSE(ShowTrayItem(content)) << "no watcher: nothing is shown";
    const std::string item = TrayItemBusName();
    ASSERT_NE(item, "");
    EXPECT_FALSE(ShowTrayItem(content));

    // The desktop's notification area starts later: the item registers by itself.
    Watcher watcher;
    std::mutex m;
    std::vector<std::string> clicks;
    SetTrayClickHandler([&](TrayClick click, int x, int y) {
        std::lock_guard l(m);
        clicks.push_back((click == TrayClick::kActivate ? "activate " : "menu ") + std::to_string(x) + "," +
                         std::to_string(y));
    });
    ASSERT_EQ(watcher.WaitForRegistered(1), std::vector<std::string>{item});

    GVariant* title = ItemProperty(watcher.Connection(), item, "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(g_variant_get_string(title, nullptr), content.tooltipUtf8.c_str());
    g_variant_unref(title);
    ASSERT_TRUE(ShowTrayItem(content)) << "held by the watcher now";
    EXPECT_EQ(watcher.Registered(), std::vector<std::string>{item}) << "registered once";
    GVariant* pixmaps = ItemProperty(watcher.Connection(), item, "IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 w = 0, h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    gsize n = 0;
    const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    ASSERT_EQ(n, 1024u);
    EXPECT_EQ((std::vector<uint8_t>{data[0], data[1], data[2], data[3]}), (std::vector<uint8_t>{0xFF, 0x0A, 0x0B, 0x0C}))
        << "ARGB in network byte order";
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);

    // An update keeps the one item and changes what it shows.
    content.tooltipUtf8 = "next";
    content.argb.clear();
    ASSERT_TRUE(ShowTrayItem(content));
    EXPECT_EQ(TrayItemBusName(), item);
    GVariant* tip = ItemProperty(watcher.Connection(), item, "ToolTip");
    ASSERT_NE(tip, nullptr);
    const gchar* tipTitle = nullptr;
    g_variant_get_child(tip, 2, "&s", &tipTitle);
    EXPECT_STREQ(tipTitle, "next");
    g_variant_unref(tip);
    GVariant* none = ItemProperty(watcher.Connection(), item, "IconPixmap");
    EXPECT_EQ(g_variant_n_children(none), 0u) << "no picture: the program icon";
    g_variant_unref(none);

    CallItem(watcher.Connection(), item, "Activate", 1, 2);
    CallItem(watcher.Connection(), item, "ContextMenu", 30, 40);
    {
        std::lock_guard l(m);
        EXPECT_EQ(clicks, (std::vector<std::string>{"activate 1,2", "menu 30,40"}));
    }
    HideTrayItem();
    EXPECT_EQ(TrayItemBusName(), "");
    EXPECT_EQ(ItemProperty(watcher.Connection(), item, "Title"), nullptr) << "the item left the bus";
    SetTrayClickHandler({});
}

// Runs this test again as `command` prefixed to the test program (an
// environment and a bus around it); returns the child's log.
std::string RunChild(const std::string& testName, const std::string& command) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(length, 0);
    if (length <= 0) return "";
    self[length] = 0;
    const std::filesystem::path log = MakeTempDir("tray-item") / "child.log";
    const std::string full = std::string("env ") + kChildFlag + "=1 " + command + " '" + self +
                             "' --gtest_filter=" + testName + " > '" + log.string() + "' 2>&1";
    const int status = std::system(full.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    return text.str();
}

size_t CountLines(const std::string& text, const std::string& start) {
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0) ++count;
    return count;
}

TEST(TrayItem, RegistersShowsAndAnswersOnAPrivateBus) {
    if (std::getenv(kChildFlag)) {
        RunOnPrivateBus();
        return;
    }
    if (access("/usr/bin/dbus-run-session", X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    const std::string log =
        RunChild("TrayItem.RegistersShowsAndAnswersOnAPrivateBus", "timeout 60 dbus-run-session --");
    EXPECT_EQ(CountLines(log, "qorvel: no tray icon"), 1u) << "one line for the run:\n" << log;
}

TEST(TrayItem, FindsTheBusAtTheStandardSocketOfTheRuntimeFolder) {
    if (std::getenv(kChildFlag)) {
        Watcher watcher;
        TrayItemContent content;
        content.tooltipUtf8 = "tip";
        ASSERT_TRUE(ShowTrayItem(content));
        // The watcher answers before it records the registration.
        EXPECT_EQ(watcher.WaitForRegistered(1), std::vector<std::string>{TrayItemBusName()});
        HideTrayItem();
        return;
    }
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    // A runtime folder whose name needs escaping in a bus address.
    const std::filesystem::path runtime = MakeTempDir("tray-runtime") / "run;time, x";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The bus is ready once it prints its address; only the socket in the
    // runtime folder tells the child where it is.
    const std::string r = "'" + runtime.string() + "'";
    const std::string command =
        "sh -c 'mkfifo \"$1/ready\" && { dbus-daemon --session --nofork --print-address=3 "
        "--address=\"unix:path=$(printf %s \"$1\" | sed \"s/;/%3b/g; s/,/%2c/g; s/ /%20/g\")/bus\" 3>\"$1/ready\" & "
        "daemon=$!; read -r address < \"$1/ready\"; shift; env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=\"$0\" "
        "timeout 60 \"$@\"; code=$?; kill $daemon; exit $code; }' " + r + " " + r;
    RunChild("TrayItem.FindsTheBusAtTheStandardSocketOfTheRuntimeFolder", command);
}

// The test's own mark in the environment: every process started from here
// carries it, so one that outlives its work can be found.
constexpr const char* kLeftoverMark = "QORVEL_TRAY_TEST_MARK";

// Processes other than this one whose environment holds the mark.
std::vector<std::string> ProcessesWithMark(const std::string& mark) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(getpid())) continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(in)), {});
        if (environment.find(mark) == std::string::npos) continue;
        std::ifstream command(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(command)), {});
        for (char& ch : line)
            if (ch == 0) ch = ' ';
        found.push_back(name + ": " + line);
    }
    return found;
}

TEST(TrayItem, WithoutASessionBusNoBusIsStartedAndOneLineSaysSo) {
    // On a display, where the D-Bus libraries could start a bus daemon
    // through X (where the X11 launcher is installed) that would outlive the
    // game; the runtime folder is a fresh one, without a bus socket.
    if (!RunTestOnVirtualDisplay("TrayItem.WithoutASessionBusNoBusIsStartedAndOneLineSaysSo", kChildFlag)) return;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string mark = std::to_string(getpid()) + "-" + std::to_string(time(nullptr));
    setenv(kLeftoverMark, mark.c_str(), 1);
    const std::filesystem::path errors = MakeTempDir("tray-no-bus") / "stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* file = std::fopen(errors.c_str(), "w");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), 2);

    const bool windows = InitWindowSystem(WindowBackend::kSdl);
    TrayItemContent content;
    content.tooltipUtf8 = "tip";
    const bool first = ShowTrayItem(content);
    const bool second = ShowTrayItem(content);
    HideTrayItem();
    if (windows) ShutdownWindowSystem();

    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(file);
    EXPECT_TRUE(windows);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(CountLines(text, "qorvel: no tray icon"), 1u) << text;
    EXPECT_EQ(ProcessesWithMark(std::string(kLeftoverMark) + "=" + mark), std::vector<std::string>{})
        << "processes left behind";
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "the environment is as it was";
}

}  // namespace
