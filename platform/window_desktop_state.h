// Inside the window system: the window's state as the desktop holds it. Not
// for use outside platform/.
#pragma once
#include "platform/window_internal.h"

// Window thread. A host event that tells of the window's state (minimised,
// maximised, restored) or its size: the desktop's state is taken as the truth
// and the window's record and procedure follow it. False when the event is
// done with (or the window went away); true when a size is left for the
// caller to take.
bool FollowDesktopState(WindowHandle handle, const HostEvent& event);

// Window thread: the engine's own minimise, maximise and restore, carried out
// by the backend once it can take them (see AskRestore).
void AskMinimize(PlatformWindow& window);
void AskMaximize(PlatformWindow& window);
void AskRestore(PlatformWindow& window);

// Window thread: asks the backend for the record's client size, and checks
// at the next pumps that the desktop gave it (see ConfirmAskedSizes).
void AskClientSize(PlatformWindow& window);
// Window thread, at each pump before the news is taken.
void ConfirmAskedSizes();

// Window thread: the window is about to be hidden: where its frame stands
// is kept, as the desktop lets it go (see WithdrawnFramePlace).
void NoteWithdrawal(PlatformWindow& window);
// Window thread: where the frame of a window the desktop no longer shows
// stood (or was put since); false while the window is shown, or when the
// place is not known.
bool WithdrawnFramePlace(const PlatformWindow& window, int* x, int* y);

// Window thread: takes the frame's place from the desktop while it shows the
// window in its normal state (see window_desktop_state.cpp).
void NoteNormalFramePlace(PlatformWindow& window);
// Window thread, at each pump: puts frames the desktop left elsewhere back
// where the engine put them.
void ConfirmFramePlaces();
