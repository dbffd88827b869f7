#!/usr/bin/env bash
# Runs the demo game through the real executable under Xvfb, with SDL's disk
# audio driver writing what the game plays, and takes a picture of the window
# at each of the demo's six marked moments. The demo shows two rows of three
# dots in its top-right corner while it waits at a moment; dot N filled white
# means moment N (1 to 3 in the first row, 4 to 6 in the second). The demo
# holds still there until it is let go, so the picture is taken at leisure and
# then Enter is held until the mark goes. The moments come in the order
# 1, 2, 4, 3, 5, 6.
#
# The window shows the demo's menu bar above the picture (22 pixels), so the
# picture starts 22 pixels down in the window's pictures; in full screen there
# is no bar.
#
# Besides the moments:
#   at moment 1 F switches to full screen and back (F is held until the window
#     has changed, then the picture is taken once the mark is drawn again);
#     then the menu bar is opened with F10 and "Game" > "Full screen" chosen
#     (the window fills the screen and F brings it back), and with F10 again
#     "Text" > "Slow speed" is chosen; each choice shows its id in the title;
#   at moment 4 a right click opens the popup menu and "Next page" is chosen
#     with the keyboard instead of Enter;
#   at moment 2 the window is resized to a size of another aspect, the game
#     corrects it to its own aspect, and it is sized back;
#   between moments 5 and 6 the movie plays again and again until Enter stops
#     it, which the driver sends once the colour bars are in the window.
#
# Everything the checks need is left in OUT_DIR:
#   game/               the demo's folder (its save data in game/save/)
#   moment1..6.png      the window at each moment (the bar above the picture)
#   fullscreen.png      the whole screen at moment 1 in full screen
#   popup.png           the popup menu as it opened at moment 4
#   windowed-again.png  the window at moment 1 back from full screen
#   resized.png         the window at moment 2 after the aspect correction
#   resized.txt         the client size asked for and the one the game kept
#   resized-back.png    the window at moment 2 sized back to 640x480
#   movie.png           the window while the movie plays
#   menus.txt           the window's title after each menu choice
#   font.txt            the desktop's UI face, which draws the bar's captions
#   audio.raw           the sound output: 16-bit little-endian stereo at 44100 Hz
#   exit_code           the game's exit code
#   stderr.txt          what the game wrote to standard error
# Exits 77 when Xvfb, xdotool, ImageMagick's import or fc-match is missing, 1 when a
# moment never came or the game did not end, else 0.
# usage: run_demo_capture.sh BUILD_DIR OUT_DIR packed|loose
set -uo pipefail
build=$1 out=$2 layout=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in Xvfb xdotool import compare identify fc-match; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)
[ -x "$build/window_pixels" ] || { echo "$build/window_pixels is missing: build the tests first"; exit 1; }
"$source_dir/games/build-demo.sh" "$build" "$out/game" "$layout" || exit 1

