#!/usr/bin/env bash
# The real executable plays sound through SDL's disk audio driver, which writes
# the device's mix (16-bit stereo at 44.1 kHz, the format the engine asks for)
# to a file. The game fades a tone in over two seconds, holds it, stops it and
# ends itself. The recording must rise as the fade says, hold the tone's exact
# level and stay silent after the stop.
#
# Two clocks meet here. The fade follows the engine's millisecond clock; the
# recording holds what the device mixed, and the disk driver mixes at its own
# pace, which falls behind on a busy machine. So no step of the game is timed
# by the script's clock: the game waits until the tone reports its volume at
# full, then until a silent "clock" sound's position (the device's mixed
# frames) has moved on by the hold, and again after the stop. Load only makes
# those steps later, so the hold and the silence are always in the recording
# whole. The fade is judged against itself (its start and the moment it reaches
# full); only a writer starved for several hundred ms within the two-second
# fade could bend its shape past the bounds below.
set -uo pipefail
build=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd)
command -v Xvfb >/dev/null || { echo "Xvfb missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/tests/e2e/make_fixture_game.sh" "$build" "$source_dir/tests/e2e/sound_fade_game.txt" "$work/game" || exit 1
# 700 Hz repeats every 63 frames, so every 20 ms window (882 frames) holds whole periods.
amplitude=16000
"$build/qv-audio" tone "$work/game/tone.wav" 4 700 $amplitude || exit 1
# The clock plays at volume 0, which the mix leaves out; it is long enough
# never to loop while the game runs.
"$build/qv-audio" tone "$work/game/clock.wav" 30 700 1 || exit 1

cd "$work/game"
# In a sanitizer build this run does not check for leaks: the graphics driver's
# code generator keeps a little memory at exit, often from a library already
# unloaded, which no suppression can name. What is measured here is the sound;
# the engine's own leaks are the in-process engine tests' to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" \
  bash "$source_dir/tests/support/virtual_display_within.sh" 110 ./qorvel 2>"$work/stderr.txt"
rc=$?
if [ $rc -ne 0 ]; then echo "the game ended with $rc"; cat "$work/stderr.txt"; exit 1; fi
if [ ! -s "$work/out.raw" ]; then echo "nothing was recorded"; cat "$work/stderr.txt"; exit 1; fi
"$build/qv-audio" levels "$work/out.raw" 20 > "$work/levels.txt" || exit 1

awk -v amplitude=$amplitude '
$1 == "frames" { frames = $2 }
$1 == "sound" && $2 == "none" { print "the recording is silent"; silent = 1; exit 1 }
$1 == "sound" { first = $2; last = $3 }
$1 == "window" { n++; t[n] = $2; left[n] = $3 / (amplitude / sqrt(2)); right[n] = $4 / (amplitude / sqrt(2)) }
function fail(text) { print text; failed = 1 }
END {
  if (silent) exit 1
  end_ms = frames * 1000 / 44100
  sounding = last - first
  printf "recorded %.0f ms; the tone from %.0f ms for %.0f ms\n", end_ms, first, sounding
  # Window times count from the first sounding frame, where the fade starts.
  # Full is the level the hold is checked against below: with a lower mark
  # here, a window caught in the last step of the fade, between the two, failed.
  for (i = 1; i <= n; i++) if (left[i] >= 0.995 && !full_at) full_at = t[i]
  for (i = 1; i <= n; i++) if (left[i] >= 0.25 && !quarter_at) quarter_at = t[i]
  printf "a quarter of the full level at %.0f ms, full at %.0f ms\n", quarter_at, full_at
  # The game let 300 ms of the mix pass before the play.
  if (first < 250) fail("sound before the play")
  if (left[1] > 0.05) fail("the fade did not start from silence")
  # The fade steps with the sound thread (every 20 ms, later under load) and the
  # recording may lose a little time to the writer: 2000 ms give or take.
  if (!full_at || full_at < 1400 || full_at > 2500) fail("the fade-in did not take its time")
  # Volume v of 256 is 4000 log10(v/256) hundredths of a dB, an amplitude of
  # (v/256)^2: a quarter of the level half way through a linear fade.
  if (!quarter_at || quarter_at / full_at < 0.38 || quarter_at / full_at > 0.62) fail("the level does not rise as the fade says")
  for (i = 2; i <= n && t[i] <= full_at; i++) if (left[i] < left[i - 1] - 0.01) fail("the level fell during the fade-in at " t[i] " ms")
  for (i = 1; i <= n; i++) {
    if (left[i] - right[i] > 0.001 || right[i] - left[i] > 0.001) { fail("the channels differ at " t[i] " ms"); break }
    if (t[i] > full_at && t[i] + 20 <= sounding && (left[i] < 0.995 || left[i] > 1.005)) { fail("not at full level at " t[i] " ms: " left[i]); break }
  }
  # The game held the full level for 500 ms of the mix; the first full window
  # may start up to one window after the level got there.
  if (full_at && sounding - full_at < 450) fail("the tone was not held at full level until the stop")
  # The game let 500 ms of the mix pass after the tone left it. Everything
  # after the last sounding frame is silence: the stop silenced the buffer
  # instead of letting it loop on.
  if (end_ms - last < 450) fail("the recording does not stay silent after the stop")
  exit failed
}' "$work/levels.txt"
result=$?
if [ $result -ne 0 ]; then cat "$work/levels.txt"; fi
exit $result
