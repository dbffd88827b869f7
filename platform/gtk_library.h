// GTK 3 and the GLib functions the dialogs call, opened on the first dialog
// rather than linked: GTK and what it pulls in are about a hundred libraries the
// loader would otherwise map at every start. Dialogs only.
#pragma once
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#define QORVEL_GTK_FUNCTIONS(X)                                                                                      \
    X(gtk_disable_setlocale) X(gtk_init_check) X(gtk_events_pending) X(gtk_main_iteration_do)                         \
    X(gtk_widget_destroy) X(gtk_widget_grab_focus) X(gtk_widget_show_all)                                              \
    X(gtk_window_set_title) X(gtk_window_set_position) X(gtk_window_set_keep_above) X(gtk_window_set_modal)            \
    X(gtk_window_set_default_size) X(gtk_window_set_deletable)                                                         \
    X(gtk_message_dialog_new) X(gtk_dialog_new) X(gtk_dialog_run) X(gtk_dialog_response) X(gtk_dialog_add_button)                             \
    X(gtk_dialog_set_default_response) X(gtk_dialog_get_widget_for_response) X(gtk_dialog_get_content_area)            \
    X(gtk_container_add) X(gtk_box_pack_start)                                                                         \
    X(gtk_scrolled_window_new) X(gtk_scrolled_window_set_policy)                                                       \
    X(gtk_text_view_new) X(gtk_text_view_set_editable) X(gtk_text_view_set_wrap_mode) X(gtk_text_view_set_monospace)   \
    X(gtk_text_view_get_buffer) X(gtk_text_buffer_set_text) X(gtk_text_buffer_get_bounds) X(gtk_text_buffer_get_text)  \
    X(gtk_text_buffer_insert) X(gtk_text_iter_get_offset)                                                              \
    X(gtk_label_new) X(gtk_label_set_line_wrap) X(gtk_label_set_justify)                                               \
    X(gtk_entry_new) X(gtk_entry_set_max_length) X(gtk_entry_set_text) X(gtk_entry_set_activates_default)              \
    X(gtk_entry_get_text)                                                                                              \
    X(g_free) X(g_utf8_substring) X(g_utf8_find_prev_char)                                                             \
    X(g_signal_connect_data) X(g_signal_stop_emission_by_name) X(g_signal_handlers_block_matched)                      \
    X(g_signal_handlers_unblock_matched) X(g_signal_handlers_disconnect_matched)                                  \
    X(g_timeout_add) X(g_source_remove)                                                                               \
    X(gtk_widget_realize) X(gtk_widget_get_window) X(gtk_widget_get_display) X(gdk_display_sync)                       \
    X(gdk_window_set_transient_for) X(gdk_x11_window_foreign_new_for_display) X(gdk_x11_display_get_type)              \
    X(g_type_check_instance_is_a) X(g_object_unref)                                                                  \
    X(gdk_x11_window_set_user_time) X(gdk_x11_get_server_time) X(gdk_window_focus) X(gdk_x11_display_get_xdisplay) X(gdk_x11_display_error_trap_push)               \
    X(gdk_x11_display_error_trap_pop_ignored) X(gdk_display_get_default)                                             \
    X(gdk_display_get_monitor) X(gdk_monitor_get_workarea)                                                           \
    X(gtk_widget_get_preferred_size) X(gtk_widget_get_preferred_height_for_width) X(gtk_label_set_line_wrap_mode)     \
    X(gtk_message_dialog_get_message_area) X(gtk_container_get_children) X(g_list_free) X(gtk_widget_get_parent)     \
    X(gtk_box_query_child_packing) X(gtk_container_child_get) X(gtk_container_remove) X(g_object_ref)               \
    X(gtk_box_reorder_child) X(gtk_widget_show)

struct GtkFunctions {
#define QORVEL_GTK_SLOT(name) decltype(&::name) name = nullptr;
    QORVEL_GTK_FUNCTIONS(QORVEL_GTK_SLOT)
#undef QORVEL_GTK_SLOT
};

// The table, opened on the first call; null (and once a line on standard
// error) when GTK is not installed or lacks a function. The library stays
// loaded for the life of the process, as GTK cannot be shut down.
const GtkFunctions* GtkLibrary();
