// GIO and the GLib functions the tray item calls over the desktop bus, opened
// when the item is first shown rather than linked into every start.
#pragma once
#include <gio/gio.h>

#include <string>

#define QORVEL_GIO_FUNCTIONS(X)                                                                                    \
    X(g_dbus_connection_new_for_address_sync) X(g_dbus_connection_close_sync)                                       \
    X(g_dbus_connection_get_unique_name) X(g_dbus_connection_register_object) X(g_dbus_connection_unregister_object) \
    X(g_dbus_connection_call_sync) X(g_dbus_connection_emit_signal) X(g_dbus_method_invocation_return_value)         \
    X(g_dbus_node_info_new_for_xml) X(g_dbus_node_info_unref) X(g_dbus_connection_call) X(g_dbus_connection_call_finish) \
    X(g_bus_watch_name_on_connection) X(g_bus_unwatch_name)                                                           \
    X(g_variant_builder_init) X(g_variant_builder_add) X(g_variant_builder_end) X(g_variant_new)                     \
    X(g_variant_new_array) X(g_variant_new_boolean) X(g_variant_new_fixed_array) X(g_variant_new_string)             \
    X(g_variant_get) X(g_variant_unref)                                                                              \
    X(g_main_context_new) X(g_main_context_unref) X(g_main_context_push_thread_default)                              \
    X(g_main_context_pop_thread_default) X(g_main_loop_new) X(g_main_loop_run) X(g_main_loop_quit)                   \
    X(g_main_loop_unref) X(g_idle_source_new) X(g_source_set_callback) X(g_source_attach) X(g_source_unref)          \
    X(g_object_unref) X(g_free) X(g_clear_error)

struct GioFunctions {
#define QORVEL_GIO_SLOT(name) decltype(&::name) name = nullptr;
    QORVEL_GIO_FUNCTIONS(QORVEL_GIO_SLOT)
#undef QORVEL_GIO_SLOT
};

// The table, opened on the first call; null when GIO is not installed or lacks
// a function (the reason in *reason). Stays loaded for the life of the process.
const GioFunctions* GioLibrary(std::string* reason);
