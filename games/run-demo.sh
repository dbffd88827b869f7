#!/usr/bin/env bash
# Builds the demo game's folder from its sources and runs it the way a player
# runs a game: the executable beside the game's data. Without a display it runs
# under Xvfb to its end.
# usage: games/run-demo.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
game="$build/demo-game"
tests/e2e/make_fixture_game.sh "$build" games/demo/game.txt "$game"
cd "$game"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./qorvel
fi
echo "No display: running the demo under Xvfb until it ends." >&2
status=0
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} xvfb-run -a -s "-screen 0 1280x800x24" ./qorvel || status=$?
echo "The demo ended with code $status." >&2
exit $status
