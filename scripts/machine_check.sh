#!/usr/bin/env bash
# Whether a test run left the machine as it found it: /dev/null the character device everyone may
# write (1,3, mode 0666: a plain user's run fails without it), and nothing left of what the run made
# in the temporary folder once it has ended. Only what the run itself made is judged, as
# scripts/in_test_env.sh records it in the file PIXAROON_RUN_RECORD names (its folder, which holds
# its tests' folders; the display locks it took and their half-written copies; its servers' sockets
# and the notes of them; and the same of every run inside it): on a shared machine other test runs,
# other users' X servers and other tools make and remove files there all the time, none of which
# is this run's to judge. .ci/run notes the state before the run and compares after.
#     bash scripts/machine_check.sh note FILE             (the state now, into FILE)
#     bash scripts/machine_check.sh compare FILE RECORD   (fails, naming what changed since FILE and
#                                                          what RECORD lists that is still there)
# PIXAROON_CHECK_NULL names another file than /dev/null (the check's own test changes that one).
set -uo pipefail
null="${PIXAROON_CHECK_NULL:-/dev/null}"

# What /dev/null is: its kind, mode and device numbers.
null_state() {
  stat -c '%F, mode %a, device %t,%T' "$null" 2>&1
}

# What the socket file $1 is, as scripts/in_test_env.sh records it; false when there is no socket.
socket_identity() {
  [ -S "$1" ] && stat -c '%d:%i:%.9Z' "$1" 2>/dev/null
}

# What the record $1 lists that is still there, one a line. A lock is the run's while it holds the
# number it was taken with, and a socket while it is the file the run's server made: a display
# taken since by another server, or a socket another made at the same path, is not the run's.
leftovers() {
  local kind rest first path held
  while read -r kind rest; do
    first=${rest%% *} path=${rest#* }
    case $kind in
      folder | part | file)
        path=$rest
        if [ -e "$path" ] || [ -L "$path" ]; then
          # What a run's folder holds says what was left unfinished: a test's folder, most often.
          held=""
          [ "$kind" = folder ] && held=$(ls -A "$path/tmp" 2>/dev/null | head -n 5 | tr '\n' ' ')
          echo "$path${held:+ (holding ${held% })}"
        fi
        ;;
      lock)
        read -r held 2>/dev/null <"$path" && [ "$held" = "$first" ] && echo "$path"
        ;;
      socket)
        [ "$(socket_identity "$path")" = "$first" ] && echo "$path"
        ;;
    esac
  done <"$1"
}

case "${1:-}:${2:-}" in
  note:?*)
    echo "null $(null_state)" >"$2"
    ;;
  compare:?*)
    if [ $# -ne 3 ]; then
      echo "usage: scripts/machine_check.sh compare FILE RECORD" >&2
      exit 2
    fi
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
    # No record: the run made nothing outside (it never started a test environment).
    if [ -e "$3" ]; then
      while IFS= read -r entry; do
        echo "scripts/machine_check.sh: the run left $entry" >&2
        changed=1
      done < <(leftovers "$3" | sort -u)
    fi
    exit $changed
    ;;
  *)
    echo "usage: scripts/machine_check.sh note FILE | compare FILE RECORD" >&2
    exit 2
    ;;
esac