cat "$(dirname "$0")/window_search.sh" "$source_dir/tests/support/time_scale.sh" - > "$out/drive.sh" <<'DRIVE'
set -uo pipefail
# Every bound below is a bound, not a timing: twice what a step takes at most
# on a quiet machine, and that many times longer again on a busy one
# (time_scale.sh). Each step here starts X clients, and at load 85 on 8
# cores a client took 3 to 15 s to start and answer, six times as long as
# on a quiet machine.
bound() { scaled_seconds $(($1 * 2)); }
# What the driver reports goes to its standard error even from inside a
# check whose own errors are dropped.
exec 3>&2
# A picture of a window that goes away while it is taken can wait for ever:
# every picture gets a bound, and one that runs out says so (at load 67 on 8
# cores a picture took 22 s).
import_program=$(command -v import)
import() {
  local limit status
  limit=$(bound 20)
  timeout "$limit" "$import_program" "$@"
  status=$?
  [ $status -eq 124 ] &&
    echo "a picture of the window timed out after $limit s (load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores)" >&3
  return $status
}
out=$1
# The driver looks at the window many times a second while it waits: one
# reader answers every look over one X connection (window_pixels.cpp), where
# a new picture program for each look took seconds on a busy machine.
mkfifo "$out/looks" "$out/answers" || exit 1
"$2/window_pixels" <"$out/looks" >"$out/answers" &
exec 7>"$out/looks" 8<"$out/answers"
# The colours at the points "X Y ..." of window $1 ("root": the whole screen)
# as "R,G,B ..."; false when the window could not be read there or the reader
# did not answer within its bound (which says so). Each look has an id of its
# own, so an answer that came too late is never taken for a later look's.
read_pixels() {
  local target=$1 id answer limit end
  shift
  id=$BASHPID-$RANDOM-$SECONDS
  echo "$id $target $*" >&7 || { echo "the pixel reader has ended" >&3; return 1; }
  limit=$(bound 20)
  end=$((SECONDS + limit))
  while read -r -t $((end > SECONDS ? end - SECONDS : 1)) answer <&8; do
    [ "${answer%% *}" = "$id" ] || continue
    answer=${answer#* }
    [ "$answer" != none ] && echo "$answer"
    return
  done
  echo "a look at the window timed out after $limit s (load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores)" >&3
  return 1
}
cd "$out/game"
# The frames are drawn without OpenGL: a sanitizer build would report what the
# GL driver keeps as leaked once SDL has unloaded it.
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw" \
  ./qorvel 2>"$out/stderr.txt" &
pid=$!
finish() { # code message
  [ -n "$2" ] && echo "$2"
  kill -9 $pid 2>/dev/null
  exit $1
}
# The waits below are generous bounds, not timings: the game holds still at
# every moment looked at, and a busy machine only makes the test slower.
window=$(wait_for_window "$(bound 90)" --onlyvisible --name '^QORVEL Demo$')
[ -n "$window" ] || finish 1 "the demo's window never appeared"
fc-match -f '%{family}\n' sans-serif > "$out/font.txt" 2>/dev/null
# The menu bar's height: the picture starts this far down in the window.
bar=22

# The colour of one pixel as "R,G,B" (0..255): of the window, or of the whole
# screen with "root" as the third argument.
pixel() { read_pixels "${3:-$window}" "$1" "$2"; }
# True when the colour is within 40 of "R,G,B" in every channel.
is_near() {
  local r g b er eg eb
  IFS=, read -r r g b <<<"$1"
  IFS=, read -r er eg eb <<<"$2"
  [ -n "$b" ] && [ $((r > er ? r - er : er - r)) -le 40 ] && [ $((g > eg ? g - eg : eg - g)) -le 40 ] &&
    [ $((b > eb ? b - eb : eb - b)) -le 40 ]
}
client_size() { xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/^ *Geometry: \([0-9]*x[0-9]*\).*/\1/p'; }

# Runs "$2..." until it succeeds, for at most $1 seconds: a generous bound,
# not a timing. False when the time ran out or the game ended.
within() {
  local deadline
  deadline=$((SECONDS + $(bound "$1")))
  shift
  while [ $SECONDS -lt $deadline ]; do
    kill -0 $pid 2>/dev/null || return 1
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Which of the mark's six dots are white, as six 0/1 digits: dot N at
# (588 + 18 * ((N - 1) % 3), 16 or 34) in a 640x480 picture, 1 to 3 in the
# first row, 4 to 6 in the second. The optional arguments scale the positions
# (numerator and denominator) and name the window to look at; the picture is
# below the bar in the game's window, at the top of the screen ("root"). One
# look at the window reads all six.
mark_dots() {
  local num=${1:-1} den=${2:-1} target=${3:-$window} top=$bar dot points=() colour r g b
  [ "$target" = root ] && top=0
  for dot in 1 2 3 4 5 6; do
    points+=($(((588 + 18 * ((dot - 1) % 3)) * num / den)) $(((dot <= 3 ? 16 : 34) * num / den + top)))
  done
  for colour in $(read_pixels "$target" "${points[@]}"); do
    IFS=, read -r r g b <<<"$colour"
    printf %d $((r >= 240 && g >= 240 && b >= 240))
  done
}
# True when the picture shows moment $1: its dot alone of the six is white.
shows_moment() {
  local moment=$1
  shift
  local expected=000000
  expected=${expected:0:moment-1}1${expected:moment}
  [ "$(mark_dots "$@")" = "$expected" ]
}
wait_for_moment() { within 60 shows_moment "$@"; }
# Holds key $1 until the command "$2..." succeeds (at most a minute) or the game
# ends: the engine samples the keys once per frame, so a press shorter than a
# frame can be lost.
hold_key_until() {
  local key=$1
  shift
  timeout "$(bound 20)" xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown $key
  within 60 "$@"
  xdotool keyup $key
}
moment_gone() { ! shows_moment $1; }
size_is() { [ "$(client_size)" = "$1" ]; }

# Full screen and back, at moment 1: F switches, and the picture must come back
# on the whole 800x600 screen (the game's 4:3 scaled to fill it) and then in
# the 640x480 window as it was.
full_screen_round_trip() {
  hold_key_until f size_is 800x600
  size_is 800x600 || finish 1 "F did not switch to full screen (the window is $(client_size))"
  wait_for_moment 1 5 4 root || finish 1 "moment 1 is not shown in full screen"
  import -window root -depth 8 "$out/fullscreen.png" || finish 1 "no picture of the full screen"
  hold_key_until f size_is 640x502
  size_is 640x502 || finish 1 "F did not switch back to the window (it is $(client_size))"
  wait_for_moment 1 || finish 1 "moment 1 is not shown again in the window"
  import -window "$window" -depth 8 "$out/windowed-again.png" || finish 1 "no picture back in the window"
  echo "full screen and back ($SECONDS s after the start)"
}

# A resize to 800x400 at moment 2: the game keeps its aspect by correcting the
# client once the new size is known (the picture is the client below the bar).
resize_keeping_aspect() {
  local size
  xdotool windowsize "$window" 800 400
  size_corrected() { size=$(client_size); [ -n "$size" ] && [ "$size" != 640x502 ] && [ "$size" != 800x400 ]; }
  within 60 size_corrected
  echo "800x400 $size" > "$out/resized.txt"
  local w=${size%x*} h=$((${size#*x} - bar))
  [ -n "$w" ] && [ -n "$h" ] && [ $((w * 3)) -ge $((h * 4 - 4)) ] && [ $((w * 3)) -le $((h * 4 + 4)) ] ||
    finish 1 "the resized window does not keep the game's aspect: $size"
  wait_for_moment 2 $w 640 || finish 1 "moment 2 is not shown in the resized window"
  import -window "$window" -depth 8 "$out/resized.png" || finish 1 "no picture of the resized window"
  xdotool windowsize "$window" 640 502
  within 60 size_is 640x502
  size_is 640x502 || finish 1 "the window did not go back to 640x502 (it is $(client_size))"
  wait_for_moment 2 || finish 1 "moment 2 is not shown again at 640x480"
  import -window "$window" -depth 8 "$out/resized-back.png" || finish 1 "no picture after sizing back"
  echo "resized to $size and back ($SECONDS s after the start)"
}

# The movie plays over the night sky at (160, 60), 320x240, again and again
# until Enter: its four colour bars (red, green, blue, light grey) must be in
# the window before the driver stops it.
movie_in_window() {
  is_near "$(pixel 200 202)" 200,40,40 && is_near "$(pixel 280 202)" 40,200,40 &&
    is_near "$(pixel 360 202)" 40,40,200 && is_near "$(pixel 440 202)" 200,200,200
}
stop_the_movie() {
  within 60 movie_in_window || finish 1 "the movie's colour bars never came into the window: $(pixel 200 202) $(pixel 280 202) $(pixel 360 202) $(pixel 440 202)"
  import -window "$window" -depth 8 "$out/movie.png" || finish 1 "no picture of the movie"
  echo "the movie is in the window ($SECONDS s after the start)"
  hold_key_until Return shows_moment 6
}

# The demo's title once a menu choice has arrived: "QORVEL Demo - menu ID".
title_is() { [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "QORVEL Demo - menu $1" ]; }
menu_opened() { xdotool search --onlyvisible --name '^menu$' >/dev/null 2>&1; }
menu_closed() { ! menu_opened; }
# Keys to an open menu: it holds the game until it closes, so nothing races.
# $1 names what opens the menu ("F10" or "right-click"), the rest are the keys.
choose_in_menu() {
  local how=$1
  shift
  timeout "$(bound 20)" xdotool windowfocus --sync "$window" 2>/dev/null
  if [ "$how" = F10 ]; then
    xdotool key F10
  else
    # SDL reads the pointer again only after a device motion, which a warp is
    # not: the last pixel is moved as a device would. The game samples the
    # button once a frame: it is held until the popup is there.
    xdotool mousemove --window "$window" 319 261
    xdotool mousemove_relative 1 1
    xdotool mousedown 3
  fi
  within 60 menu_opened
  [ "$how" = F10 ] || xdotool mouseup 3
  menu_opened || finish 1 "$how opened no menu"
  # The keys go in one go: the open menu holds the keyboard while its lists
  # come and go, so none is lost however fast they come.
  local list
  if [ -n "${menu_picture:-}" ]; then
    list=$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null | head -n 1)
    [ -n "$list" ] || finish 1 "no menu list to take a picture of"
    # The list is painted just after it is mapped: the picture is taken once
    # it shows more than a blank list and two in a row agree (the open menu
    # holds still until a key comes).
    local i
    rm -f "$menu_picture"
    for i in $(seq 1 200); do
      import -window "$list" -depth 8 "$out/menu_try.png" 2>/dev/null || continue
      [ "$(identify -format %k "$out/menu_try.png" 2>/dev/null)" -gt 2 ] 2>/dev/null || { sleep 0.05; continue; }
      if [ -f "$menu_picture" ] && [ "$(compare -metric AE "$menu_picture" "$out/menu_try.png" null: 2>&1)" = 0 ]; then
        break
      fi
      mv "$out/menu_try.png" "$menu_picture"
      sleep 0.05
    done
    rm -f "$out/menu_try.png"
    [ -f "$menu_picture" ] || finish 1 "no picture of the open menu"
  fi
  xdotool key "$@"
  within 60 menu_closed || finish 1 "the menu did not close after $*"
}

# The menu bar at moment 1: "Game" > "Full screen" (F10 opens "Game" at its
# first item), then F back to the window; "Text" > "Slow speed".
menu_bar_choices() {
  choose_in_menu F10 Return
  within 60 title_is 11 || finish 1 "the bar's Full screen did not arrive: $(xdotool getwindowname "$window")"
  within 60 size_is 800x600 || finish 1 "the bar's Full screen did not fill the screen (the window is $(client_size))"
  echo "QORVEL Demo - menu 11" >> "$out/menus.txt"
  hold_key_until f size_is 640x502
  size_is 640x502 || finish 1 "F did not switch back to the window (it is $(client_size))"
  wait_for_moment 1 || finish 1 "moment 1 is not shown again after the bar's full screen"
  choose_in_menu F10 Right Down Return
  within 60 title_is 22 || finish 1 "the bar's Slow speed did not arrive: $(xdotool getwindowname "$window")"
  xdotool getwindowname "$window" >> "$out/menus.txt"
  echo "menu bar choices ($SECONDS s after the start)"
}

# The popup at moment 4: a right click, then Down to "Next page" and Enter,
# which turns the page as Enter would.
popup_next_page() {
  menu_picture="$out/popup.png" choose_in_menu right-click Down Return
  within 60 title_is 31 || finish 1 "the popup's Next page did not arrive: $(xdotool getwindowname "$window")"
  xdotool getwindowname "$window" >> "$out/menus.txt"
  within 60 moment_gone 4 || finish 1 "the popup's Next page did not turn the page"
  echo "popup choice ($SECONDS s after the start)"
}

for moment in 1 2 4 3 5 6; do
  wait_for_moment $moment || finish 1 "moment $moment never came"
  # The mark appears in the frame in which the scene comes to rest, and the
  # scene stays until the demo is let go.
  import -window "$window" -depth 8 "$out/moment$moment.png" || finish 1 "no picture at moment $moment"
  echo "moment $moment taken ($SECONDS s after the start)"
  case $moment in
    1) full_screen_round_trip; menu_bar_choices ;;
    2) resize_keeping_aspect ;;
    4) popup_next_page ;;
  esac
  moment_gone $moment || hold_key_until Return moment_gone $moment
  moment_gone $moment || finish 1 "the demo did not move on from moment $moment"
  [ $moment -eq 5 ] && stop_the_movie
done

# After moment 6 the movie plays once to its end and the demo goes on to its
# last page and ends itself.
end_by=$((SECONDS + $(bound 120)))
while [ $SECONDS -lt $end_by ]; do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && finish 1 "the demo did not end ($SECONDS s after the start)"
wait $pid
echo $? > "$out/exit_code"
echo "the demo ended ($SECONDS s after the start)"
exit 0
DRIVE
# Every step above has a bound of its own; this one only catches a driver that
# hangs. A whole run takes about two minutes on a two-core machine and more
# than twice that in a sanitizer build, and 12 minutes at load 85 on 8 cores;
# the limit is far beyond that on a machine as busy as the bounds above take
# it to be, and the display run ends it before the test's own time limit
# would, so the log says what happened.
. "$source_dir/tests/support/time_scale.sh"
limit=$(scaled_seconds 520)
bash "$source_dir/tests/support/virtual_display_within.sh" $limit -s 800x600x24 bash "$out/drive.sh" "$out" "$build"
code=$?
[ $code -eq 124 ] && echo "the driver hung: it did not finish in the time the display run had (above)"
exit $code
