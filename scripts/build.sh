#!/usr/bin/env bash
# Sets up the dependencies and builds into build/: every target, or the ones named
# (`build.sh --target pixaroon` builds the editor alone).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" "$@"
