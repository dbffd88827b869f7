#!/usr/bin/env bash
# Runs one command in a desktop session of its own: starts Xvfb through
# x_server.sh on a display number the server picks itself, waits until the server says it is ready,
# runs the command with DISPLAY, XAUTHORITY and a fresh XDG_RUNTIME_DIR (where
# the engine keeps its single-instance locks, so runs side by side never take
# each other for a running copy) and stops the server again.
# With -m, or with QORVEL_TEST_WINDOW_MANAGER=openbox in the environment, a
# window manager (openbox: frames, maximise, full screen, minimise and
# stacking through the desktop's usual protocol) runs on the display too, and
# the command starts only once it manages windows; the command then sees
# QORVEL_TEST_WINDOW_MANAGER=openbox, without it the variable is unset.
# Exits with the command's code, or 77 when Xvfb, xauth, the window manager or
# the xprop and xdotool it is checked with is missing (the callers' "skipped"
# code), 70 when the server or the window manager did not come up.
# usage: with_virtual_display.sh [-s WIDTHxHEIGHTxDEPTH] [-m] COMMAND [ARGS...]
set -uo pipefail
screen=1024x768x24
manager=""
[ "${QORVEL_TEST_WINDOW_MANAGER:-}" = openbox ] && manager=openbox
while true; do
  case "${1:-}" in
    -s) screen=$2; shift 2 ;;
    -m) manager=openbox; shift ;;
    *) break ;;
  esac
done
for tool in Xvfb xauth ${manager:+$manager xprop xdotool}; do
  command -v $tool >/dev/null || { echo "$tool missing" >&2; exit 77; }
done

work=$(mktemp -d)
server_pid=""
manager_pid=""
stop_server() {
  if [ -n "$manager_pid" ]; then
    kill "$manager_pid" 2>/dev/null
    wait "$manager_pid" 2>/dev/null
  fi
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 143' TERM INT HUP

# The server accepts only clients that know this cookie; it reads every entry
# of its file whatever display the entry names.
touch "$work/server.auth" "$work/client.auth"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$work/server.auth" add :0 . "$cookie" || exit 70

mkfifo "$work/ready"
bash "$(dirname "$0")/x_server.sh" 3 "$screen" -auth "$work/server.auth" 3>"$work/ready" \
  2>"$work/server.log" &
server_pid=$!
# Opening the pipe waits for the server to open its end; the number comes once
# it accepts connections. A server that dies first closes the pipe.
number=""
exec 4<"$work/ready"
read -r -t 60 -u 4 number
exec 4<&-
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "the virtual display did not start:" >&2
  cat "$work/server.log" >&2
  exit 70
fi
xauth -q -f "$work/client.auth" add ":$number" . "$cookie" || exit 70
mkdir -m 700 "$work/runtime"
export DISPLAY=":$number" XAUTHORITY="$work/client.auth" XDG_RUNTIME_DIR="$work/runtime"
unset QORVEL_TEST_WINDOW_MANAGER
if [ -n "$manager" ]; then
  # The window manager's own settings only: none of the user's, no session.
  mkdir -p "$work/config"
  XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/manager.log" 2>&1 &
  manager_pid=$!
  # It manages windows once it has named itself on the root window (the check
  # window of the desktop's window-manager protocol); a bound, not a timing.
  managed=""
  for _ in $(seq 1 1200); do
    kill -0 "$manager_pid" 2>/dev/null || break
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then managed=1; break; fi
    sleep 0.05
  done
  # openbox reads what comes while it starts into a queue of its own, and its
  # main loop wakes only for news on the connection: a window mapped in that
  # moment would wait unmanaged (and its program, for the map, for ever) until
  # some other event reached the manager. So the command starts only once the
  # manager has answered from its main loop, which empties that queue: the
  # number of desktops is set one higher and back, each asked for again until
  # the root window shows it (an ask stuck in the queue is woken by the next).
  desktops() { xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null | sed -n 's/.* = //p'; }
  answered() { # N: true once the manager shows N desktops
    for _ in $(seq 1 100); do
      kill -0 "$manager_pid" 2>/dev/null || return 1
      xdotool set_num_desktops "$1" 2>/dev/null
      for _ in 1 2 3 4 5; do
        [ "$(desktops)" = "$1" ] && return 0
        sleep 0.05
      done
    done
    return 1
  }
  if [ -n "$managed" ]; then
    count=""
    for _ in $(seq 1 600); do
      count=$(desktops)
      [ -n "$count" ] && break
      sleep 0.05
    done
    { [ -n "$count" ] && answered $((count + 1)) && answered "$count"; } || managed=""
  fi
  if [ -z "$managed" ]; then
    echo "the window manager did not start:" >&2
    cat "$work/manager.log" >&2
    exit 70
  fi
  export QORVEL_TEST_WINDOW_MANAGER=openbox
fi
"$@"
exit $?
