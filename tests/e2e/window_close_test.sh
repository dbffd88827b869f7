#!/usr/bin/env bash
# The real executable in a real window (SDL under Xvfb): the window appears after
# the first frame, a second copy of the game ends at once, Alt+F4 asks the quit
# question, Return answers Yes, and the process ends with code 0.
set -uo pipefail
build=$1 source_dir=$2
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tests/e2e/make_fixture_game.sh" "$build" "$source_dir/tests/e2e/fixture_game.txt" "$work/game"

cat "$(dirname "$0")/window_search.sh" - > "$work/drive.sh" <<'DRIVE'
set -uo pipefail
game=$1
cd "$game"
# The frames are drawn without OpenGL: the GL driver that SDL would load is
# unloaded again before the leak check of a sanitizer build runs, and what it
# kept is then reported as leaked by a module nobody can name.
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy ./qorvel 2>"$game/stderr.txt" &
pid=$!
# The waits below are generous bounds, not timings: a busy machine or a
# sanitizer build may take many seconds for what is otherwise instant, and
# the game holds still until the test acts.
window=$(wait_for_window 90 --onlyvisible --name '^QorvelFixture$')
if [ -z "$window" ]; then echo "the game window never appeared"; kill $pid; cat "$game/stderr.txt"; exit 1; fi
echo "window $window shown"
# A second copy of the same game ends at once and leaves the first one running.
SDL_AUDIODRIVER=dummy timeout 60 ./qorvel 2>>"$game/stderr.txt"
second=$?
if [ $second -ne 0 ]; then echo "the second copy ended with $second"; kill $pid; cat "$game/stderr.txt"; exit 1; fi
kill -0 $pid 2>/dev/null || { echo "the first copy ended with the second"; cat "$game/stderr.txt"; exit 1; }
echo "second copy ended at once"
sleep 0.5
timeout 20 xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key alt+F4
# The quit question is a second window with the game's title.
for i in $(seq 1 600); do
  box=""
  for w in $(xdotool search --onlyvisible --class '.*'); do
    if [ "$w" != "$window" ] && [ "$(xdotool getwindowname "$w")" = "QorvelFixture" ]; then box=$w; fi
  done
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -z "$box" ]; then
  echo "no quit question"
  for w in $(xdotool search --onlyvisible --class '.*'); do echo "window $w: [$(xdotool getwindowname $w)]"; done
  kill $pid; cat "$game/stderr.txt"; exit 1
fi
echo "quit question $box shown"
# The question has the keyboard without the player clicking it first,
# whatever the desktop and however the close was asked for.
focused=0
for i in $(seq 1 300); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ] && { focused=1; break; }
  sleep 0.1
done
if [ $focused -ne 1 ]; then
  echo "the quit question does not have the keyboard: it is on $(xdotool getwindowfocus 2>/dev/null)"
  kill $pid; cat "$game/stderr.txt"; exit 1
fi
echo "the quit question has the keyboard"
# A box that has just got the keyboard may not take the first key yet.
sleep 0.3
xdotool key Return
for i in $(seq 1 600); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then echo "the game did not end"; kill -9 $pid; cat "$game/stderr.txt"; exit 1; fi
wait $pid
rc=$?
echo "exit code $rc"
cat "$game/stderr.txt"
exit $rc
DRIVE
bash "$source_dir/tests/support/virtual_display_within.sh" 110 -s 1024x768x24 bash "$work/drive.sh" "$work/game"
