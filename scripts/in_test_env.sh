#!/usr/bin/env bash
# Runs a command (scripts/test.sh runs ctest) as the tests need it: on a private Xvfb server
# started for the run, never on the desktop (one test sets the root window's colour and moves the
# pointer), with the run's files in a folder of its own that goes at the end: the temporary folder
# the tests make theirs in (a crashed test's too) and the runtime folder the emulator's GUI library
# wants. Exits with the command's status. TERM and INT go on to the command (and whatever it
# started) at once. Nothing the run started outlives it, however it ends: a watchdog outside the
# script's process group ends the command, its children and the server and removes the folder
# once the script is gone, a SIGKILL to the script (or to its whole group) included; the end of a
# run also ends whatever still has its TMPDIR in the run's folder, whichever group it leads (a
# test's own run of this script among them), and takes back the display locks and sockets of the
# runs inside it. A run killed whole at once (script, watchdog, server and command, as a cgroup kill
# ends them) leaves its folder, display lock and socket, which the next run takes back; a socket of
# ours whose server has gone, left with no folder that lists it, is taken back by the next run too.
# A run whose folder goes while it runs (a cleaner of the temporary folder) still ends what it
# started, from what it holds in memory, and fails; so does a run cut short by a signal, whatever
# its command's status.
# With PIXAROON_RUN_RECORD naming a file, the run (and every run inside it) notes there what it
# makes outside its command (see record below), for scripts/machine_check.sh to judge at the end.
#     bash scripts/in_test_env.sh build/app_tests --gtest_filter='GameRunTest.*'
set -uo pipefail
# TERM and INT wait from here until the run can end what it has made (its clean-up, the watchdog
# and their traps are in place; see signals_resume): ending at once, the script left a part of a
# lock it was taking back, or its folder with nothing to remove it.
signals_held=1 signal_held=""
trap 'signal_held="INT 130"' INT
trap 'signal_held="TERM 143"' TERM
if [ $# -eq 0 ]; then
  echo "usage: scripts/in_test_env.sh COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
# Everything below sends what it doesn't want to /dev/null: when that is not the writable character
# device (a root process replaced it with a file or changed its mode), each such redirect fails, and
# would be reported as whatever it was hiding (Xvfb "not installed"). Say so, and what it is now.
if ! [ -c /dev/null ] || ! { : >/dev/null; } 2>/dev/null; then
  echo "scripts/in_test_env.sh: /dev/null is not a character device we can write ($(stat -c '%F, mode %a, owner %U' /dev/null 2>&1));" \
    "something on this machine changed it: as root, rm -f /dev/null && mknod -m 666 /dev/null c 1 3" >&2
  exit 1
fi
if ! command -v Xvfb >/dev/null; then
  echo "scripts/in_test_env.sh: Xvfb is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

# What the run makes outside its folder's contents and should be gone at its end, a line each in the
# file PIXAROON_RUN_RECORD names (when it names one), each noted before it is made or as soon as it
# exists, so a check after the run (scripts/machine_check.sh) judges what this run made and nothing
# else on the machine: "folder PATH" (the run's folder), "lock NUMBER PATH" (a display lock taken in
# that process's name), "part PATH" (a lock's half-written copy), "socket IDENTITY PATH" (a server's
# socket, as socket_identity gives it), "file PATH" (a note of a socket, below). The path comes last,
# whatever it holds. Runs inside the run's command inherit the variable and note there too.
record() {
  [ -n "${PIXAROON_RUN_RECORD:-}" ] || return 0
  { echo "$*" >>"$PIXAROON_RUN_RECORD"; } 2>/dev/null
  return 0
}

# What the socket file $1 is (device, inode and change time), printed: another socket made later at
# the same path is another file. False when there is no socket there.
socket_identity() {
  [ -S "$1" ] && stat -c '%d:%i:%.9Z' "$1" 2>/dev/null
}

# A process's start time, in REPLY: with its number it names the process, since a number comes
# back to another process once its own has gone. False when there is no such process or it has
# ended (a zombie).
start_time() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  # The name in parentheses may hold spaces: the fields after it are counted from its end.
  set -- ${stat##*) }
  [ "$1" != Z ] && REPLY=${20}
}

# Whether the process $1 that started at $2 still runs.
still_running() {
  start_time "$1" && [ "$REPLY" = "$2" ]
}

# Whether a process group has a member that has not ended (zombies wait for a parent to reap them).
group_running() {
  local group=$1 stat fields
  for stat in /proc/[0-9]*/stat; do
    read -r fields 2>/dev/null <"$stat" || continue
    set -- ${fields##*) }
    if [ "$3" = "$group" ] && [ "$1" != Z ]; then return 0; fi
  done
  return 1
}

any_running() {
  local group
  for group in "$@"; do group_running "$group" && return 0; done
  return 1
}

# The whole of the file $2 into the variable named $1 (no process started, as the watchdog reads
# its run's lists ten times a second). The variable keeps what it held when there is no such file.
read_list() {
  [ -f "$2" ] || return 0
  IFS= read -r -d '' "$1" <"$2"
  return 0
}

# Removes the display locks listed in $1 (lines of the lock and the number it was taken with) that
# still hold that number, each after the sockets listed in $2 (lines of the socket, its display's
# lock and that number) of the same lock. A socket is listed once its server accepted clients; the
# server has gone by now (ended, or killed before its own clean-up could remove it), and a socket
# left behind stops another user's server on that display, as /tmp/.X11-unix lets only its owner
# remove it. While the lock holds our number no other server can have taken the display.
release_display_locks_listed() {
  local lock pid held socket
  while read -r socket lock pid; do
    [ -n "$pid" ] || continue
    read -r held 2>/dev/null <"$lock" || continue
    [ "$held" = "$pid" ] && [ -S "$socket" ] && [ -O "$socket" ] && rm -f "$socket"
  done <<<"$2"
  while read -r lock pid; do
    [ -n "$pid" ] || continue
    read -r held 2>/dev/null <"$lock" || continue
    [ "$held" = "$pid" ] && rm -f "$lock"
  done <<<"$1"
}

# The processes whose temporary folder lies in the folder $1, in run_processes ("number start"
# each): what a run started keeps the run's TMPDIR whatever group or parent it has, a test's own
# run of this script (with its server and watchdog) included. A process's environment is the one
# it was started with, so the script and its watchdog, started before the run's TMPDIR was set,
# are not among them. Processes of other users, whose environment we can't read, are not ours.
run_processes=()
# The script's own pauses. A killed script leaves its running sleep behind for the rest of its
# tenth of a second: without the run's TMPDIR it is no process of the run's, so no clean-up of
# this run or of one around it takes it for something the run left running.
pause() { TMPDIR="" sleep 0.1; }

processes_in() {
  local file pid
  run_processes=()
  # grep's own TMPDIR is not the run's, or it would find itself.
  while IFS= read -r -d '' file; do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [ "$pid" != "$$" ] && [ "$pid" != "$BASHPID" ] && start_time "$pid" && run_processes+=("$pid $REPLY")
  done < <(TMPDIR="" grep -lzsFZ -e "TMPDIR=$1/" /proc/[0-9]*/environ)
  # The process that ran grep is waited for: a script or watchdog that ended before it would leave
  # it behind a moment, with the script's TMPDIR.
  wait "$!" 2>/dev/null
}

# Whether any process listed ("number start") still runs.
any_listed_running() {
  local entry
  for entry in "$@"; do
    still_running ${entry% *} ${entry#* } && return 0
  done
  return 1
}

# X servers choose a display number by its lock file, /tmp/.X<n>-lock, which holds the server's
# process number as ten right-aligned digits and a line feed. Xvfb makes none when it is given
# -displayfd, so the run takes the lock itself, as the server would, before the server starts:
# another server (xvfb-run -a among them), and every other run of this script, then passes the
# number by. PIXAROON_X_LOCK_DIR names another folder for them (a test that plants locks).
lock_dir="${PIXAROON_X_LOCK_DIR:-/tmp}"
# A lock naming a process that has gone is stale (its server or run was killed before it could
# remove it): as X does, the number is taken back, so a cancelled run never costs one for good.
lock_is_stale() {
  local held
  read -r held 2>/dev/null <"$1" || return 1
  stale_number "$held"
}
# Whether $1 is the number of no process, or of one that has ended and waits to be reaped (a server
# killed with the run that started it, before its new parent reaps it). kill -0 fails for another
# user's process too, which is alive: only "No such process" says it has gone.
stale_number() {
  [[ $1 =~ ^[0-9]+$ ]] || return 1
  local said stat
  if said=$(export LC_ALL=C; kill -0 "$1" 2>&1); then
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    set -- ${stat##*) }
    # The status is given: a bare return in the clean-up (an EXIT trap) gives the status the script
    # ended with, so a zombie's lock would never be taken back there.
    [ "$1" = Z ] && return 0
    return 1
  fi
  [[ $said == *"No such process"* ]]
}
# Removes the stale lock $1. Runs that find the same stale lock remove it one at a time, each while
# holding that file's own lock and only while the name still holds that file, so none removes a lock
# another run took meanwhile.
take_back_stale_lock() {
  local lock=$1 fd held
  exec {fd}<"$lock" || return 0
  flock "$fd"
  if read -r held <&"$fd" && stale_number "$held" &&
    [ "$(stat -L -c %d:%i "/dev/fd/$fd")" = "$(stat -c %d:%i "$lock" 2>/dev/null)" ]; then
    rm -f "$lock"
  fi
  exec {fd}<&-
}
# Takes the display lock $1 in the name of the process $2, as X takes it: the file is written whole
# under another name and linked into place, so no server ever reads it half written, and the link
# fails when the lock exists (a stale one is taken back first). Both names are recorded first.
link_display_lock() {
  local lock=$1 pid=$2 part
  record "lock $pid $lock"
  part="$(mktemp "${lock%/*}/.t${lock##*/.}.XXXXXX" 2>/dev/null)" || return 1
  record "part $part"
  printf '%10d\n' "$pid" >"$part" && chmod 444 "$part" &&
    { ln "$part" "$lock" 2>/dev/null || { take_back_stale_lock "$lock" 2>/dev/null && ln "$part" "$lock" 2>/dev/null; }; }
  local taken=$?
  rm -f "$part"
  return $taken
}
# Removes the lock $1 while it holds the number $2.
release_display_lock() {
  local held
  read -r held 2>/dev/null <"$1" && [ "$held" = "$2" ] && rm -f "$1"
}

# A socket our server leaves (killed, with every process that could remove it, or its run's folder
# gone with a run around it that was killed) stops another user's server on that display, and only
# we may remove it. So each server's socket is noted, in a folder of the user's own beside the
# display locks, a file for each server ("X<n>.<server's number>-<its start time>"): the server's
# number, start time and the socket's identity on one line, then the display's lock, then the
# socket. A run takes back any noted socket whose server has gone and which is still the file that
# server made, holding the display's lock meanwhile as a server would, so no server makes its own
# socket there while it goes; then the note goes.
socket_notes="$lock_dir/.pixaroon-sockets-$EUID"
# Whether the folder of notes is ours alone: no link, made by us, written by no one else.
socket_notes_ours() {
  [ -d "$socket_notes" ] && [ ! -L "$socket_notes" ] && [ -O "$socket_notes" ] &&
    [ "$(stat -c %a "$socket_notes")" = 700 ]
}
# Notes the socket $1 of the display whose lock is $2, made by the server $3.
note_socket() {
  local id note
  id=$(socket_identity "$1") || return 0
  record "socket $id $1"
  start_time "$3" || return 0
  mkdir -m 700 "$socket_notes" 2>/dev/null
  socket_notes_ours || return 0
  note="$socket_notes/${1##*/}.$3-$REPLY"
  record "file $note"
  printf '%s %s %s\n%s\n%s\n' "$3" "$REPLY" "$id" "$2" "$1" >"$note"
}
take_back_dead_sockets() {
  local note pid start id lock socket held
  socket_notes_ours || return 0
  for note in "$socket_notes"/X*; do
    [ -f "$note" ] || continue
    { read -r pid start id && read -r lock && read -r socket; } 2>/dev/null <"$note" || continue
    still_running "$pid" "$start" && continue
    if [ "$(socket_identity "$socket")" = "$id" ]; then
      # Held by a live process, the display is another's now: its server makes its own socket there.
      link_display_lock "$lock" "$BASHPID" || continue
      [ "$(socket_identity "$socket")" = "$id" ] && rm -f "$socket"
      release_display_lock "$lock" "$BASHPID"
    fi
    # The server's own lock, when nothing removed it either.
    read -r held 2>/dev/null <"$lock" && [ "$held" = "$pid" ] && take_back_stale_lock "$lock" 2>/dev/null
    rm -f "$note"
  done
}

# A run's folder is named after the script that made it (its number and start time), and its
# watchdog lists itself in it. A run killed whole at once, as a cancelled CI job's cgroup kill does,
# leaves nothing to remove its folder: when the script, its watchdog and every process group the
# run started have all gone, the folder is stale, and is taken back with the display locks it still
# lists, as a stale lock is. One run at a time takes back a folder, under a lock on it.
take_back_stale_runs() {
  local dir owner pid start fd groups
  for dir in "${TMPDIR:-/tmp}"/pixaroon-test-run.*; do
    [ -d "$dir" ] && [ ! -L "$dir" ] && [ -O "$dir" ] || continue
    owner=${dir##*/pixaroon-test-run.}
    [[ ${owner%.*} =~ ^([0-9]+)-([0-9]+)$ ]] || continue
    still_running "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" && continue
    if read -r pid start 2>/dev/null <"$dir/watchdog" && still_running "$pid" "$start"; then continue; fi
    groups=()
    if [ -f "$dir/started" ]; then
      while read -r pid start; do groups+=("$pid"); done <"$dir/started"
    fi
    [ ${#groups[@]} -gt 0 ] && any_running "${groups[@]}" && continue
    # Nor any process that still has its TMPDIR there (a command whose script alone was killed, a
    # run inside it): the folder is theirs while they run.
    processes_in "$dir"
    [ ${#run_processes[@]} -gt 0 ] && continue
    exec {fd}<"$dir" || continue
    if flock -n "$fd"; then
      local stale_locks="" stale_sockets=""
      read_list stale_locks "$dir/locks"
      read_list stale_sockets "$dir/sockets"
      release_display_locks_listed "$stale_locks" "$stale_sockets"
      take_back_runs_inside "$dir"
      rm -rf "$dir"
    fi
    exec {fd}<&-
  done
}
# The display locks and sockets that runs inside the folder $1 (a test's own runs of this script)
# list in their folders, which go with it: a run killed before its clean-up was done, or with its
# server, leaves them. Only those of servers that have gone are taken back (the end of a run has
# ended those inside it by now).
take_back_runs_inside() {
  local dir lines line inner_locks inner_sockets
  while IFS= read -r -d '' dir; do
    inner_locks="" inner_sockets="" lines=""
    read_list lines "$dir/locks"
    while read -r line; do stale_number "${line##* }" && inner_locks+="$line"$'\n'; done <<<"$lines"
    lines=""
    read_list lines "$dir/sockets"
    while read -r line; do stale_number "${line##* }" && inner_sockets+="$line"$'\n'; done <<<"$lines"
    release_display_locks_listed "$inner_locks" "$inner_sockets"
  done < <(TMPDIR="" find "$1" -mindepth 2 -type d -name 'pixaroon-test-run.*' -print0 2>/dev/null)
  wait "$!" 2>/dev/null
}
take_back_stale_runs
take_back_dead_sockets
# .ci/run gives each of its runs a folder of its own, named as a run's folder is, under one parent
# of the user's; with --take-back it has this script take back the stale ones there (TMPDIR names
# the parent), by the same rule, and nothing else.
if [ "$1" = --take-back ]; then exit 0; fi

start_time $$ || exit 1
script_start=$REPLY
run_dir="$(mktemp -d "${TMPDIR:-/tmp}/pixaroon-test-run.$$-$script_start.XXXXXX")" || exit 1
record "folder $run_dir"
# The process groups the run started, one line each: the leader's number and start time. The
# command and Xvfb each lead a group of their own, so what the command starts goes with it.
started="$run_dir/started"
: >"$started"

# Starts "$@" in the background as the leader of a process group of its own, so what it starts
# goes with it; its number is in REPLY. Job control on, which also leaves INT to its default where
# a background command would ignore it. Its input is empty: a group in a terminal's background
# that read the terminal would be stopped. With lock_display set to a display number, the
# process first takes that display's lock in its own name, which the command keeps (exec keeps
# the number); when the lock is another's it leaves the file display-taken and ends.
# The group is listed by both sides of the fork. The script lists it before a signal's trap may end
# the run (see on_signal; the caller then calls signals_resume): a clean-up that read the list
# before the new process wrote its line missed it, and waited for its server for ever. The process
# lists itself too, and goes on only while the script runs: when the script is killed at once, the
# watchdog reads the list after the script has gone, so it finds every process that went on.
# PIXAROON_RUN_HOLD_STARTS names a file (the script's tests give one, a named pipe) into which each
# new process writes its number before it lists itself, and then waits for a line from the file of
# that name with ".go" added, as a loaded machine may leave it unscheduled for that long.
lock_display=""
# What the script started, and the locks and sockets it holds, also kept in memory in the lists'
# form: the folder that holds the lists may go while the run runs (a cleaner of the temporary
# folder, a run around this one that removed its own), and its end must still find them.
started_here="" locks_here="" sockets_here=""
start_group() {
  signals_held=1
  set -m
  (
    if [ -n "${PIXAROON_RUN_HOLD_STARTS:-}" ]; then
      echo "$BASHPID" >>"$PIXAROON_RUN_HOLD_STARTS"
      read -r _ <"$PIXAROON_RUN_HOLD_STARTS.go"
    fi
    { start_time "$BASHPID" && echo "$BASHPID $REPLY" >>"$started"; } 2>/dev/null && still_running $$ "$script_start" || exit 1
    # A signal while the lock is taken waits until it is taken or not (a part of it left behind
    # would stay); the lock taken is listed, so the end of the run removes it.
    held=""
    trap 'held=INT' INT
    trap 'held=TERM' TERM
    if [ -n "$lock_display" ] && ! take_display_lock "$lock_display" "$BASHPID"; then
      : >"$run_dir/display-taken"
      exit 1
    fi
    trap - INT TERM
    [ -n "$held" ] && kill -s "$held" "$BASHPID"
    exec "$@" </dev/null
  ) &
  local pid=$!
  set +m
  if start_time "$pid"; then
    started_here+="$pid $REPLY"$'\n'
    echo "$pid $REPLY" >>"$started"
  fi
  [ -n "$lock_display" ] && locks_here+="$lock_dir/.X$lock_display-lock $pid"$'\n'
  REPLY=$pid
}

# Ends everything the run started: every group listed in $1 (what "$started" held) and every
# process whose temporary folder lies in the run's folder, wherever it went (a test's own run of
# this script leads groups of its own, which ours never listed). TERM first, so a server removes
# its socket and a nested run of this script ends its own run; KILL to what is left 5 seconds
# later, and to whatever those started meanwhile, until nothing is left. A leader whose number now
# names another process was gone with its whole group.
end_run() {
  local pid start groups=() rounds
  while read -r pid start; do
    [ -n "$start" ] || continue
    if start_time "$pid" && [ "$REPLY" != "$start" ]; then continue; fi
    groups+=("$pid")
  done <<<"$1"
  processes_in "$run_dir"
  signal_and_wait TERM
  for ((rounds = 0; rounds < 10; rounds++)); do
    processes_in "$run_dir"
    any_running "${groups[@]}" || [ ${#run_processes[@]} -gt 0 ] || return 0
    # A killed process has ended once it is a zombie; the kernel gets there at once, but not in
    # the same instant as the signal.
    signal_and_wait KILL
  done
}
# Sends $1 to end_run's groups and processes and waits up to 5 seconds for them to end.
signal_and_wait() {
  local group entry tries
  for group in "${groups[@]}"; do kill -s "$1" -- "-$group" 2>/dev/null; done
  for entry in "${run_processes[@]}"; do kill -s "$1" "${entry% *}" 2>/dev/null; done
  for ((tries = 0; tries < 50; tries++)); do
    any_running "${groups[@]}" || any_listed_running "${run_processes[@]}" || break
    pause
  done
}

# Each lock the run takes is listed, with its contents, so the clean-up and the watchdog remove it
# once the server is gone, and never a lock another took.
locks="$run_dir/locks"
: >"$locks"
take_display_lock() {
  local lock="$lock_dir/.X$1-lock"
  echo "$lock $2" >>"$locks" && link_display_lock "$lock" "$2"
}
# The sockets of the servers that started (each with its display's lock and the number the lock
# holds), removed with their locks.
sockets="$run_dir/sockets"
: >"$sockets"
release_display_locks() {
  local lock_list="" socket_list=""
  read_list lock_list "$locks"
  read_list socket_list "$sockets"
  release_display_locks_listed "$lock_list$locks_here" "$socket_list$sockets_here"
}

# The watchdog: a group of its own, so a kill of the script's group leaves it, its output nowhere,
# so it never holds the caller's pipes open; it looks for the script every tenth of a second. It
# keeps the run's lists in memory as it goes, as the folder may be gone when it acts (a run that
# started this one, killed, removes its own folder, which holds ours).
set -m
(
  trap '' INT HUP
  exec </dev/null >/dev/null 2>&1
  kept_started="" kept_locks="" kept_sockets=""
  keep_lists() {
    read_list kept_started "$started"
    read_list kept_locks "$locks"
    read_list kept_sockets "$sockets"
  }
  # $$ is the script's number here too.
  while start_time $$ && [ "$REPLY" = "$script_start" ]; do
    keep_lists
    pause
  done
  keep_lists
  end_run "$kept_started"
  release_display_locks_listed "$kept_locks" "$kept_sockets"
  take_back_runs_inside "$run_dir"
  rm -rf "$run_dir"
  take_back_dead_sockets
) &
watchdog_pid=$!
set +m
start_time "$watchdog_pid" && echo "$watchdog_pid $REPLY" >"$run_dir/watchdog"

xvfb_pid=""
cmd_pid=""
cleanup() {
  local status=$?
  # A further signal would cut the clean-up short.
  signals_held=1
  # A folder that went while the run ran took the tests' files with it: the run failed, and its
  # lists went too, so what it started is ended from what the script holds in memory.
  local folder_gone=""
  [ -d "$run_dir" ] || folder_gone=1
  local started_list=""
  read_list started_list "$started"
  end_run "$started_list$started_here"
  # Xvfb is ours to reap once it has ended; one still running (a signal it did not take) is never
  # waited for, or the run would wait for good.
  if [ -n "$xvfb_pid" ] && ! start_time "$xvfb_pid"; then wait "$xvfb_pid" 2>/dev/null; fi
  release_display_locks
  take_back_runs_inside "$run_dir"
  rm -rf "$run_dir"
  take_back_dead_sockets
  kill -- "-$watchdog_pid" 2>/dev/null
  # A run cut short never reports success: a signal (also one that came during the clean-up, or
  # one the command took and ended well on), or its folder gone.
  [ -n "$signal_held" ] && signal_seen=$signal_held
  if [ -n "$folder_gone" ]; then
    echo "scripts/in_test_env.sh: the run's folder $run_dir went while the run ran (something else removed it)" >&2
    [ "$status" = 0 ] && status=1
  fi
  if [ -n "$signal_seen" ] && [ "$status" = 0 ]; then status=${signal_seen#* }; fi
  exit "$status"
}
trap cleanup EXIT
# Before the command runs, a signal ends the run; then it goes on to the command's group, and the
# run ends when the command does. While start_group has a process started but not yet listed, the
# signal waits for signals_resume.
signal_seen=""
on_signal() {
  signal_seen="$1 $2"
  if [ "$signals_held" = 1 ]; then
    signal_held="$1 $2"
    return
  fi
  if [ -z "$cmd_pid" ]; then exit "$2"; fi
  kill -s "$1" -- "-$cmd_pid" 2>/dev/null
}
signals_resume() {
  signals_held=0
  if [ -n "$signal_held" ]; then
    set -- $signal_held
    signal_held=""
    on_signal "$@"
  fi
}
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM
signals_resume
mkdir -m 700 "$run_dir/tmp" "$run_dir/runtime" || exit 1

# The X server. -noreset: without it the server resets whenever its last client goes and refuses
# whoever connects meanwhile, so a test's window or emulator would now and then find no display.
# The display's lock file (taken above, as X takes it) decides which run gets a display number, so
# two runs never share one, nor a run and another X server: on a number whose lock another holds,
# or whose socket a server without a lock holds (Xvfb then ends at once), the next number is
# tried. With -displayfd the server writes its number once it accepts clients: that is how we know
# it started. Returns 0 when the server runs, 1 when the display is taken, 2 when Xvfb failed
# otherwise.
start_xvfb() {
  local n=$1 ready="$run_dir/xvfb-ready"
  # A number whose lock is there and not stale is passed by without starting anything; the lock is
  # still taken below, where it is taken or refused at once.
  [ -e "$lock_dir/.X$n-lock" ] && ! lock_is_stale "$lock_dir/.X$n-lock" && return 1
  : >"$ready"
  rm -f "$run_dir/display-taken"
  lock_display=$n start_group Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset -displayfd 3 3>"$ready" >"$run_dir/xvfb.log" 2>&1
  xvfb_pid=$REPLY
  signals_resume
  # No time limit: on a loaded machine the server may take long to start; it either writes its
  # number or ends (or the run's folder, with the file it writes to, went: then it is ended here).
  while [ ! -s "$ready" ] && [ -e "$ready" ] && kill -0 "$xvfb_pid" 2>/dev/null; do pause; done
  if [ "$(tr -d '[:space:]' 2>/dev/null <"$ready")" = "$n" ]; then
    sockets_here+="/tmp/.X11-unix/X$n $lock_dir/.X$n-lock $xvfb_pid"$'\n'
    echo "/tmp/.X11-unix/X$n $lock_dir/.X$n-lock $xvfb_pid" >>"$sockets"
    note_socket "/tmp/.X11-unix/X$n" "$lock_dir/.X$n-lock" "$xvfb_pid"
    return 0
  fi
  # Never a wait for a server that was not ended: one still running here is ended first.
  start_time "$xvfb_pid" && kill -s KILL -- "-$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  # The lock of a server that did not start goes at once: the number is not ours.
  release_display_locks
  [ -e "$run_dir/display-taken" ] && return 1
  if grep -q -e "already active" -e "already running" -e "Cannot establish any listening sockets" "$run_dir/xvfb.log"; then
    return 1
  fi
  return 2
}
# The display numbers tried, first to last: PIXAROON_X_DISPLAYS ("FIRST-LAST") gives others, so
# tests of this script that run at once never try the same number.
first_display=91 last_display=160
if [ -n "${PIXAROON_X_DISPLAYS:-}" ]; then
  if ! [[ $PIXAROON_X_DISPLAYS =~ ^([0-9]+)-([0-9]+)$ ]] || [ "${BASH_REMATCH[1]}" -gt "${BASH_REMATCH[2]}" ]; then
    echo "scripts/in_test_env.sh: PIXAROON_X_DISPLAYS is \"$PIXAROON_X_DISPLAYS\", not FIRST-LAST" >&2
    exit 2
  fi
  first_display=${BASH_REMATCH[1]} last_display=${BASH_REMATCH[2]}
fi
display=""
for n in $(seq "$first_display" "$last_display"); do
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
  echo "scripts/in_test_env.sh: every display from :$first_display to :$last_display is taken by another X server" >&2
  exit 1
fi

export DISPLAY="$display" PIXAROON_PRIVATE_DISPLAY=1 TMPDIR="$run_dir/tmp" XDG_RUNTIME_DIR="$run_dir/runtime"
echo "scripts/in_test_env.sh: on the private X display $DISPLAY, files in $run_dir"
start_group "$@"
cmd_pid=$REPLY
signals_resume
# A signal's trap cuts a wait short; the loop ends when the command has ended and been reaped.
while :; do
  wait "$cmd_pid"
  status=$?
  if [ "$status" -le 128 ] || ! kill -0 "$cmd_pid" 2>/dev/null; then break; fi
done
exit "$status"
