#!/usr/bin/env bash
# The real executable shows a menu bar above its picture under Xvfb. The window
# is the picture's height plus the bar's; the mouse on game pixel (100, 80)
# reaches the script as (100, 80); the picture of the window (bar, then the
# picture below it) matches the reference picture; F10 opens the first menu and
# the keyboard chooses in it; a click on the bar opens it and the mouse chooses
# in the next menu; Alt pressed and released alone opens it and Right moves to
# a bar item without a submenu that Enter chooses. The keys of a choice are
# typed in one go, as fast as the X server takes them. Each choice shows in the
# game's title. The game holds still at every moment the test looks at (it
# waits for the next menu command), and a menu holds the game while it is open.
# usage: menu_bar_test.sh BUILD_DIR SOURCE_DIR [--write-reference]
set -uo pipefail
build=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd) mode=${3:-check}
for tool in Xvfb xdotool import convert compare fc-match; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
reference="$source_dir/tests/e2e/reference/menu_bar.png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tests/e2e/make_fixture_game.sh" "$build" "$source_dir/tests/e2e/menu_bar_game.txt" "$work/game" ||
  exit 1
convert -size 320x240 xc:'#28406c' "$work/game/bg.png"
convert -size 12x12 xc:'#ff0000' "$work/game/mark.png"

cat "$(dirname "$0")/window_search.sh" - > "$work/drive.sh" <<'DRIVE'
set -uo pipefail
import_program=$(command -v import)
import() { timeout 20 "$import_program" "$@"; }
work=$1
cd "$work/game"
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy ./qorvel 2>"$work/stderr.txt" &
pid=$!
finish() { # code message
  echo "$2"
  kill -9 $pid 2>/dev/null
  exit $1
}
# The waits are generous bounds for a busy machine, not timings.
window=$(wait_for_window 90 --onlyvisible --name '^QorvelBar$')
[ -n "$window" ] || finish 1 "the game window never appeared"
wait_title() { # title
  local found
  found=$(wait_for_window 60 --name "^($1|Other)\$")
  [ -n "$found" ] || finish 1 "the game never showed $1"
  [ "$(xdotool getwindowname "$window")" = "$1" ] || finish 1 "the game showed $(xdotool getwindowname "$window"), not $1"
}
open_menu() { # what opened it
  local menu
  menu=$(wait_for_window 60 --onlyvisible --name '^menu$')
  [ -n "$menu" ] || finish 1 "$1 opened no menu"
  echo "$menu"
}

# The bar adds its height to the window; the picture keeps its own.
# The mouse reaches a game only while one of its windows has the focus, and
# nothing focuses this one but the game: a started game takes the focus, also
# under a window manager, which gives none of its own to a window without a
# taskbar button like this frameless one.
# SDL reads the pointer again only after a device motion, which a warp is not:
# the last pixel is moved as a device would.
xdotool mousemove --window "$window" 99 101
xdotool mousemove_relative 1 1
wait_title At100x80
echo "the mouse reaches the script in game pixels"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 320x262 ] || finish 1 "the window is $geometry, not 320x262"

# The window's picture once it stopped changing.
previous=""
for i in $(seq 1 600); do
  if import -window "$window" -depth 8 "$work/shot$i.png" 2>/dev/null; then
    if [ -n "$previous" ] && [ "$(compare -metric AE "$previous" "$work/shot$i.png" null: 2>&1)" = 0 ]; then
      cp "$work/shot$i.png" "$work/bar.png"
      break
    fi
    previous="$work/shot$i.png"
  fi
  sleep 0.05
done
[ -f "$work/bar.png" ] || finish 1 "no still picture of the window"

timeout 20 xdotool windowfocus --sync "$window" 2>/dev/null
# F10: the first menu, its first item selected; Down to "Music", Enter. The
# keys go in one go, with no wait for the menu: they are the menu's however
# fast they come.
xdotool key F10 Down Return
wait_title Chose22
echo "F10 and the keyboard chose Music"

# A click on the bar's first item, Right to the next menu, a click on its
# second item ("Small").
xdotool mousemove --window "$window" 10 10 click 1
first=$(open_menu "a click on the bar")
xdotool key Right
for i in $(seq 1 600); do
  second=$(xdotool search --onlyvisible --name '^menu$' | head -n 1)
  [ -n "$second" ] && [ "$second" != "$first" ] && break
  sleep 0.05
done
[ -n "$second" ] && [ "$second" != "$first" ] || finish 1 "Right did not open the next menu"
xdotool mousemove --window "$second" 30 34
xdotool click 1
wait_title Chose32
echo "a click opened the bar and a click chose Small"

# Alt alone: the first menu; Right twice reaches "Help", which Enter chooses.
# Right swaps the open list twice: no key is lost while one list goes and the
# next comes.
timeout 20 xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key alt Right Right Return
wait_title Chose41
echo "Alt and the keyboard chose Help"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
DRIVE
bash "$source_dir/tests/support/virtual_display_within.sh" 280 -s 640x480x24 bash "$work/drive.sh" "$work"
drive=$?
if [ $drive -ne 0 ]; then cat "$work/stderr.txt"; exit 1; fi

if [ "$mode" = --write-reference ]; then
  cp "$work/bar.png" "$reference"
  echo "reference written"
  exit 0
fi
# Where the picture starts: the red corner square just below the bar.
corner=$(convert "$work/bar.png" -format '%[fx:int(255*p{2,24}.r)],%[fx:int(255*p{2,24}.g)],%[fx:int(255*p{2,21}.r)]' info:)
IFS=, read -r red green above <<<"$corner"
# Row 21 is the bar's bottom line, not the picture's red.
if [ "$red" -lt 200 ] || [ "$green" -gt 60 ] || [ "$above" -gt 200 ]; then
  echo "the picture does not start below the bar"
  exit 1
fi
# The reference was drawn with this face; another face draws other letters.
if [ "$(fc-match -f '%{family}' sans-serif)" != "DejaVu Sans" ]; then
  echo "the bar's face is not DejaVu Sans: the picture is not compared"
  exit 0
fi
count=$(compare -metric AE -fuzz 10% "$work/bar.png" "$reference" null: 2>&1 | sed 's/[^0-9].*//')
echo "the window against its reference: $count pixels differ"
if [ -z "$count" ] || [ "$count" -gt 12 ]; then
  mkdir -p "$build/e2e-menu-bar"
  cp "$work/bar.png" "$build/e2e-menu-bar/"
  echo "the picture of this run is in $build/e2e-menu-bar"
  exit 1
fi
exit 0
