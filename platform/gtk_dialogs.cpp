// GTK boxes and dialogs. Each one runs its own modal loop and, once closed, lets
// GTK finish the pending work so the window really disappears before the game
// goes on (nothing else pumps GTK's events).
#include "platform/gtk_dialogs.h"

// GTK is opened at run time: its cast macros must stay plain casts that call
// no type function of the library.
#define G_DISABLE_CAST_CHECKS
#include "platform/display_loss.h"
#include "platform/glyph_rasterizer.h"
#include "platform/gtk_box_layout.h"
#include "platform/gtk_library.h"
#include "platform/termination_signals.h"
#include "platform/window_x11.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

// GTK is opened once, by the first thread that asks; later calls from another
// thread are refused rather than touching GTK from two threads.
struct GtkOwner {
    bool tried = false;
    std::atomic<bool> ready{false};
    std::thread::id thread;
};
GtkOwner gOwner;
// Set once GTK is loaded and opened; every GTK call below goes through it.
const GtkFunctions* gtk = nullptr;

// Handlers found by their function and data, for blocking them around an insert.
constexpr auto kByFunctionAndData = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA);

// The display lost on GTK's own connection: Xlib calls the handler from deep
// inside GDK, and GDK, going on with what the dead connection gives back,
// fails in ways of its own: it ends the process when it cannot read the
// keyboard's map, it frees and follows pointers it never got. So the handler
// never returns into GDK: it goes back out of the box being made or shown,
// which then counts as closed without a choice (see ShowBox), and no GTK
// call follows once the display is gone (GtkReady refuses). GTK's connection
// is used by the boxes alone (nothing else runs GTK's main loop), so the
// handler is only ever called inside one. Only GTK's, GLib's and Xlib's C
// frames and the boxes' own callbacks lie between the two.
std::jmp_buf gLeaveBox;

[[noreturn]] void LeaveBoxOnLostDisplay(Display*, void*) {
    NoteDisplayConnectionLost();
    std::longjmp(gLeaveBox, 1);
}

// Opens GTK on the display. Boxes draw nothing with OpenGL, yet GTK asks the
// display's OpenGL driver what it offers as it opens the display: a display
// that goes away meanwhile (the session ending as a box comes) crashes that
// driver, and the game with it. GTK reads GDK_GL as it opens, so it is set
// to "disable" for that moment only; programs the game starts later get the
// environment as it was. Then the engine's watch of its X connection, which
// GTK's own handlers replaced, is put back.
bool OpenWithoutGl() {
    const char* before = std::getenv("GDK_GL");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("GDK_GL", "disable", 1);
    const bool opened = gtk->gtk_init_check(nullptr, nullptr);
    if (kept)
        setenv("GDK_GL", kept->c_str(), 1);
    else
        unsetenv("GDK_GL");
    if (!opened) return false;
    GdkDisplay* display = gtk->gdk_display_get_default();
    const bool x11 = display && gtk->g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(display),
                                                                gtk->gdk_x11_display_get_type());
    Display* connection = x11 ? gtk->gdk_x11_display_get_xdisplay(display) : nullptr;
    X11WatchToolkitConnection(connection);
    if (connection) XSetIOErrorExitHandler(connection, LeaveBoxOnLostDisplay, nullptr);
    return true;
}

bool GtkReady() {
    if (!gOwner.tried) {
        gOwner.tried = true;
        gOwner.thread = std::this_thread::get_id();
        // Without the library there is no GTK box: the caller falls back.
        gtk = GtkLibrary();
        if (!gtk) return false;
        // The engine keeps the "C" locale: number formatting must not change.
        gtk->gtk_disable_setlocale();
        gOwner.ready = OpenWithoutGl();
        // A display that went away as GTK opened shows no box of any kind.
        if (!gOwner.ready && X11DisplayAnswers())
            std::fprintf(stderr, "qorvel: GTK cannot open the display; boxes fall back\n");
    }
    return gOwner.ready && gOwner.thread == std::this_thread::get_id() && !DisplayConnectionLost();
}

