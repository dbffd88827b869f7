#!/usr/bin/env bash
# Runs a prepared game folder through the real executable under Xvfb and takes
# a picture of its main window once the window has been shown for a second
# (the game is expected to show a still scene and wait), then ends the game.
# Exits 77 when Xvfb, xdotool or ImageMagick's import is missing, 1 when the
# window never appeared or no picture could be taken, else 0.
# usage: run_window_capture.sh GAME_DIR WINDOW_TITLE OUT.png
set -uo pipefail
game=$1 title=$2 picture=$3
for tool in xvfb-run xdotool import; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/drive.sh" <<'DRIVE'
set -uo pipefail
game=$1 title=$2 picture=$3
cd "$game"
# Drawn without OpenGL, as in the other end-to-end runs: a sanitizer build would
# report what the GL driver keeps as leaked once SDL has unloaded it.
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy ./qorvel 2>"$game/stderr.txt" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
if [ -z "$window" ]; then echo "the game window never appeared"; kill -9 $pid 2>/dev/null; exit 1; fi
sleep 1
kill -0 $pid 2>/dev/null || { echo "the game ended early"; cat "$game/stderr.txt"; exit 1; }
import -window "$window" -depth 8 "$picture"
taken=$?
kill -9 $pid 2>/dev/null
wait $pid 2>/dev/null
[ $taken -eq 0 ] || { echo "no picture taken"; exit 1; }
echo "picture taken"
exit 0
DRIVE
timeout 90 xvfb-run -a -s "-screen 0 800x600x24" bash "$work/drive.sh" "$game" "$title" "$picture"
