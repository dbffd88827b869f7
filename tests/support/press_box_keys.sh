#!/usr/bin/env bash
# The player answering a box on DISPLAY with keys, from a process of its own
# (see answer_box.sh for why), after telling where the box lies on the screen.
# Waits for the mapped window named TITLE (its UTF-8 name, _NET_WM_NAME) until
# it has the keyboard, focusing it where no desktop gives it, and prints
#   frame X Y WIDTH HEIGHT box WIDTH HEIGHT area X Y WIDTH HEIGHT
# the top-level window that holds the box (the desktop's frame, or the box
# itself without a window manager), borders included, the box's own size, and
# the work area the desktop announces (_NET_WORKAREA; the whole screen without
# one). Then presses each KEY once, in order, and the last one again and again
# until the box is gone: a box that has just got the keyboard may not take the
# first key yet, so only the last key may be one that a lost press must not
# change. Each wait lasts at most LIMIT seconds (more on a busy machine:
# time_scale.sh), each X call a few. Exits 0 once the box is gone, 1 when no
# box came, 2 when it stayed.
# usage: press_box_keys.sh TITLE LIMIT KEY...
set -u
. "$(dirname "$0")/time_scale.sh"
title=$1
limit=$(scaled_seconds "$2")
shift 2
x() { timeout 5 "$@" 2>/dev/null; }
# Reads the window that xwininfo's ARGS name (-id ID, or -root): its place,
# borders included, into where ("X Y WIDTH HEIGHT"), its parent and the root
# window into parent and root.
read_window() { # ARGS...
  local line left=0 upper=0 width=0 height=0 border=0
  parent="" root=""
  while IFS= read -r line; do
    case $line in
      *"Absolute upper-left X:"*) left=${line##*: } ;;
      *"Absolute upper-left Y:"*) upper=${line##*: } ;;
      *"Width:"*) width=${line##*: } ;;
      *"Height:"*) height=${line##*: } ;;
      *"Border width:"*) border=${line##*: } ;;
      *"Root window id:"*) root=${line##*id: } root=${root%% *} ;;
      *"Parent window id:"*) parent=${line##*id: } parent=${parent%% *} ;;
    esac
  done < <(x xwininfo -tree -stats "$@")
  where="$((left - border)) $((upper - border)) $((width + 2 * border)) $((height + 2 * border))"
}

box=""
end=$((SECONDS + limit))
while [ -z "$box" ] && [ $SECONDS -lt $end ]; do
  # (xdotool reads names in Latin-1 alone: a Japanese one matches no pattern.)
  for candidate in $(x xdotool search --onlyvisible --class .); do
    x xprop -id "$candidate" _NET_WM_NAME | grep -Fxq "_NET_WM_NAME(UTF8_STRING) = \"$title\"" && box=$candidate
  done
  [ -n "$box" ] || sleep 0.05
done
[ -n "$box" ] || { echo "press_box_keys.sh: no box named $title came" >&2; exit 1; }
while [ "$(x xdotool getwindowfocus)" != "$box" ] && [ $SECONDS -lt $end ]; do
  x xdotool windowfocus --sync "$box"
  sleep 0.05
done

# The frame: the box's ancestor just below the root window.
read_window -id "$box"
read -r _ _ boxWidth boxHeight <<<"$where"
frame=$where
while [ -n "$parent" ] && [ "$parent" != "$root" ]; do
  read_window -id "$parent"
  frame=$where
done
area=$(x xprop -root _NET_WORKAREA)
if [[ $area =~ =\ *([0-9]+),\ *([0-9]+),\ *([0-9]+),\ *([0-9]+) ]]; then
  area="${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
else
  read_window -root
  area=$where
fi
echo "frame $frame box $boxWidth $boxHeight area $area"

keys=("$@")
last=${keys[$((${#keys[@]} - 1))]}
for key in "${keys[@]:0:$((${#keys[@]} - 1))}"; do
  x xdotool key "$key"
done
end=$((SECONDS + limit))
while [ $SECONDS -lt $end ]; do
  x xwininfo -id "$box" > /dev/null || exit 0
  [ "$(x xdotool getwindowfocus)" = "$box" ] || x xdotool windowfocus --sync "$box"
  x xdotool key "$last"
  sleep 0.3
done
x xwininfo -id "$box" > /dev/null || exit 0
echo "press_box_keys.sh: the box named $title stayed after $*" >&2
exit 2
