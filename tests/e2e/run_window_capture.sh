#!/usr/bin/env bash
# Runs a prepared game folder through the real executable under Xvfb and takes
# a picture of its main window once the scene is on it (the game is expected
# to show a still scene and wait): the window is looked at until two pictures
# in a row are the same and show more than one colour, then the game is ended.
# Exits 77 when Xvfb, xdotool or ImageMagick's import is missing, 1 when the
# window never appeared or no picture could be taken, else 0.
# usage: run_window_capture.sh GAME_DIR WINDOW_TITLE OUT.png
set -uo pipefail
game=$1 title=$2 picture=$3
for tool in Xvfb xdotool import convert compare; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat "$(dirname "$0")/window_search.sh" - > "$work/drive.sh" <<'DRIVE'
set -uo pipefail
# A picture of a window that goes away while it is taken can wait for ever:
# every picture gets a bound.
import_program=$(command -v import)
import() { timeout 20 "$import_program" "$@"; }
game=$1 title=$2 picture=$3
cd "$game"
# Drawn without OpenGL, as in the other end-to-end runs: a sanitizer build would
# report what the GL driver keeps as leaked once SDL has unloaded it.
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy ./qorvel 2>"$game/stderr.txt" &
pid=$!
# The waits are generous bounds for a busy machine, not timings.
window=$(wait_for_window 90 --onlyvisible --name "^$title\$")
if [ -z "$window" ]; then echo "the game window never appeared"; kill -9 $pid 2>/dev/null; cat "$game/stderr.txt"; exit 1; fi
# The window is shown in the first frame and drawn as the frame is presented:
# a picture is kept once the window holds a scene and stopped changing.
taken=1
previous=""
for i in $(seq 1 600); do
  kill -0 $pid 2>/dev/null || { echo "the game ended early"; cat "$game/stderr.txt"; exit 1; }
  if import -window "$window" -depth 8 "$picture.$i.png" 2>/dev/null &&
     [ "$(convert "$picture.$i.png" -format %k info: 2>/dev/null)" -gt 1 ] 2>/dev/null; then
    if [ -n "$previous" ] && [ "$(compare -metric AE "$previous" "$picture.$i.png" null: 2>&1)" = 0 ]; then
      mv "$picture.$i.png" "$picture"
      taken=0
      break
    fi
    previous="$picture.$i.png"
  fi
  sleep 0.05
done
rm -f "$picture".*.png
kill -9 $pid 2>/dev/null
wait $pid 2>/dev/null
[ $taken -eq 0 ] || { echo "no still picture taken"; cat "$game/stderr.txt"; exit 1; }
echo "picture taken"
exit 0
DRIVE
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
bash "$source_dir/tests/support/virtual_display_within.sh" 200 -s 800x600x24 \
  bash "$work/drive.sh" "$game" "$title" "$picture"
