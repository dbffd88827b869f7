# Sourced by the virtual-display scripts: how much longer than on a quiet
# machine a start may take. A machine already busy (its load per core at the
# moment) gets that many times the time, up to three; QORVEL_TEST_TIME_SCALE=N
# (a whole number from 1) sets the factor instead, for a CI machine that knows
# it is slow, or whose load average counts other machines' work (a container
# held to a few cores sees its host's load).
# usage: . time_scale.sh; seconds=$(scaled_seconds 20)

time_scale() {
  if [[ "${QORVEL_TEST_TIME_SCALE:-}" =~ ^[1-9][0-9]*$ ]]; then
    echo "$QORVEL_TEST_TIME_SCALE"
    return
  fi
  local load cores
  read -r load _ </proc/loadavg 2>/dev/null || load=0
  cores=$(nproc 2>/dev/null || echo 1)
  # Whole load per core, rounded up: 1 on a machine with a core to spare.
  awk -v load="$load" -v cores="$cores" 'BEGIN {
    f = load / (cores > 0 ? cores : 1); n = int(f); if (n < f) n++;
    if (n < 1) n = 1; if (n > 3) n = 3; print n }'
}

scaled_seconds() { echo $(($1 * $(time_scale))); }
