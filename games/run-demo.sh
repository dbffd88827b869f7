#!/usr/bin/env bash
# Builds the demo game's folder from its sources and runs it the way a player
# runs a game: the executable beside the game's data. Without a display it runs
# on a virtual display to its end, with a reader who presses Enter every three
# seconds (the demo waits for the reader at its marked moments).
# usage: games/run-demo.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
game="$build/demo-game"
games/build-demo.sh "$build" "$game" packed
cd "$game"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./qorvel
fi
command -v xdotool >/dev/null || { echo "No display, and no xdotool to play the reader on a virtual one." >&2; exit 1; }
echo "No display: running the demo on a virtual display until it ends (about forty seconds)." >&2
cat > reader.sh <<'READER'
./qorvel &
pid=$!
while kill -0 $pid 2>/dev/null; do
  sleep 3
  window=$(xdotool search --onlyvisible --name '^QORVEL Demo$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && timeout 20 xdotool windowfocus --sync "$window" keydown Return sleep 0.2 keyup Return 2>/dev/null
done
wait $pid
READER
status=0
# A demo that has not ended after two minutes is stuck: stop it and say so.
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} timeout 120 \
  bash "$root/tests/support/with_virtual_display.sh" -s 1280x800x24 bash reader.sh || status=$?
[ $status -eq 124 ] && echo "The demo did not end within two minutes." >&2
echo "The demo ended with code $status." >&2
exit $status
