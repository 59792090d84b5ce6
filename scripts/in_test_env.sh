#!/usr/bin/env bash
# Runs a command (scripts/test.sh runs ctest) as the tests need it: on a private Xvfb server
# started for the run, never on the desktop (one test sets the root window's colour and moves the
# pointer), with the run's files in a folder of its own that goes at the end: the temporary folder
# the tests make theirs in (a crashed test's too) and the runtime folder the emulator's GUI library
# wants. Exits with the command's status.
#     bash scripts/in_test_env.sh build/app_tests --gtest_filter='GameRunTest.*'
set -uo pipefail
if [ $# -eq 0 ]; then
  echo "usage: scripts/in_test_env.sh COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null; then
  echo "scripts/in_test_env.sh: Xvfb is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

run_dir="$(mktemp -d "${TMPDIR:-/tmp}/pixaroon-test-run.XXXXXX")" || exit 1
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -m 700 "$run_dir/tmp" "$run_dir/runtime" || exit 1

# The X server. -noreset: without it the server resets whenever its last client goes and refuses
# whoever connects meanwhile, so a test's window or emulator would now and then find no display.
# The server's own lock file decides which run gets a display number, so two runs never share one:
# on a number another server holds Xvfb ends at once, and the next number is tried. With
# -displayfd it writes its number once it accepts clients: that is how we know it started.
# Returns 0 when the server runs, 1 when the display is taken, 2 when Xvfb failed otherwise.
start_xvfb() {
  local n=$1 ready="$run_dir/xvfb-ready"
  : >"$ready"
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset -displayfd 3 3>"$ready" >"$run_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # No time limit: on a loaded machine the server may take long to start; it either writes its
  # number or ends.
  while [ ! -s "$ready" ] && kill -0 "$xvfb_pid" 2>/dev/null; do sleep 0.1; done
  if [ "$(tr -d '[:space:]' <"$ready")" = "$n" ]; then return 0; fi
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  if grep -q -e "already active" -e "already running" -e "Cannot establish any listening sockets" "$run_dir/xvfb.log"; then
    return 1
  fi
  return 2
}
display=""
for n in $(seq 91 160); do
  start_xvfb "$n"
  case $? in
    0) display=":$n"; break ;;
    1) continue ;;
    *) echo "scripts/in_test_env.sh: Xvfb did not start on display :$n; it said:" >&2
       tail -n 20 "$run_dir/xvfb.log" >&2
       exit 1 ;;
  esac
done
if [ -z "$display" ]; then
  echo "scripts/in_test_env.sh: every display from :91 to :160 is taken by another X server" >&2
  exit 1
fi

export DISPLAY="$display" PIXAROON_PRIVATE_DISPLAY=1 TMPDIR="$run_dir/tmp" XDG_RUNTIME_DIR="$run_dir/runtime"
echo "scripts/in_test_env.sh: on the private X display $DISPLAY, files in $run_dir"
"$@"
