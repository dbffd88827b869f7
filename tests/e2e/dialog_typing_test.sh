#!/usr/bin/env bash
# The real executable's GTK input and comment dialogs, typed into under Xvfb
# through the keyboard (XTEST), with ASCII, Japanese and half-width characters
# (the last two through the input method's Unicode entry).
# The game shows what each dialog handed back in its title; the test turns the
# title back into Shift-JIS with iconv and compares the bytes with what it
# typed: the input dialog's answer and text, Escape doing nothing there, its
# limit counted in characters, the comment dialog with two lines, its Cancel
# keeping the text edited last, and its 256-byte limit (line ends as CR LF).
# Each dialog holds the game until the test answers it, so nothing here races
# the clock.
# usage: dialog_typing_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd)
for tool in Xvfb xdotool iconv; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tests/e2e/make_fixture_game.sh" "$build" "$source_dir/tests/e2e/dialog_typing_game.txt" "$work/game" ||
  exit 1

cat "$(dirname "$0")/window_search.sh" - > "$work/drive.sh" <<'DRIVE'
set -uo pipefail
work=$1
# The characters the virtual keyboard has no key for are typed through the
# input method's Unicode entry (Ctrl+Shift+U, the hex digits, Space), as a
# player without a Japanese keyboard would type them. (Spare keys remapped to
# them with xmodmap lost a character in about one run of six on a loaded
# machine.) Prints the keys for "xdotool key".
unicode_keys() { # code points in hex, e.g. 65E5
  local cp
  for cp in "$@"; do
    cp=${cp,,}
    printf 'ctrl+shift+u'
    printf ' %s' $(fold -w1 <<<"$cp")
    printf ' space '
  done
}
# Each step's keys go in one xdotool call, a command after another (its "type"
# takes the rest of the line, so it comes last): every call is a new X client,
# and on a busy machine each start takes seconds. The keys still come one by
# one, 30 ms apart, each release sent at once after its press; the server's key
# repeat is off (with_virtual_display.sh).
keys() { xdotool key --delay 30 "$@"; }

cd "$work/game"
GTK_IM_MODULE=gtk-im-context-simple SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy ./qorvel 2>"$work/stderr.txt" &
pid=$!
finish() { # code message
  echo "$2" >&2
  kill -9 $pid 2>/dev/null
  exit $1
}

# Waits for the game's dialog with the title given and gives it the keyboard.
# The waits are generous bounds for a busy machine, not timings.
open_dialog() { # title
  local dialog="" candidate
  # xdotool matches only names in Latin-1 (WM_NAME); the UTF-8 name is read
  # with xprop.
  for i in $(seq 1 600); do
    for candidate in $(xdotool search --onlyvisible --pid $pid 2>/dev/null); do
      xprop -id "$candidate" _NET_WM_NAME 2>/dev/null | grep -Eq "= \"$1\"$" && dialog=$candidate
    done
    [ -n "$dialog" ] && break
    kill -0 $pid 2>/dev/null || finish 1 "the game ended while waiting for the dialog $1"
    sleep 0.1
  done
  [ -n "$dialog" ] || finish 1 "the dialog $1 never opened"
  xdotool windowfocus --sync "$dialog" || finish 1 "the dialog $1 cannot take the keyboard"
  echo "$dialog"
}
# Checks that the game's title for a step is "R<step>|" followed by the UTF-8
# text given and a closing "|", byte for byte once both are Shift-JIS.
expect_title() { # step expected-utf8
  local shown
  shown=$(wait_for_window 60 --name "^R$1\\|")
  [ -n "$shown" ] || finish 1 "the game never showed step $1"
  xdotool getwindowname "$shown" | head -c -1 | iconv -f UTF-8 -t CP932 > "$work/got$1" ||
    finish 1 "step $1: the title is no Shift-JIS text"
  printf '%s' "R$1|$2|" | iconv -f UTF-8 -t CP932 > "$work/want$1" || finish 1 "step $1: bad expectation"
  if ! cmp -s "$work/got$1" "$work/want$1"; then
    echo "step $1 wanted:"; od -An -tx1 "$work/want$1"
    echo "step $1 got:"; od -An -tx1 "$work/got$1"
    finish 1 "step $1: the game received other bytes"
  fi
  echo "step $1 received the bytes typed"
}

# 1: ASCII, Japanese (two of them with a 0x5C second byte) and a half-width
# katakana; Escape in between neither closes the dialog nor loses the text.
# The "A" is held longer than a key takes to repeat, as a busy machine may
# hold any key the test types between its press and its release: it must
# arrive once (a repeated digit of a character's code lost the character).
open_dialog QvInput1 > /dev/null
xdotool keydown shift+a sleep 1 keyup shift+a type --delay 30 'b 9~'
keys Escape $(unicode_keys 65E5 672C 8A9E 30BD 8868 FF71) Return # 日本語ソ表ｱ
expect_title 1 "1|11|Ab 9~日本語ソ表ｱ"

# 2: a limit of five characters keeps five characters (eight bytes here).
open_dialog QvInput2 > /dev/null
keys x $(unicode_keys 65E5 672C 8A9E) y z Return # 日本語
expect_title 2 "1|5|x日本語y"

# 3: two lines typed after the offered text; Ctrl+Tab leaves the text for the
# OK button and Enter presses it.
open_dialog コメント編集 > /dev/null
keys ctrl+End 1 $(unicode_keys 65E5 672C) Return s e c o n d space $(unicode_keys 30BD) ctrl+Tab Return # 日本, ソ
expect_title 3 "1|15|メモ1日本"$'\r\n'"second ソ"

# 4: Cancel (Escape) answers 0 and the text edited last stays.
open_dialog コメント編集 > /dev/null
keys a b c Escape
expect_title 4 "0|15|メモ1日本"$'\r\n'"second ソ"

# 5: 250 bytes offered; a line end takes two bytes and two Japanese
# characters four, which fills 256: nothing typed after that is kept (a line
# end counted as one byte would let the "z" in).
digits=0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789
offered=$digits$digits${digits:0:50}
open_dialog コメント編集 > /dev/null
keys ctrl+End Return $(unicode_keys 65E5 672C 8A9E) z ctrl+Tab Return # 日本語
# The game leaves the first 200 characters out of its title.
expect_title 5 "1|254|${offered:200}"$'\r\n'"日本"

kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
DRIVE
bash "$source_dir/tests/support/virtual_display_within.sh" 200 -s 640x480x24 bash "$work/drive.sh" "$work"
drive=$?
if [ $drive -ne 0 ]; then
  echo "--- the game's standard error:"
  cat "$work/stderr.txt"
  exit 1
fi
exit 0
