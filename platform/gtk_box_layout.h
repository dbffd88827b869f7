// How a GTK box takes its place on the screen: no box opens larger than the
// screen's work area leaves room for with the desktop's frame around it, or
// its buttons could lie beyond the screen's edge where nobody can press them.
// A text too long for that room scrolls; a text that fits is laid out as GTK
// lays it out by itself. The callers hold the opened library.
#pragma once
#include <gtk/gtk.h>

struct GtkFunctions;

// A box whose text always scrolls opens `width` x `height` pixels large, or
// as large as the room on the screen.
void SizeWithinTheScreen(const GtkFunctions& gtk, GtkWidget* dialog, int width, int height);

// The box `dialog`, its buttons added and its content shown, with its text in
// the wrapping `label`: when GTK would make it larger than the room on the
// screen, a word wider than the box breaks between characters, and a text
// still taller than the room scrolls, in the label's place in the box (with
// the row it lies in), the buttons beneath it. Before the box is shown.
void FitTextToTheScreen(const GtkFunctions& gtk, GtkWidget* dialog, GtkWidget* label);