// The box is gone from the server when this returns, so that whatever the
// game asks of the desktop next comes after the box's going.
void Close(GtkWidget* dialog) {
    GdkDisplay* display = gtk->gtk_widget_get_display(dialog);
    gtk->gtk_widget_destroy(dialog);
    while (gtk->gtk_events_pending()) gtk->gtk_main_iteration_do(FALSE);
    gtk->gdk_display_sync(display);
}

// A desktop that keeps the keyboard from a window whose last input is older
// than that of the window holding it (metacity and the desktops that share its
// rule) compares the box's time with the latest input it knows of: a key the
// player pressed in the game, or the desktop's own close key or frame button,
// which the game never sees. The box is what the player must answer now, so
// it opens as of the server's present time, later than any of them; once
// shown it asks for the keyboard as of that time too (where no window manager
// decides, that gives it the keyboard directly).
gboolean TakeKeyboardWhenShown(GtkWidget* dialog, GdkEvent*, gpointer time) {
    if (GdkWindow* box = gtk->gtk_widget_get_window(dialog))
        gtk->gdk_window_focus(box, static_cast<guint32>(reinterpret_cast<uintptr_t>(time)));
    return FALSE;
}

void OpenAsOfNow(GtkWidget* dialog, GdkWindow* box) {
    const guint32 now = gtk->gdk_x11_get_server_time(box);
    gtk->gdk_x11_window_set_user_time(box, now);
    gtk->g_signal_connect_data(dialog, "map-event", G_CALLBACK(TakeKeyboardWhenShown),
                               reinterpret_cast<gpointer>(static_cast<uintptr_t>(now)), nullptr, GConnectFlags(0));
}

// The box belongs to the game's window `owner` (an X11 id; 0 for none): the
// desktop keeps it above that window and, when it closes, gives the keyboard
// back to that window. Only where GTK draws on the same X server.
void BelongTo(GtkWidget* dialog, uint64_t owner) {
    GdkDisplay* display = gtk->gtk_widget_get_display(dialog);
    if (!gtk->g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(display),
                                         gtk->gdk_x11_display_get_type()))
        return;
    gtk->gtk_widget_realize(dialog);
    GdkWindow* box = gtk->gtk_widget_get_window(dialog);
    if (!box) return;
    OpenAsOfNow(dialog, box);
    if (owner == 0) return;
    if (GdkWindow* game = gtk->gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(owner))) {
        gtk->gdk_window_set_transient_for(box, game);
        gtk->g_object_unref(game);
    }
}

// Boxes stay above the game (a box behind a full-screen window could not be
// answered) and open in the middle of the screen.
void PlaceAboveTheGame(GtkWidget* dialog, const std::string& title, uint64_t owner) {
    gtk->gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk->gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk->gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk->gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    BelongTo(dialog, owner);
}

// The label that holds a message box's text: the first in its message area.
GtkWidget* MessageLabel(GtkWidget* dialog) {
    GList* children = gtk->gtk_container_get_children(
        GTK_CONTAINER(gtk->gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))));
    GtkWidget* label = children ? GTK_WIDGET(children->data) : nullptr;
    gtk->g_list_free(children);
    return label;
}

// A text view holding `text`, wrapped as `wrap` says, in a view that scrolls it
// up and down (its scroll bar as `bar` says) and fills the dialog's content.
GtkWidget* AddScrolledText(GtkWidget* dialog, const std::string& text, GtkWrapMode wrap, GtkPolicyType bar) {
    GtkWidget* scroller = gtk->gtk_scrolled_window_new(nullptr, nullptr);
    gtk->gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, bar);
    GtkWidget* view = gtk->gtk_text_view_new();
    gtk->gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), wrap);
    gtk->gtk_text_buffer_set_text(gtk->gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
    gtk->gtk_container_add(GTK_CONTAINER(scroller), view);
    gtk->gtk_box_pack_start(GTK_BOX(gtk->gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scroller, TRUE, TRUE, 4);
    return view;
}

GtkMessageType MessageType(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::kInformation: return GTK_MESSAGE_INFO;
        case DialogIcon::kWarning: return GTK_MESSAGE_WARNING;
        case DialogIcon::kError: return GTK_MESSAGE_ERROR;
        case DialogIcon::kQuestion: return GTK_MESSAGE_QUESTION;
        case DialogIcon::kNone: break;
    }
    return GTK_MESSAGE_OTHER;
}

