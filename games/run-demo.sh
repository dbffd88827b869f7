#!/usr/bin/env bash
# Builds the demo game's folder from its sources and runs it the way a player
# runs a game: the executable beside the game's data. Without a display it runs
# under Xvfb to its end.
# usage: games/run-demo.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
game="$build/demo-game"
games/build-demo.sh "$build" "$game" packed
cd "$game"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./qorvel
fi
echo "No display: running the demo under Xvfb until it ends (about half a minute)." >&2
status=0
# A demo that has not ended after two minutes is stuck: stop it and say so.
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" ./qorvel || status=$?
[ $status -eq 124 ] && echo "The demo did not end within two minutes." >&2
echo "The demo ended with code $status." >&2
exit $status
