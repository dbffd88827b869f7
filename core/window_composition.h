// The frame's composition step: each shown window's screen layer is composed
// again where it changed.
#pragma once

// Window `index` (0..3) counts as hidden when it is not shown, has no screen
// layer or its screen layer is not visible. A window that is not hidden is
// marked as showing a frame and, when its screen layer changed, the layer's
// dirty rectangle is composed. Returns -1 when composing failed, else the quit
// flag.
int ComposeWindowLayers(int index);
