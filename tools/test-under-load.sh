#!/usr/bin/env bash
# Runs a command (the test suite, as a rule) beside busy loops, to show that it
# holds on a heavily loaded machine, as a player's CI or a packager's build
# farm often is. The load average is read every 10 s while the command runs;
# at the end the lowest, mean and highest one-minute load are printed and,
# where the command printed ctest's results, its 15 slowest tests and those
# that did not pass.
#
# usage: tools/test-under-load.sh [-n LOOPS] [-p CORES] [-o DIR] COMMAND [ARGS...]
#   -n LOOPS  busy loops beside the command (default 48)
#   -p CORES  the cores the loops run on (a taskset list such as 2-7; default all)
#   -o DIR    where the command's output (output.txt), the load samples
#             (load.txt) and the summary (summary.txt) go (default: a new
#             temporary folder, named at the end)
# examples:
#   tools/test-under-load.sh -n 48 ctest --test-dir build -j8
#   tools/test-under-load.sh -n 40 -p 2-7 taskset -c 0,1 ctest --test-dir build -j2
# On a machine that others share, take its load lock around the run so that two
# such runs never pile up: flock LOCKFILE tools/test-under-load.sh ...
# Exits with the command's code.
set -uo pipefail
loops=48 cores="" out=""
while getopts "n:p:o:" option; do
  case $option in
    n) loops=$OPTARG ;;
    p) cores=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '9,14p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n '9,14p' "$0" >&2; exit 2; }
[[ "$loops" =~ ^[0-9]+$ ]] || { echo "-n takes a number of loops" >&2; exit 2; }
if [ -n "$out" ]; then mkdir -p "$out"; else out=$(mktemp -d /tmp/test-under-load.XXXXXX); fi
out=$(cd "$out" && pwd)

busy=()
sampler=""
stop() {
  local pid
  for pid in "${busy[@]}" $sampler; do kill "$pid" 2>/dev/null; done
  for pid in "${busy[@]}" $sampler; do wait "$pid" 2>/dev/null; done
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")
for ((i = 0; i < loops; i++)); do
  "${pin[@]}" bash -c 'while :; do :; done' &
  busy+=($!)
done

# One line every 10 s: seconds since the start and /proc/loadavg.
start=$SECONDS
: > "$out/load.txt"
(
  while :; do
    echo "$((SECONDS - start)) $(cat /proc/loadavg)" >> "$out/load.txt"
    sleep 10
  done
) &
sampler=$!

echo "test-under-load: $loops busy loops${cores:+ on cores $cores} beside: $*"
"$@" 2>&1 | tee "$out/output.txt"
status=${PIPESTATUS[0]}
stop
busy=()
sampler=""

{
  echo "command: $*"
  echo "ended with $status after $((SECONDS - start)) s, beside $loops busy loops${cores:+ on cores $cores}" \
    "($(nproc) cores)"
  awk '{ n++; s += $2; if (n == 1 || $2 < lo) lo = $2; if ($2 > hi) hi = $2 }
       END { if (n) printf "one-minute load: lowest %.2f, mean %.2f, highest %.2f (%d samples)\n", lo, s / n, hi, n }' \
    "$out/load.txt"
  # ctest's result lines: "  1/42 Test  #7: Name ....   Passed   12.34 sec".
  results=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) \.*[ *]*\([A-Za-z][A-Za-z :]*[a-zA-Z]\) *\([0-9.]*\) sec$/\3 \1 \2/p' \
    "$out/output.txt")
  if [ -n "$results" ]; then
    echo "the 15 slowest tests (seconds):"
    sort -rn <<<"$results" | head -n 15 | awk '{ printf "  %8.2f  %s\n", $1, $2 }'
    failed=$(awk '$3 != "Passed" && $3 != "Skipped" { print "  " $2 " (" substr($0, index($0, $3)) ")" }' <<<"$results")
    [ -z "$failed" ] || { echo "did not pass:"; echo "$failed"; }
  fi
  echo "output and load samples: $out"
} | tee "$out/summary.txt"
exit "$status"
