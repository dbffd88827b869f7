#!/usr/bin/env bash
# The real executable types message text into a real window (SDL under Xvfb).
# The game types a two-line Japanese message, waits for a click, types the
# second page's first line and waits for a click, types its second line, waits
# for Enter, types a slow third page that Ctrl held skips, and ends itself with
# code 0. The game holds still at every moment the test looks at until the test
# lets it go. Pictures of the window when each page is complete must match the
# reference pictures in tests/e2e/reference/ (made once from the engine's own
# output and checked by eye) within a small tolerance; the first page must
# still be shown, unchanged, after a press outside the window (nothing moves on
# without the click); the second page part-way holds some but not all of its
# ink, and the ink only grows while it is typed.
#
# usage: message_text_test.sh BUILD_DIR SOURCE_DIR [--write-references]
# --write-references stores the pictures of this run as the new references.
set -uo pipefail
build=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd) mode=${3:-check}
for tool in Xvfb xdotool import convert compare fc-list; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
# The references were drawn with this face; another face draws other pictures.
[ -n "$(fc-list IPAGothic)" ] || { echo "the IPA gothic face is not installed"; exit 77; }
references="$source_dir/tests/e2e/reference"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tests/e2e/make_fixture_game.sh" "$build" "$source_dir/tests/e2e/message_text_game.txt" "$work/game" ||
  exit 1
# Plain colours only, so the pictures do not depend on how ImageMagick draws.
convert -size 320x240 xc:'#28406c' "$work/game/bg.png"
convert -size 304x72 xc:'#0c1424' "$work/game/window.png"
convert -size 296x56 xc:none PNG32:"$work/game/text.png"
convert -size 12x12 xc:'#ff0000' "$work/game/mark1.png"
convert -size 12x12 xc:'#00ff00' "$work/game/mark2.png"
convert -size 12x12 xc:'#0000ff' "$work/game/mark3.png"

cat "$(dirname "$0")/window_search.sh" - > "$work/drive.sh" <<'DRIVE'
set -uo pipefail
# A picture of a window that goes away while it is taken can wait for ever:
# every picture gets a bound.
import_program=$(command -v import)
import() { timeout 20 "$import_program" "$@"; }
work=$1
cd "$work/game"
# The frames are drawn without OpenGL (the leak check of a sanitizer build
# cannot name what the GL driver keeps).
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy ./qorvel 2>"$work/stderr.txt" &
pid=$!
finish() { # code message
  echo "$2"
  kill -9 $pid 2>/dev/null
  exit $1
}
# The waits are generous bounds for a busy machine, not timings.
window=$(wait_for_window 90 --onlyvisible --name '^QorvelText$')
[ -n "$window" ] || finish 1 "the game window never appeared"

# Takes pictures of the window until the marker shows the colour given as
# R,G,B (each 0 or 255); the picture that shows it is left in FILE. With LOG,
# every picture's count of second-page ink goes into that file, in order.
wait_for_marker() { # r,g,b file [log]
  local want=$1 file=$2 log=${3:-} r g b deadline=$((SECONDS + 90))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 $pid 2>/dev/null || finish 1 "the game ended while waiting for the marker $want"
    if import -window "$window" -depth 8 "$file" 2>/dev/null; then
      [ -z "$log" ] || page2_ink "$file" >> "$log"
      IFS=, read -r r g b <<<"$(convert "$file" -format '%[fx:int(255*p{309,9}.r)],%[fx:int(255*p{309,9}.g)],%[fx:int(255*p{309,9}.b)]' info:)"
      if [ -n "$b" ] && [ $(( (r > 127) * 255 )),$(( (g > 127) * 255 )),$(( (b > 127) * 255 )) = "$want" ]; then return 0; fi
    fi
    sleep 0.05
  done
  finish 1 "the marker $want never came (the corner showed $r,$g,$b; $SECONDS s after the start)"
}
# Pixels of the text layer's area in the second page's colour (0xFFE080: the
# white of the first page and the dark window are not counted).
page2_ink() { # picture
  convert "$1" -crop 296x56+14+160 +repage -fx '(r > 0.78 && b < 0.66) ? 1 : 0' -format '%[fx:int(mean * w * h + 0.5)]\n' info:
}
# The engine samples the keys once per frame and, as a real reader's press
# does, a press must last across a sample to count: the button or key is held
# until the game has seen it (the marker changed or the game ended).
hold_until() { # down-command up-command condition...
  local down=$1 up=$2
  shift 2
  local seen="" deadline=$((SECONDS + 60))
  $down
  while [ $SECONDS -lt $deadline ]; do
    "$@" && seen=1 && break
    sleep 0.05
  done
  $up 2>/dev/null
  [ -n "$seen" ] || finish 1 "the game never saw \"$down\" (pointer: $(xdotool getmouselocation 2>/dev/null); window at $(xdotool getwindowgeometry "$window" 2>/dev/null | tr '\n' ' '); $SECONDS s after the start)"
}
# The marker given as R,G,B is gone once the corner shows anything else: the
# background, or the next page's marker when the picture came too late to
# catch the background in between. (Looking only for the background, or only
# at red, either missed the moment or took the blue and green markers for gone
# at once, so the press was let go before the game had seen it.)
marker_gone() { # r,g,b
  local r g b
  import -window "$window" -depth 8 "$work/probe.png" 2>/dev/null || return 1
  IFS=, read -r r g b <<<"$(convert "$work/probe.png" -format '%[fx:int(255*p{309,9}.r)],%[fx:int(255*p{309,9}.g)],%[fx:int(255*p{309,9}.b)]' info:)"
  [ -n "$b" ] && [ $(( (r > 127) * 255 )),$(( (g > 127) * 255 )),$(( (b > 127) * 255 )) != "$1" ]
}
game_ended() { ! kill -0 $pid 2>/dev/null; }