// Buttons carry their index + 1 as the response, so any answer (0 included)
// maps back without clashing with GTK's own negative responses.
void AddButtons(GtkWidget* dialog, const std::vector<GtkBoxButton>& buttons, int defaultAnswer) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        gtk->gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].utf8Label.c_str(), static_cast<int>(i) + 1);
        if (buttons[i].answer == defaultAnswer) gtk->gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(i) + 1);
    }
}

int AnswerOf(int response, const std::vector<GtkBoxButton>& buttons, int closedAnswer) {
    if (response >= 1 && static_cast<size_t>(response) <= buttons.size())
        return buttons[static_cast<size_t>(response) - 1].answer;
    return closedAnswer;
}

void FocusDefault(GtkWidget* dialog, int defaultAnswer, const std::vector<GtkBoxButton>& buttons) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].answer == defaultAnswer)
            if (GtkWidget* b = gtk->gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), static_cast<int>(i) + 1))
                gtk->gtk_widget_grab_focus(b);
}

std::string TextOf(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk->gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk->gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text ? text : "";
    gtk->g_free(text);
    return result;
}

struct LimitCheck {
    const std::function<bool(const std::string&)>* fits;
};

// Typing that would break the limit is cut, one character at a time from its
// end, to what still fits.
void KeepWithinLimit(GtkTextBuffer* buffer, GtkTextIter* where, gchar* text, gint length, gpointer data) {
    const auto* check = static_cast<LimitCheck*>(data);
    const std::string before = TextOf(buffer);
    std::string inserted(text, length < 0 ? std::char_traits<char>::length(text) : static_cast<size_t>(length));
    const int offset = gtk->gtk_text_iter_get_offset(where);
    gchar* head = gtk->g_utf8_substring(before.c_str(), 0, offset);
    const std::string prefix = head;
    gtk->g_free(head);
    const std::string suffix = before.substr(prefix.size());
    std::string kept = inserted;
    while (!kept.empty() && !(*check->fits)(prefix + kept + suffix)) {
        const char* last = gtk->g_utf8_find_prev_char(kept.c_str(), kept.c_str() + kept.size());
        kept.resize(last ? static_cast<size_t>(last - kept.c_str()) : 0);
    }
    if (kept.size() == inserted.size()) return;
    gtk->g_signal_stop_emission_by_name(buffer, "insert-text");
    if (kept.empty()) return;
    gtk->g_signal_handlers_block_matched(buffer, kByFunctionAndData, 0, 0, nullptr, reinterpret_cast<gpointer>(KeepWithinLimit), data);
    gtk->gtk_text_buffer_insert(buffer, where, kept.c_str(), static_cast<gint>(kept.size()));
    gtk->g_signal_handlers_unblock_matched(buffer, kByFunctionAndData, 0, 0, nullptr, reinterpret_cast<gpointer>(KeepWithinLimit), data);
}

// How often an open dialog looks for a terminating signal. The handler itself
// may do nothing but set a flag, so the dialog's loop looks at it.
constexpr guint kSignalWatchMs = 50;

gboolean AnswerTerminationSignal(gpointer dialog) {
    if (TerminationSignalArrived()) gtk->gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_CONTINUE;
}

// gtk_dialog_run, closed as by its close button once a terminating signal has
// come (then not shown at all): the shutdown the signal asks for must not wait
// for a player, and a dialog that asks again is answered again.
int RunDialog(GtkWidget* dialog) {
    if (TerminationSignalArrived()) return GTK_RESPONSE_DELETE_EVENT;
    const guint watch = gtk->g_timeout_add(kSignalWatchMs, AnswerTerminationSignal, dialog);
    const int response = gtk->gtk_dialog_run(GTK_DIALOG(dialog));
    gtk->g_source_remove(watch);
    return response;
}

// What the installed fonts let a box do.
enum class BoxFonts {
    kDrawable,
    kNone,          // GTK would draw no text (and size the box to nothing sensible)
    kNotWaitedFor,  // a terminating signal came while they were read
};

