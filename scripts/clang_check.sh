#!/usr/bin/env bash
# Whether clang++ accepts the model and the fuzz targets as C++17. The fuzz targets build with clang
# (libFuzzer), while the everyday build uses g++, which takes some code clang's C++17 refuses; a
# syntax-only pass over each file, all in parallel, finds that in seconds without a second build.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v clang++ >/dev/null; then
  echo "scripts/clang_check.sh: clang++ is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
flags=(-std=c++17 -fsyntax-only -I"$root" -isystem /usr/include/stb -DPIXAROON_HAVE_GIFLIB)
read -r -a packages <<<"$(pkg-config --cflags libpng zlib)"
flags+=("${packages[@]}")
cd "$root" || exit 1
# Every file is tried; xargs fails when any one did.
printf '%s\0' nes/*.cpp tests/fuzz/fuzz_*.cpp | xargs -0 -n 1 -P "$(nproc)" clang++ "${flags[@]}" || {
  echo "scripts/clang_check.sh: clang++ refused the files above" >&2
  exit 1
}
