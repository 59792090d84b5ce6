#!/usr/bin/env bash
# Finds tests that wait by the wall clock: a test passes on a loaded machine only when what it sees
# never depends on how long the machine took. Two kinds are refused in the test sources (tests/,
# less tests/data):
#   - a reading of the wall clock (steady_clock, system_clock, high_resolution_clock or a name for
#     one, gettimeofday, time(), clock_gettime of a real-time clock), which a test reads to hold it
#     against a limit, and a timed wait whose result is looked at (wait_for/wait_until compared
#     with a future_status or cv_status);
#   - a timed wait whose result is dropped (a statement that is the wait_for/wait_until/
#     try_lock_for/try_lock_until call alone, or cast to void): it goes on once its time is up
#     whether or not what it waited for came, so a gate that opens by itself after a while lets the
#     job go while a stalled test still expects it held;
#   - a loop with a fixed count that sleeps (usleep, sleep_for, sleep, nanosleep): a fixed number
#     of looks, a while apart, for something another process or thread does is a time limit too.
# Tests drive a clock of their own instead (GuiFixture::driveClock, platform::setProcessClockForTests,
# setClipboardClockForTests), count CPU time (tests/cpu_time.h), or wait for the event itself
# (tests/waits.h). A place where the wall clock is right says why in a comment on its line or the
# line before: "// wall-clock: <why>".
#     bash scripts/wall_clock_check.sh [FILES...]    (no files: every test source)
#     bash scripts/wall_clock_check.sh --self-test   (the planted examples in tests/data/wall_clock)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Prints "file:line: what" for each place found in the files given; fails when there is one.
check() {
  awk '
    FNR == 1 { if (NR > 1) scan(); delete text; delete alias; n = 0; name = FILENAME }
    { text[++n] = $0 }
    END { if (NR > 0) scan(); exit found > 0 }

    # The line without its // comment (a // inside a string is rare enough in tests).
    function code(line) { sub(/\/\/.*$/, "", line); return line }
    # Allowed by a "wall-clock:" comment on the line or in the comment lines right above it.
    function allowed(i,   j) {
      if (text[i] ~ /\/\/ *wall-clock: *[^ ]/) return 1
      for (j = i - 1; j >= 1 && text[j] ~ /^[ \t]*\/\//; j--)
        if (text[j] ~ /\/\/ *wall-clock: *[^ ]/) return 1
      return 0
    }
    function report(i, what) { printf "%s:%d: %s\n    %s\n", name, i, what, text[i]; found++ }

    function scan(   i, c, a, reads, depth, j, body, opened) {
      for (i = 1; i <= n; i++) {
        c = code(text[i])
        if (match(c, /using +[A-Za-z_][A-Za-z_0-9]* *= *(std::)?(chrono::)?(steady_clock|system_clock|high_resolution_clock)/)) {
          a = substr(c, RSTART, RLENGTH)
          sub(/^using +/, "", a); sub(/ *=.*$/, "", a)
          alias[a] = 1
        }
      }
      for (i = 1; i <= n; i++) {
        c = code(text[i])
        reads = c ~ /(steady_clock|system_clock|high_resolution_clock)::now *\(/ || c ~ /(^|[^A-Za-z_0-9])gettimeofday *\(/ ||
                c ~ /(^|[^A-Za-z_0-9:.>])time *\( *(nullptr|NULL|0|&[A-Za-z_0-9]+) *\)/ ||
                c ~ /clock_gettime *\( *CLOCK_(REALTIME|MONOTONIC|BOOTTIME)/ ||
                c ~ /wait_(for|until) *\(.*[!=]= *(std::)?(future_status|cv_status)/ ||
                c ~ /(future_status|cv_status)::[a-z_]+ *[!=]= *[A-Za-z_0-9.]*wait_(for|until) *\(/
        for (a in alias)
          if (c ~ ("(^|[^A-Za-z_0-9])" a "::now *\\(")) reads = 1
        if (reads && !allowed(i)) report(i, "reads the wall clock (drive a clock of the test, count CPU time, or wait for the event)")
        # The statement is the call alone: an object (members, subscripts, calls) and the timed wait.
        if (c ~ /^[ \t]*(\( *void *\) *|static_cast *< *void *> *\( *)?[A-Za-z_][A-Za-z_0-9]*((\.|->|::)[A-Za-z_][A-Za-z_0-9]*|\[[^]]*\]|\(\))*(\.|->)(wait_for|wait_until|try_lock_for|try_lock_until) *\(/ && !allowed(i))
          report(i, "a timed wait whose result is dropped goes on when its time is up (wait for the event itself, or let the test open the gate)")

        # A loop with a fixed count: a literal bound in a for or while head.
        if (c ~ /(^|[^A-Za-z_0-9])(for|while) *\(/ && c ~ /<=? *[0-9][0-9'"'"']*[^0-9.]/ && !allowed(i)) {
          body = c
          depth = 0
          opened = 0
          for (j = i; j <= n; j++) {
            if (j > i) body = body "\n" code(text[j])
            depth += gsub(/\{/, "{", text[j]) - gsub(/\}/, "}", text[j])
            if (index(code(text[j]), "{")) opened = 1
            if (opened && depth <= 0) break
            if (!opened && j > i && code(text[j]) ~ /;[ \t]*$/) break
            if (!opened && j == i && c ~ /\)[^)]*;[ \t]*$/) break
          }
          if (body ~ /(usleep|sleep_for|nanosleep|(^|[^A-Za-z_0-9:.])sleep) *\(/)
            report(i, "waits a fixed number of polls (wait for the event itself: tests/waits.h)")
        }
      }
    }
  ' "$@"
}

if [ "${1:-}" = "--self-test" ]; then
  # Each planted example named bad_* must be found (each of its lines marked "found" and no other),
  # each named good_* must pass.
  planted="$root/tests/data/wall_clock"
  failed=0
  for file in "$planted"/bad_*.cpp "$planted"/good_*.cpp; do
    said=$(check "$file")
    status=$?
    expected=$(grep -n '// found' "$file" | cut -d: -f1 | sort -n | tr '\n' ' ')
    reported=$(printf '%s\n' "$said" | sed -n 's/^[^ ][^:]*:\([0-9]*\): .*/\1/p' | sort -n | tr '\n' ' ')
    case ${file##*/} in
      bad_*) [ $status -ne 0 ] && [ "$reported" = "$expected" ] ||
        { echo "wall_clock_check: ${file##*/}: expected lines $expected found, found ${reported:-none}:"; echo "$said"; failed=1; } ;;
      good_*) [ $status -eq 0 ] || { echo "wall_clock_check: ${file##*/} passes, yet was refused:"; echo "$said"; failed=1; } ;;
    esac
  done
  [ $failed -eq 0 ] && echo "wall_clock_check: every planted example found as marked"
  exit $failed
fi

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find "$root/tests" -path "$root/tests/data" -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if ! check "${files[@]}"; then
  echo "scripts/wall_clock_check.sh: the tests above wait by the wall clock; a place where it is right says why (// wall-clock: <why>)" >&2
  exit 1
fi
