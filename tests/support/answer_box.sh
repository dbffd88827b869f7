#!/usr/bin/env bash
# The player answering a box on DISPLAY, from a process of its own: an X
# connection opened inside the game's process while its toolkit holds the
# server (GTK does as it first opens) would wait for the server while holding
# Xlib's process-wide lock, which the toolkit then needs: both would wait for
# ever.
# Waits for the mapped window titled TITLE (other than the window OTHER, when
# given: the quit question has the game's title) until the desktop gives it
# the keyboard, then presses KEY (Return unless given; focusing the box first
# when the desktop did not) until it is gone. Each wait lasts at most LIMIT
# seconds, each X call a few. Prints "box ID focused 0|1 owner ID" (decimal
# ids, 0 for none: the box's WM_TRANSIENT_FOR) and exits 0 once the box is
# gone; exits 1 when no box came, 2 when it stayed.
# usage: answer_box.sh TITLE LIMIT [KEY [OTHER]]
set -u
title=$1
limit=$2
key=${3:-Return}
other=${4:-0}
x() { timeout 5 "$@" 2>/dev/null; }

box=0
focused=0
end=$((SECONDS + limit))
while [ $SECONDS -lt $end ]; do
  found=$(x xdotool search --onlyvisible --name "^$title\$" | grep -vx "$other" | head -n 1)
  if [ -n "$found" ]; then
    box=$found
    if [ "$(x xdotool getwindowfocus)" = "$box" ]; then
      focused=1
      break
    fi
  fi
  sleep 0.05
done
if [ "$box" = 0 ]; then
  echo "box 0 focused 0 owner 0"
  exit 1
fi
owner=$(x xprop -id "$box" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
echo "box $box focused $focused owner $((${owner:-0}))"

# A box that has just got the keyboard may not take the first key yet.
end=$((SECONDS + limit))
while [ $SECONDS -lt $end ]; do
  x xwininfo -id "$box" > /dev/null || exit 0
  [ "$(x xdotool getwindowfocus)" = "$box" ] || x xdotool windowfocus --sync "$box"
  x xdotool key "$key"
  # Straight to the box as well, should the keyboard be elsewhere.
  x xdotool key --window "$box" "$key"
  sleep 0.3
done
x xwininfo -id "$box" > /dev/null || exit 0
exit 2
