#!/usr/bin/env bash
# Runs the demo game through the real executable under Xvfb, with SDL's disk
# audio driver writing what the game plays, and takes a picture of the window
# at each of the demo's three marked moments. The demo shows a row of three
# dots in its top-right corner while it waits at a moment; dot N filled white
# means moment N. The demo holds still there until it is let go, so the
# picture is taken at leisure and then Enter is held until the mark goes.
# Everything the checks need is left in OUT_DIR:
#   game/             the demo's folder (its save data in game/save/)
#   moment1..3.png    the window at each moment
#   audio.raw         the sound output: 16-bit little-endian stereo at 44100 Hz
#   exit_code         the game's exit code
#   stderr.txt        what the game wrote to standard error
# Exits 77 when Xvfb, xdotool or ImageMagick's import is missing, 1 when a
# moment never came or the game did not end, else 0.
# usage: run_demo_capture.sh BUILD_DIR OUT_DIR packed|loose
set -uo pipefail
build=$1 out=$2 layout=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in Xvfb xdotool import; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$source_dir/games/build-demo.sh" "$build" "$out/game" "$layout" || exit 1

cat > "$out/drive.sh" <<'DRIVE'
set -uo pipefail
# A picture of a window that goes away while it is taken can wait for ever:
# every picture gets a bound.
import_program=$(command -v import)
import() { timeout 20 "$import_program" "$@"; }
out=$1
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
window=$(timeout 90 xdotool search --sync --onlyvisible --name '^QORVEL Demo$' | head -n 1)
[ -n "$window" ] || finish 1 "the demo's window never appeared"

# The colour of one window pixel as "R,G,B" (0..255).
pixel() {
  import -window "$window" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n 1
}
is_white() { local r g b; IFS=, read -r r g b <<<"$1"; [ -n "$b" ] && [ "$r" -ge 240 ] && [ "$g" -ge 240 ] && [ "$b" -ge 240 ]; }

for moment in 1 2 3; do
  found=0
  for i in $(seq 1 600); do
    kill -0 $pid 2>/dev/null || finish 1 "the demo ended before moment $moment"
    all=1
    for dot in 1 2 3; do
      colour=$(pixel $((588 + 18 * (dot - 1))) 16)
      if [ $dot -eq $moment ]; then is_white "$colour" || all=0; else is_white "$colour" && all=0; fi
      [ $all -eq 1 ] || break
    done
    if [ $all -eq 1 ]; then found=1; break; fi
    sleep 0.05
  done
  [ $found -eq 1 ] || finish 1 "moment $moment never came"
  # The mark appears in the frame in which the scene comes to rest, and the
  # scene stays until the demo is let go.
  import -window "$window" -depth 8 "$out/moment$moment.png" || finish 1 "no picture at moment $moment"
  echo "moment $moment taken ($SECONDS s after the start)"
  # The engine samples the keys once per frame: Enter is held until the demo
  # has seen it (the mark is gone) or has ended.
  timeout 20 xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown Return
  for i in $(seq 1 600); do
    kill -0 $pid 2>/dev/null || break
    is_white "$(pixel $((588 + 18 * (moment - 1))) 16)" || break
    sleep 0.05
  done
  xdotool keyup Return
  is_white "$(pixel $((588 + 18 * (moment - 1))) 16)" && finish 1 "the demo did not move on from moment $moment"
done

for i in $(seq 1 1200); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && finish 1 "the demo did not end ($SECONDS s after the start)"
wait $pid
echo $? > "$out/exit_code"
exit 0
DRIVE
timeout 280 bash "$source_dir/tests/support/with_virtual_display.sh" -s 800x600x24 bash "$out/drive.sh" "$out"
