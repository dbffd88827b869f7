#include "platform/tray_item.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/gio_library.h"
#include "platform/session_bus.h"

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "<arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewIcon'/><signal name='NewToolTip'/><signal name='NewTitle'/>"
    "</interface></node>";

// One item on the bus: its thread, loop and private connection. It stays on
// the bus while the game shows it, registered with the desktop's watcher
// whenever there is one.
struct ShownItem {
    std::thread thread;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
    guint registration = 0;
    guint watch = 0;
    std::string busName;
    // Under gLock: the first answer came (a watcher took the item, or there is
    // none, or the bus could not be reached), and whether a watcher holds the
    // item now.
    bool decided = false;
    bool connected = false;
    bool registered = false;
};

std::mutex gLock;  // guards gContent, gHandler and gItem's fields
std::condition_variable gDecided;
TrayItemContent gContent;
TrayClickHandler gHandler;
ShownItem* gItem = nullptr;
// Set before the first item is made; every GIO call below goes through it.
const GioFunctions* gio = nullptr;
// The game runs on without the icon; the player is told why once a run, not
// at every call that shows or updates it.
std::atomic<bool> gReported{false};

void ReportNoIcon(const char* why, const char* detail) {
    if (gReported.exchange(true)) return;
    if (detail)
        std::fprintf(stderr, "qorvel: no tray icon: %s (%s)\n", why, detail);
    else
        std::fprintf(stderr, "qorvel: no tray icon: %s\n", why);
    std::fflush(stderr);
}

// A type string known to be valid, as GLib's unchecked type macro gives it.
const GVariantType* VariantType(const char* typeString) { return reinterpret_cast<const GVariantType*>(typeString); }

GVariant* PixmapArray(const TrayItemContent& c) {
    GVariantBuilder builder;
    gio->g_variant_builder_init(&builder, VariantType("a(iiay)"));
    if (!c.argb.empty()) {
        // The protocol wants each pixel as ARGB in network byte order.
        std::vector<uint8_t> bytes;
        bytes.reserve(c.argb.size() * 4);
        for (uint32_t p : c.argb)
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(p >> shift));
        GVariant* data = gio->g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
        gio->g_variant_builder_add(&builder, "(ii@ay)", c.width, c.height, data);
    }
    return gio->g_variant_builder_end(&builder);
}

GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                      gpointer) {
    std::lock_guard lock(gLock);
    const std::string n = name;
    if (n == "Category") return gio->g_variant_new_string("ApplicationStatus");
    if (n == "Id") return gio->g_variant_new_string("qorvel");
    if (n == "Title") return gio->g_variant_new_string(gContent.tooltipUtf8.c_str());
    if (n == "Status") return gio->g_variant_new_string("Active");
    // Without a picture the desktop shows a generic application icon.
    if (n == "IconName") return gio->g_variant_new_string(gContent.argb.empty() ? "application-x-executable" : "");
    if (n == "IconPixmap") return PixmapArray(gContent);
    if (n == "ToolTip") {
        GVariant* noIcon = gio->g_variant_new_array(VariantType("(iiay)"), nullptr, 0);
        return gio->g_variant_new("(s@a(iiay)ss)", "", noIcon, gContent.tooltipUtf8.c_str(), "");
    }
    if (n == "ItemIsMenu") return gio->g_variant_new_boolean(FALSE);
    return nullptr;
}

void CallMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer) {
    const std::string m = method;
    TrayClickHandler handler;
    {
        std::lock_guard lock(gLock);
        handler = gHandler;
    }
    if ((m == "Activate" || m == "ContextMenu") && handler) {
        gint32 x = 0, y = 0;
        gio->g_variant_get(parameters, "(ii)", &x, &y);
        handler(m == "Activate" ? TrayClick::kActivate : TrayClick::kContextMenu, x, y);
    }
    gio->g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {CallMethod, GetProperty, nullptr, {}};

void EmitChanged(GDBusConnection* connection) {
    for (const char* signal : {"NewIcon", "NewToolTip", "NewTitle"})
        gio->g_dbus_connection_emit_signal(connection, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
}

void Decide(ShownItem* item, bool connected, bool registered) {
    std::lock_guard lock(gLock);
    item->connected = connected;
    item->registered = registered;
    item->decided = true;
    gDecided.notify_all();
}

void OnRegistered(GObject*, GAsyncResult* result, gpointer data) {
    auto* item = static_cast<ShownItem*>(data);
    GError* error = nullptr;
    GVariant* reply = gio->g_dbus_connection_call_finish(item->connection, result, &error);
    if (reply) {
        gio->g_variant_unref(reply);
    } else {
        ReportNoIcon("the desktop's notification area refused it", error ? error->message : "?");
        gio->g_clear_error(&error);
    }
    Decide(item, true, reply != nullptr);
}

// A watcher is there (at the start, one that started later, or a desktop that
// restarted its own): the item registers with it.
void OnWatcherAppeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
    auto* item = static_cast<ShownItem*>(data);
    gio->g_dbus_connection_call(connection, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                                gio->g_variant_new("(s)", item->busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                5000, nullptr, OnRegistered, item);
}

void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    ReportNoIcon("the desktop has no notification area; the icon appears when one starts", nullptr);
    Decide(static_cast<ShownItem*>(data), true, false);
}

// Connects to the running session bus at `address`, exports the item and
// watches for the desktop's watcher. False, after the line on standard error,
// when that cannot be done.
bool Connect(ShownItem* item, const std::string& address) {
    GError* error = nullptr;
    item->connection = gio->g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!item->connection) {
        ReportNoIcon("the session bus cannot be reached", error ? error->message : "?");
        gio->g_clear_error(&error);
        return false;
    }
    item->busName = gio->g_dbus_connection_get_unique_name(item->connection);
    item->info = gio->g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    item->registration = gio->g_dbus_connection_register_object(item->connection, kItemPath, item->info->interfaces[0],
                                                                &kVTable, nullptr, nullptr, &error);
    if (!item->registration) {
        ReportNoIcon("the item cannot be put on the session bus", error ? error->message : "?");
        gio->g_clear_error(&error);
        return false;
    }
    item->watch = gio->g_bus_watch_name_on_connection(item->connection, "org.kde.StatusNotifierWatcher",
                                                      G_BUS_NAME_WATCHER_FLAGS_NONE, OnWatcherAppeared,
                                                      OnWatcherVanished, item, nullptr);
    return true;
}

void Release(ShownItem* item) {
    if (item->watch) gio->g_bus_unwatch_name(item->watch);
    if (item->registration) gio->g_dbus_connection_unregister_object(item->connection, item->registration);
    if (item->connection) {
        gio->g_dbus_connection_close_sync(item->connection, nullptr, nullptr);
        gio->g_object_unref(item->connection);
    }
    if (item->info) gio->g_dbus_node_info_unref(item->info);
    if (item->loop) gio->g_main_loop_unref(item->loop);
    if (item->context) gio->g_main_context_unref(item->context);
    delete item;
}

gboolean EmitOnLoop(gpointer data) {
    EmitChanged(static_cast<GDBusConnection*>(data));
    return G_SOURCE_REMOVE;
}

gboolean QuitLoop(gpointer data) {
    gio->g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
}

// Runs `call` on the item's loop thread, however far that thread has got.
void RunOnItemLoop(ShownItem* item, GSourceFunc call, gpointer data) {
    GSource* source = gio->g_idle_source_new();
    gio->g_source_set_callback(source, call, data, nullptr);
    gio->g_source_attach(source, item->context);
    gio->g_source_unref(source);
}

}  // namespace

void SetTrayClickHandler(TrayClickHandler handler) {
    std::lock_guard lock(gLock);
    gHandler = std::move(handler);
}

bool ShowTrayItem(const TrayItemContent& content) {
    std::unique_lock lock(gLock);
    gContent = content;
    if (gItem) {
        RunOnItemLoop(gItem, EmitOnLoop, gItem->connection);
        return gItem->registered;
    }
    std::string reason;
    if (!gio) gio = GioLibrary(&reason);  // under the lock: item threads read it
    if (!gio) {
        ReportNoIcon("GIO cannot be loaded", reason.c_str());
        return false;
    }
    // Only a bus that runs already: asking GIO for "the session bus" would
    // start one through the X display where there is none.
    const std::string address = RunningSessionBusAddress();
    if (address.empty()) {
        ReportNoIcon("no session bus is running", nullptr);
        return false;
    }
    lock.unlock();
    auto* item = new ShownItem;
    item->context = gio->g_main_context_new();
    item->loop = gio->g_main_loop_new(item->context, FALSE);
    // The item's methods and the watch's answers are dispatched on the context
    // that was the thread's default when they were set up: its own thread's.
    item->thread = std::thread([item, address] {
        gio->g_main_context_push_thread_default(item->context);
        if (Connect(item, address))
            gio->g_main_loop_run(item->loop);
        else
            Decide(item, false, false);
        gio->g_main_context_pop_thread_default(item->context);
    });
    lock.lock();
    gDecided.wait(lock, [item] { return item->decided; });
    if (!item->connected) {
        lock.unlock();
        item->thread.join();
        Release(item);
        return false;
    }
    // Kept without a watcher too: the item registers when one appears.
    gItem = item;
    return item->registered;
}

void HideTrayItem() {
    ShownItem* item;
    {
        std::lock_guard lock(gLock);
        item = gItem;
        gItem = nullptr;
    }
    if (!item) return;
    RunOnItemLoop(item, QuitLoop, item->loop);
    item->thread.join();
    Release(item);
}

std::string TrayItemBusName() {
    std::lock_guard lock(gLock);
    return gItem ? gItem->busName : std::string();
}
