#!/usr/bin/env bash
# The real executable opens a popup menu under Xvfb: a right click in the
# window opens it, Down twice moves past "Skip page" to "Music", Enter chooses,
# and the game shows the menu command it received in its title. The game holds
# still while the popup is open, so nothing here races the clock.
# usage: menu_popup_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd)
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tests/e2e/make_fixture_game.sh" "$build" "$source_dir/tests/e2e/menu_popup_game.txt" "$work/game" ||
  exit 1

cat "$(dirname "$0")/window_search.sh" - > "$work/drive.sh" <<'DRIVE'
set -uo pipefail
work=$1
cd "$work/game"
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy ./qorvel 2>"$work/stderr.txt" &
pid=$!
finish() { # code message
  echo "$2"
  kill -9 $pid 2>/dev/null
  exit $1
}
window=$(wait_for_window 30 --onlyvisible --name '^QorvelMenu$')
[ -n "$window" ] || finish 1 "the game window never appeared"
xdotool mousemove --window "$window" 100 80
# The game samples the button once a frame: hold it until the popup is there.
xdotool mousedown 3
popup=$(wait_for_window 30 --onlyvisible --name '^menu$')
xdotool mouseup 3
[ -n "$popup" ] || finish 1 "the popup never opened"
xdotool key Down
xdotool key Down
xdotool key Return
chosen=$(wait_for_window 30 --name '^(Chose22|Other)$')
[ -n "$chosen" ] || finish 1 "the game never showed the menu command"
title=$(xdotool getwindowname "$chosen")
kill $pid 2>/dev/null
wait $pid 2>/dev/null
[ "$title" = Chose22 ] || finish 1 "the game received another menu command ($title)"
echo "the game received the chosen item"
exit 0
DRIVE
bash "$source_dir/tests/support/virtual_display_within.sh" 110 -s 640x480x24 bash "$work/drive.sh" "$work"
drive=$?
if [ $drive -ne 0 ]; then cat "$work/stderr.txt"; exit 1; fi
exit 0