// GTK lays its text out with the installed fonts, read through fontconfig,
// which keeps what it read for the whole process. The engine reads them once,
// on a thread of its own, from the start-up on (StartInstalledFontListing); a
// box opened meanwhile (the close button pressed during the start-up) waits
// for that reading instead of starting a second one of the same fonts beside
// it, which took as long again and could not be left. A terminating signal
// ends the wait: the shutdown it asks for needs no box.
BoxFonts AwaitBoxFonts() {
    StartInstalledFontListing();
    if (!AwaitInstalledFontListingFor(0)) {
        // Reading them anew (after fonts changed) can take a minute: the
        // player learns why no box has come yet.
        std::fprintf(stderr, "qorvel: the box waits until the installed fonts are read\n");
        std::fflush(stderr);
        while (!AwaitInstalledFontListingFor(kSignalWatchMs))
            if (TerminationSignalArrived()) return BoxFonts::kNotWaitedFor;
    }
    return InstalledFontsServeToolkits() ? BoxFonts::kDrawable : BoxFonts::kNone;
}

// Before a box: the installed fonts read, GTK opened. kGtkNotShown when no
// installed font serves GTK (the caller falls back to a box that needs none),
// `ifNotWaited` when a terminating signal came while the fonts were read.
std::optional<int> RefusedBeforeTheBox(int ifNotWaited) {
    switch (AwaitBoxFonts()) {
        case BoxFonts::kDrawable: return std::nullopt;
        case BoxFonts::kNotWaitedFor: return ifNotWaited;
        case BoxFonts::kNone: break;
    }
    static bool said = false;
    if (!said) std::fprintf(stderr, "qorvel: no installed font serves GTK's boxes (TrueType or CFF); boxes fall back\n");
    said = true;
    return kGtkNotShown;
}

// One box: the installed fonts awaited, GTK opened, then `box`, the GTK calls
// from the box's making to its going, whose answer it returns. `ifClosed`
// when a terminating signal came while the fonts were read, or the display
// went away on the way (the handler jumps back here); kGtkNotShown when GTK
// cannot draw the box. `box` keeps no object that needs destroying while it
// calls GTK.
template <typename Box>
int ShowBox(int ifClosed, const Box& box) {
    if (const std::optional<int> refused = RefusedBeforeTheBox(ifClosed)) return *refused;
    const volatile int lost = ifClosed;  // kept in memory across the jump
    if (setjmp(gLeaveBox) != 0) return lost;
    if (!GtkReady()) return kGtkNotShown;
    return box();
}

}  // namespace

bool GtkWasOpened() { return gOwner.ready; }

int ShowGtkMessageBox(const std::string& caption, const std::string& text, DialogIcon icon,
                      const std::vector<GtkBoxButton>& buttons, int defaultAnswer, int closedAnswer, uint64_t owner) {
    return ShowBox(closedAnswer, [&] {
        GtkWidget* dialog = gtk->gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageType(icon),
                                                        GTK_BUTTONS_NONE, "%s", text.c_str());
        PlaceAboveTheGame(dialog, caption, owner);
        AddButtons(dialog, buttons, defaultAnswer);
        if (GtkWidget* label = MessageLabel(dialog)) FitTextToTheScreen(*gtk, dialog, label);
        FocusDefault(dialog, defaultAnswer, buttons);
        const int answer = AnswerOf(RunDialog(dialog), buttons, closedAnswer);
        Close(dialog);
        return answer;
    });
}

