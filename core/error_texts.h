// The error-text table: the text of each error code, from the game's error-text
// file, a few built-in texts and the generic text for a code without one.
#pragma once

// The error-text table holds this many records; further records are ignored.
inline constexpr int kErrorTextTableSize = 256;

// Reads "qvbin\qve.qbn" into the error-text table. 0 on success, -1 when the
// file cannot be read (reported as 104060). Records past the file's end or past
// the table's 256 entries are ignored.
int LoadErrorTexts();
// The text of a code: a built-in text, else the file's text, else the generic
// internal-error text.
const char* FindErrorText(int code);
// The generic text shown for a code without a text (or whose text does not take
// the report's arguments).
const char* GenericErrorText();

// Forgets the error-text table.
void ResetErrorTexts();
