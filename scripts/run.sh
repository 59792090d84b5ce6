#!/usr/bin/env bash
# Sets up, builds and starts the editor; any arguments are files to open. Only the editor is
# built (with its fonts and Game Types): the tests, benchmarks and fuzz targets wait for
# scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" --target pixaroon
exec "$root/build/pixaroon" "$@"
