// Takes a test's stand-in menu chooser away again however the test ends, so
// the next test's menus open as if nobody were choosing.
#pragma once
#include "platform/menus.h"

struct ChooserReset {
    ~ChooserReset() { SetNullMenuChooser(nullptr); }
};
