// GTK is opened at run time: its cast macros must stay plain casts that call
// no type function of the library.
#define G_DISABLE_CAST_CHECKS
#include "platform/gtk_box_layout.h"
#include "platform/gtk_library.h"

#include <algorithm>

namespace {

struct Room {
    int width;
    int height;
};

// The work area of the screen, less what a desktop's frame and title bar
// take around a box: a tenth of the width and a fifth of the height, and on a
// small screen no less than the largest frame seen (metacity's, 10 and 47
// pixels with its borders for resizing); `fallback` where the display names
// no screen.
Room RoomOnTheScreen(const GtkFunctions& gtk, GtkWidget* dialog, Room fallback) {
    constexpr int kLeastFrameWidth = 16;
    constexpr int kLeastFrameHeight = 64;
    GdkRectangle area{0, 0, fallback.width, fallback.height};
    GdkMonitor* monitor = gtk.gdk_display_get_monitor(gtk.gtk_widget_get_display(dialog), 0);
    if (!monitor) return fallback;
    gtk.gdk_monitor_get_workarea(monitor, &area);
    return {area.width - std::max(area.width / 10, kLeastFrameWidth),
            area.height - std::max(area.height / 5, kLeastFrameHeight)};
}

// Puts the part of the box's content that holds `label` (the label itself,
// or the row it lies in) into a view that scrolls it up and down, at the
// place it held; the view takes the height the box leaves over.
void ScrollInPlace(const GtkFunctions& gtk, GtkWidget* dialog, GtkWidget* label) {
    GtkWidget* content = gtk.gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GtkWidget* part = label;
    while (part && gtk.gtk_widget_get_parent(part) != content) part = gtk.gtk_widget_get_parent(part);
    if (!part) return;
    gboolean expand = FALSE, fill = FALSE;
    guint padding = 0;
    GtkPackType pack = GTK_PACK_START;
    gtk.gtk_box_query_child_packing(GTK_BOX(content), part, &expand, &fill, &padding, &pack);
    int position = 0;
    gtk.gtk_container_child_get(GTK_CONTAINER(content), part, "position", &position, nullptr);
    GtkWidget* scroller = gtk.gtk_scrolled_window_new(nullptr, nullptr);
    gtk.gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    // Held while it has no parent. (The brackets keep GLib's macro of the
    // same name from taking the call.)
    (gtk.g_object_ref)(part);
    gtk.gtk_container_remove(GTK_CONTAINER(content), part);
    gtk.gtk_container_add(GTK_CONTAINER(scroller), part);
    gtk.g_object_unref(part);
    gtk.gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, padding);
    gtk.gtk_box_reorder_child(GTK_BOX(content), scroller, position);
    gtk.gtk_widget_show(scroller);
}

}  // namespace

void SizeWithinTheScreen(const GtkFunctions& gtk, GtkWidget* dialog, int width, int height) {
    const Room room = RoomOnTheScreen(gtk, dialog, {width, height});
    gtk.gtk_window_set_default_size(GTK_WINDOW(dialog), std::min(width, room.width), std::min(height, room.height));
}

void FitTextToTheScreen(const GtkFunctions& gtk, GtkWidget* dialog, GtkWidget* label) {
    GtkRequisition natural{};
    gtk.gtk_widget_get_preferred_size(dialog, nullptr, &natural);
    const Room room = RoomOnTheScreen(gtk, dialog, {natural.width, natural.height});
    if (natural.width <= room.width && natural.height <= room.height) return;
    gtk.gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk.gtk_widget_get_preferred_size(dialog, nullptr, &natural);
    const int width = std::min(natural.width, room.width);
    int height = 0;
    gtk.gtk_widget_get_preferred_height_for_width(dialog, width, nullptr, &height);
    if (height > room.height) {
        ScrollInPlace(gtk, dialog, label);
        height = room.height;
    }
    // GTK alone would stop at the whole work area, frame left out.
    gtk.gtk_window_set_default_size(GTK_WINDOW(dialog), width, height);
}
