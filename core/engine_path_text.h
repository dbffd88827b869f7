// Script texts that name files: the engine's form of a path.
#pragma once

// Lower-cases ASCII letters and turns every "/" outside a two-byte character
// into "\", in place.
void NormaliseScriptPath(char* text);
