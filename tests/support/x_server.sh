#!/usr/bin/env bash
# Starts the virtual X server every test, bench and demo run uses, so they all
# get the same flags. It writes its display number to file descriptor FD once
# it accepts connections (-displayfd: two servers started at the same moment
# never take the same number). -noreset: a server that resets when its last
# client leaves drops a connection that was accepted but not yet set up, so a
# program that connects again right after closing its first connections would
# find no display now and then. -r: no key repeats. A test presses and
# releases a key through XTEST in two requests, and on a busy machine the
# release can come later than the repeat delay: the server then typed the
# key again ("AAAb" arrived for "Ab"). A key held on purpose arrives once too.
# usage: x_server.sh FD WIDTHxHEIGHTxDEPTH [XVFB-ARGS...]
set -u
fd=$1 screen=$2
shift 2
exec Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp -noreset -r "$@"