wait_for_marker 255,0,0 "$work/page1.png"
echo "page 1 shown"
# Nothing moves on without the reader, and a press outside the window is none.
xdotool mousemove 500 400 mousedown 1
sleep 0.3
xdotool mouseup 1
sleep 0.2
import -window "$window" -depth 8 "$work/page1-later.png" || finish 1 "no second picture of page 1"
xdotool mousemove --window "$window" 160 100
hold_until "xdotool mousedown 1" "xdotool mouseup 1" marker_gone 255,0,0
echo "page 1 left ($SECONDS s after the start)"
wait_for_marker 0,0,255 "$work/page2-part.png" "$work/typing.txt"
page2_ink "$work/page2-part.png" > "$work/part_ink.txt"
echo "page 2 part-way shown"
hold_until "xdotool mousedown 1" "xdotool mouseup 1" marker_gone 0,0,255
wait_for_marker 0,255,0 "$work/page2.png" "$work/typing.txt"
page2_ink "$work/page2.png" > "$work/full_ink.txt"
echo "page 2 shown"
# Enter is the other advance key.
timeout 20 xdotool windowfocus --sync "$window" 2>/dev/null
hold_until "xdotool keydown Return" "xdotool keyup Return" marker_gone 0,255,0
echo "page 2 left ($SECONDS s after the start)"
# The third page types a character a second and then waits for the reader;
# Ctrl held shows it at once and passes the wait, so the game ends soon.
hold_until "xdotool keydown ctrl" "xdotool keyup ctrl" game_ended
game_ended || finish 1 "holding Ctrl did not skip the third page"
wait $pid
echo $? > "$work/exit_code"
exit 0
DRIVE
bash "$source_dir/tests/support/virtual_display_within.sh" 280 -s 640x480x24 bash "$work/drive.sh" "$work"
drive=$?
if [ $drive -ne 0 ]; then cat "$work/stderr.txt"; exit 1; fi
rc=$(cat "$work/exit_code")
if [ "$rc" != 0 ]; then echo "the game ended with $rc"; cat "$work/stderr.txt"; exit 1; fi

if [ "$mode" = --write-references ]; then
  cp "$work/page1.png" "$references/message_page1.png"
  cp "$work/page2.png" "$references/message_page2.png"
  echo "references written"
  exit 0
fi

# Pixels that differ by more than a tenth of the range.
differing() { # a b
  compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | sed 's/[^0-9].*//'
}
failed=0
check() { # picture reference near|far what
  local count
  count=$(differing "$1" "$2")
  [ -n "$count" ] || { echo "$4: the pictures could not be compared"; failed=1; return; }
  echo "$4: $count pixels differ"
  # A page of text is a few thousand pixels: a handful of differing ones is
  # the tolerance, a few hundred show another page.
  if [ "$3" = near ] && [ "$count" -gt 12 ]; then echo "$4: does not match"; failed=1; fi
  if [ "$3" = far ] && [ "$count" -lt 400 ]; then echo "$4: should differ"; failed=1; fi
}
check "$work/page1.png" "$references/message_page1.png" near "page 1 against its reference"
check "$work/page1-later.png" "$references/message_page1.png" near "page 1, half a second later"
check "$work/page1.png" "$references/message_page2.png" far "page 1 against page 2"
check "$work/page2.png" "$references/message_page2.png" near "page 2 against its reference"
# The second page is typed in steps: its ink only grows, and the picture taken
# while it held part-way has some of it but not all.
echo "second-page ink by picture: $(tr '\n' ' ' < "$work/typing.txt")"
part=$(cat "$work/part_ink.txt")
full=$(cat "$work/full_ink.txt")
echo "second-page ink part-way: $part of $full"
if ! [ "$part" -gt 0 ] 2>/dev/null || ! [ "$part" -lt "$full" ]; then
  echo "the second page was not shown part-way"
  failed=1
fi
if ! awk '{ ink[NR] = $1 }
          NR > 1 && $1 < ink[NR - 1] { print "the second page lost ink while typed"; bad = 1 }
          END { exit bad }' "$work/typing.txt"; then
  failed=1
fi
if [ $failed -ne 0 ]; then
  mkdir -p "$build/e2e-message-text"
  cp "$work"/page*.png "$build/e2e-message-text/"
  echo "the pictures of this run are in $build/e2e-message-text"
fi
exit $failed