int ShowGtkErrorDialog(const std::string& caption, const std::string& text, const std::vector<GtkBoxButton>& buttons,
                       int defaultAnswer, int closedAnswer, const std::function<void(const std::string&)>& copy,
                       uint64_t owner) {
    return ShowBox(closedAnswer, [&] {
        constexpr int kCopyResponse = 1000;
        GtkWidget* dialog = gtk->gtk_dialog_new();
        PlaceAboveTheGame(dialog, caption, owner);
        SizeWithinTheScreen(*gtk, dialog, 420, 360);
        GtkWidget* view = AddScrolledText(dialog, text, GTK_WRAP_WORD_CHAR, GTK_POLICY_AUTOMATIC);
        gtk->gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
        gtk->gtk_dialog_add_button(GTK_DIALOG(dialog), "_Copy", kCopyResponse);
        AddButtons(dialog, buttons, defaultAnswer);
        gtk->gtk_widget_show_all(dialog);
        FocusDefault(dialog, defaultAnswer, buttons);
        int response;
        while ((response = RunDialog(dialog)) == kCopyResponse)
            if (copy) copy(text);
        const int answer = AnswerOf(response, buttons, closedAnswer);
        Close(dialog);
        return answer;
    });
}

int ShowGtkInputDialog(const std::string& title, const std::string& message, const std::string& defaultText,
                       int limitChars, std::string* typed, uint64_t owner) {
    // A terminating signal, or the display's loss, leaves it as OK would: with
    // the text as it stands, or as it was when it cannot be read any more.
    *typed = defaultText;
    return ShowBox(1, [&] {
        GtkWidget* dialog = gtk->gtk_dialog_new();
        PlaceAboveTheGame(dialog, title, owner);
        // Only OK leaves it: no close button, and Escape is answered by asking again.
        gtk->gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
        GtkWidget* area = gtk->gtk_dialog_get_content_area(GTK_DIALOG(dialog));
        GtkWidget* label = gtk->gtk_label_new(message.c_str());
        gtk->gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk->gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
        gtk->gtk_box_pack_start(GTK_BOX(area), label, TRUE, TRUE, 6);
        GtkWidget* entry = gtk->gtk_entry_new();
        if (limitChars > 0) gtk->gtk_entry_set_max_length(GTK_ENTRY(entry), limitChars);
        gtk->gtk_entry_set_text(GTK_ENTRY(entry), defaultText.c_str());
        gtk->gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk->gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 6);
        gtk->gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
        gtk->gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        // Measured with everything in it shown, before the box itself is.
        gtk->gtk_widget_show_all(area);
        FitTextToTheScreen(*gtk, dialog, label);
        gtk->gtk_widget_show_all(dialog);
        gtk->gtk_widget_grab_focus(entry);
        while (RunDialog(dialog) != GTK_RESPONSE_OK && !TerminationSignalArrived()) {
        }
        *typed = gtk->gtk_entry_get_text(GTK_ENTRY(entry));
        Close(dialog);
        return 1;
    });
}

int ShowGtkCommentDialog(const std::string& title, const std::string& text, const std::string& okLabel,
                         const std::string& cancelLabel, const std::function<bool(const std::string&)>& fitsLimit,
                         std::string* edited, uint64_t owner) {
    // Escape, a terminating signal and the display's loss close it as Cancel;
    // OK alone keeps the edited text.
    LimitCheck check{&fitsLimit};
    return ShowBox(0, [&] {
        GtkWidget* dialog = gtk->gtk_dialog_new();
        PlaceAboveTheGame(dialog, title, owner);
        gtk->gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
        SizeWithinTheScreen(*gtk, dialog, 460, 200);
        GtkWidget* view = AddScrolledText(dialog, text, GTK_WRAP_CHAR, GTK_POLICY_ALWAYS);
        gtk->gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
        GtkTextBuffer* buffer = gtk->gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        gtk->g_signal_connect_data(buffer, "insert-text", G_CALLBACK(KeepWithinLimit), &check, nullptr,
                                   GConnectFlags(0));
        gtk->gtk_dialog_add_button(GTK_DIALOG(dialog), okLabel.c_str(), GTK_RESPONSE_OK);
        gtk->gtk_dialog_add_button(GTK_DIALOG(dialog), cancelLabel.c_str(), GTK_RESPONSE_CANCEL);
        gtk->gtk_widget_show_all(dialog);
        gtk->gtk_widget_grab_focus(view);
        const int response = RunDialog(dialog);
        int result = 0;
        if (response == GTK_RESPONSE_OK) {
            *edited = TextOf(buffer);
            result = 1;
        }
        gtk->g_signal_handlers_disconnect_matched(buffer, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &check);
        Close(dialog);
        return result;
    });
}
