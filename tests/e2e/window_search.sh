# Put in front of the end-to-end drivers' scripts.
#
# Waits until xdotool finds a window and prints the first one; prints nothing
# and fails after the bound (seconds). A plain search is repeated instead of
# xdotool's --sync: a window destroyed while xdotool walks the window tree ends
# xdotool with an X error (BadWindow), which --sync does not survive, and
# windows come and go all the time here (dialogs, menu lists).
wait_for_window() { # seconds search-arguments...
  local end=$((SECONDS + $1)) found
  shift
  while :; do
    found=$(xdotool search "$@" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}
