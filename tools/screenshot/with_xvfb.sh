#!/bin/sh
# Runs a command under a private Xvfb server on a free display number, then stops the server.
#   with_xvfb.sh [-screen WIDTHxHEIGHTxDEPTH] command [arguments...]
# The screen is by default wide enough for the editor's largest width and offers a 32-bit
# visual too; -screen gives another, such as a laptop's 1366x768x24.
screen=3000x1200x24
if [ "${1:-}" = "-screen" ]; then
  screen=$2
  shift 2
fi
tmp=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$tmp/display" 2>"$tmp/log" &
pid=$!
cleanup() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT INT TERM
i=0
while [ ! -s "$tmp/display" ]; do
  if ! kill -0 "$pid" 2>/dev/null || [ "$i" -ge 200 ]; then
    echo "with_xvfb: Xvfb did not start" >&2
    cat "$tmp/log" >&2
    exit 1
  fi
  sleep 0.05
  i=$((i + 1))
done
DISPLAY=":$(head -n1 "$tmp/display")" "$@"
