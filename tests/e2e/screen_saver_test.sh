#!/usr/bin/env bash
# A game built as a screen saver (its appended block carries a preview picture)
# under Xvfb: without a switch and with "/config" (the desktop's "Settings"
# button) the version box really appears, with no window of the game's, and
# the program ends once the box is closed; with "/s" the game's window covers
# the whole desktop. The box holds the program until the test closes it and
# the game waits for the test's signal, so nothing here races the clock.
# usage: screen_saver_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd)
for tool in Xvfb xdotool xprop; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tests/e2e/make_fixture_game.sh" "$build" "$source_dir/tests/e2e/fixture_game.txt" "$work/plain" ||
  exit 1

# A preview of 4 x 2 pixels, 24 bits, rows without padding.
le32() { local shift; for shift in 0 8 16 24; do printf "\\$(printf %03o $((($1 >> shift) & 255)))"; done; }
{
  printf 'BM'; le32 78; le32 0; le32 54
  le32 40; le32 4; le32 2; printf '\x01\x00\x18\x00'; le32 0; le32 24; le32 0; le32 0; le32 0; le32 0
  for i in $(seq 1 8); do printf '\x20\x40\x80'; done
} > "$work/preview.bmp"
mkdir -p "$work/saver"
"$build/qv-pack" append --preview "$work/preview.bmp" "$work/plain/qorvel" "$work/plain/data.qpf" \
  "$work/saver/qorvel" || exit 1
chmod +x "$work/saver/qorvel"
cp -r "$work/plain/qvbin" "$work/saver/qvbin"

cat "$(dirname "$0")/window_search.sh" - > "$work/drive.sh" <<'DRIVE'
set -uo pipefail
work=$1
cd "$work/saver"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
pid=""
finish() { # code message
  echo "$2"
  [ -n "$pid" ] && kill -9 $pid 2>/dev/null
  echo "--- the program's standard error:"
  cat "$work/stderr.txt"
  exit $1
}
# Waits (a generous bound, not a timing) until the program has ended; fails
# when it has not.
wait_for_end() { # what
  for i in $(seq 1 600); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $pid 2>/dev/null && finish 1 "$1: the program did not end"
  wait $pid
  local rc=$?
  [ $rc -eq 0 ] || finish 1 "$1: the program ended with $rc"
  pid=""
}

# The version box: a window of this process whose (UTF-8) title is "情報";
# xdotool matches only Latin-1 names, so xprop reads it.
for switch in "" /config; do
  ./qorvel $switch 2>"$work/stderr.txt" &
  pid=$!
  box=""
  for i in $(seq 1 600); do
    for candidate in $(xdotool search --onlyvisible --pid $pid 2>/dev/null); do
      xprop -id "$candidate" _NET_WM_NAME 2>/dev/null | grep -q '= "情報"$' && box=$candidate
    done
    [ -n "$box" ] && break
    kill -0 $pid 2>/dev/null || finish 1 "switch '$switch': the program ended without showing the version box"
    sleep 0.1
  done
  [ -n "$box" ] || finish 1 "switch '$switch': the version box never appeared"
  shown=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | wc -l)
  [ "$shown" -eq 1 ] || finish 1 "switch '$switch': $shown windows shown, only the box expected"
  echo "switch '$switch': the version box is shown"
  # Still open: the box waits for the player.
  kill -0 $pid 2>/dev/null || finish 1 "switch '$switch': the program ended with the box open"
  xdotool windowfocus --sync "$box" 2>/dev/null || finish 1 "switch '$switch': the box cannot take the keyboard"
  xdotool key Return
  wait_for_end "switch '$switch'"
  echo "switch '$switch': the program ended after the box"
done

# "/s": the game runs on the whole desktop (1024 x 768 here; the game is
# configured for 320 x 240).
./qorvel /s 2>"$work/stderr.txt" &
pid=$!
window=$(wait_for_window 90 --onlyvisible --name '^QorvelFixture$')
[ -n "$window" ] || finish 1 "/s: the game window never appeared"
geometry=$(xdotool getwindowgeometry --shell "$window")
width=$(echo "$geometry" | sed -n 's/^WIDTH=//p')
height=$(echo "$geometry" | sed -n 's/^HEIGHT=//p')
[ "$width" = 1024 ] && [ "$height" = 768 ] || finish 1 "/s: the window is ${width}x${height}, not the desktop's 1024x768"
echo "/s: the window covers the desktop"
kill -TERM $pid
wait_for_end "/s"
exit 0
DRIVE
bash "$source_dir/tests/support/virtual_display_within.sh" 200 -s 1024x768x24 bash "$work/drive.sh" "$work"
