// Inside the window system: the window's state as the desktop holds it, and
// the engine's requests until the desktop is seen to carry them out. Not for
// use outside platform/.
#pragma once
#include "platform/window_internal.h"

// Window thread: news of the window's state (minimised, maximised, normal).
// The desktop's own change is a system command the procedure may refuse;
// the window then goes back to the state the engine wants.
void TakeStateNews(PlatformWindow& window, ShowState state);
// Window thread: news of the client's size. False when the size is not the
// window's yet: the desktop is on its way to a size the engine asked for.
bool TakeSizeNews(PlatformWindow& window, const HostEvent& event);
// Window thread, for the backends: some news of the window came with this
// number (see WindowBackendOps::nextSerial); `configured`: news of its place
// or size, the one answer a size or a place asked of the desktop waits for.
void NoteWindowNews(PlatformWindow& window, uint64_t serial, bool configured = true);

// Window thread: the engine's requests, carried out by the backend and
// watched until the desktop shows them (see ConfirmAsks).
void AskState(PlatformWindow& window, ShowState state);
// Window thread: the desktop's next news is judged against the state the
// engine wants (the window is shown again), without asking anything yet.
void AwaitState(PlatformWindow& window);
void AskClientSize(PlatformWindow& window);
void AskFramePlace(PlatformWindow& window, int x, int y);
// Window thread, at each pump once the news is taken.
void ConfirmAsks();

// Window thread: the window is about to be hidden: where its frame stands
// is kept, as the desktop lets it go (see RecordedFramePlace).
void NoteWithdrawal(PlatformWindow& window);
// Window thread: where the record puts the frame's top-left corner: where it
// stood as the desktop let the window go (or was put since), else the
// client's place less the frame's insets.
void RecordedFramePlace(PlatformWindow& window, int* x, int* y);
// Window thread: takes the frame's place from the desktop while it shows the
// window in its normal state.
void NoteNormalFramePlace(PlatformWindow& window);
