#!/usr/bin/env bash
# Whether a test run left the machine as it found it: /dev/null the character device everyone may
# write (1,3, mode 0666: a plain user's run fails without it), and nothing of ours new in the
# temporary folder (run folders and test folders, X display locks and their half-written copies,
# and X sockets) once the run has ended. .ci/run notes the state before the run and compares after.
#     bash scripts/machine_check.sh note FILE      (the state now, into FILE)
#     bash scripts/machine_check.sh compare FILE   (fails, naming what changed since FILE)
# PIXAROON_CHECK_NULL, PIXAROON_CHECK_TMP and PIXAROON_CHECK_X11 name other places than /dev/null,
# /tmp and /tmp/.X11-unix (the check's own test plants its changes there).
set -uo pipefail
null="${PIXAROON_CHECK_NULL:-/dev/null}"
tmp="${PIXAROON_CHECK_TMP:-/tmp}"
x11="${PIXAROON_CHECK_X11:-/tmp/.X11-unix}"

# What /dev/null is: its kind, mode and device numbers.
null_state() {
  stat -c '%F, mode %a, device %t,%T' "$null" 2>&1
}

# Whether the process $1 that started at $2 still runs (a run folder names its script so).
running_since() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  set -- "$2" ${stat##*) }
  [ "$2" != Z ] && [ "${21}" = "$1" ]
}

# Whether the lock file $1 names a process that runs: a live X server's (or run's) display.
lock_held() {
  local held
  read -r held 2>/dev/null <"$1" || return 1
  [[ $held =~ ^[0-9]+$ ]] && [ -d "/proc/$held" ]
}

# Ours in the temporary folder, one a line: what tests and the test environment make there.
# What belongs to something still running (another run's folder, a live server's lock and
# socket) is not a leftover.
leftovers() {
  local entry name
  for entry in "$tmp"/pixaroon* "$tmp"/.X*-lock "$tmp"/.tX*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${entry##*/}
    if [[ $name =~ ^pixaroon-test-run\.([0-9]+)-([0-9]+)\. ]] && running_since "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"; then
      continue
    fi
    [[ $name == .X*-lock ]] && lock_held "$entry" && continue
    echo "$entry"
  done
  for entry in "$x11"/X*; do
    [ -S "$entry" ] || continue
    name=${entry##*/X}
    lock_held "$tmp/.X$name-lock" && continue
    echo "$entry"
  done
}

case "${1:-}:${2:-}" in
  note:?*)
    { echo "null $(null_state)"; leftovers | sed 's/^/left /'; } >"$2"
    ;;
  compare:?*)
    changed=0
    was=$(sed -n 's/^null //p' "$2")
    now=$(null_state)
    if [ "$now" != "$was" ]; then
      echo "scripts/machine_check.sh: the run changed $null: it was \"$was\", it is \"$now\"" >&2
      changed=1
    fi
    if [ "$now" != "character special file, mode 666, device 1,3" ]; then
      echo "scripts/machine_check.sh: $null is not the character device 1,3 with mode 0666 (\"$now\"): a plain user's run fails" >&2
      changed=1
    fi
    while IFS= read -r entry; do
      grep -qxF "left $entry" "$2" && continue
      echo "scripts/machine_check.sh: the run left $entry" >&2
      changed=1
    done < <(leftovers)
    exit $changed
    ;;
  *)
    echo "usage: scripts/machine_check.sh note|compare FILE" >&2
    exit 2
    ;;
esac
