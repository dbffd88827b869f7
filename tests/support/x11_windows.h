// What the X server itself shows, asked on a connection of the test's own, so
// that a toolkit's idea of its windows does not count.
#pragma once

// Whether the server on DISPLAY shows a mapped top-level window of exactly this size.
bool ServerShowsTopLevelOfSize(int width, int height);
// Whether it shows a mapped top-level window with exactly this place and size.
bool ServerShowsTopLevelAt(int x, int y, int width, int height);
