#!/usr/bin/env bash
# Sets up, builds and runs every test, on a private X server and with a temporary folder of the
# run's own (scripts/in_test_env.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
cd "$root/build"
bash "$root/scripts/in_test_env.sh" ctest --output-on-failure -j "$(nproc)" --timeout 600
