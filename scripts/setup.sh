#!/usr/bin/env bash
# Installs everything Pixaroon needs to build, run and test on Debian 12, then leaves
# the downloaded third-party sources in .deps/ (ignored by git). Safe to run again.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"
mkdir -p "$deps"

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
APT_OPTS=(-o DPkg::Lock::Timeout=600 -q -y)

debian_packages=(g++ cmake pkg-config make libgtest-dev libglfw3-dev libgl-dev libx11-dev
  libgtk-3-dev libstb-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev libgif-dev imagemagick xclip fonts-dejavu-core cc65 xvfb xauth dpkg-dev ca-certificates
  x11-xserver-utils xdotool
  fceux)  # the emulator the game tests run ROMs in; it installs into /usr/games
# Sound preview decoders: libsndfile (WAV, AIFF, FLAC) and libvorbisfile (Ogg Vorbis).
debian_packages+=(libsndfile1-dev libvorbis-dev)
# The encoders that make the sound preview fixtures in tests/data.
debian_packages+=(flac lame vorbis-tools)
# The game build's tests show a game folder as USB sticks and shared folders do (every folder
# 0755, the owner mapped) through a FUSE view of a test folder.
debian_packages+=(bindfs)
# A user who may not mount runs those tests in a user namespace of its own, with its subordinate
# ids mapped (newuidmap, newgidmap) so the view's owner has an id there.
debian_packages+=(uidmap)
# The fuzz targets build with clang (libFuzzer); the tests check that clang++ takes the sources.
debian_packages+=(clang)
# The machine's Node.js ships npm; Debian's own npm is only a fallback.
command -v npm >/dev/null 2>&1 || debian_packages+=(npm)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get "${APT_OPTS[@]}" update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${APT_OPTS[@]}" install --no-install-recommends "${missing[@]}"
fi

# The game build's tests mount their bindfs view as whoever runs them (in a user namespace where
# the user may not mount otherwise), so FUSE must be open to every user, as Debian's udev leaves
# it; a machine without udev (a container, a bare virtual machine) keeps /dev/fuse to root.
if [ -c /dev/fuse ] && [ "$(stat -c %a /dev/fuse)" != 666 ]; then
  echo "setup: opening /dev/fuse to every user, as udev does"
  $SUDO chmod 0666 /dev/fuse
fi

# Dear ImGui 1.90.1 and miniaudio come from Debian trixie. A private apt configuration
# under .deps/apt reuses the mirror this machine already uses, so nothing of the host's
# apt state changes and no registry address lives in this repository.
IMGUI_VERSION="1.90.1+ds-1"
MINIAUDIO_VERSION="0.11.22"
imgui_dir="$deps/imgui"
miniaudio_dir="$deps/miniaudio"

need_trixie=0
[ -f "$imgui_dir/imgui.h" ] || need_trixie=1
[ -f "$miniaudio_dir/miniaudio.h" ] || need_trixie=1

if [ "$need_trixie" = "1" ]; then
  apt_root="$deps/apt"
  mkdir -p "$apt_root/lists/partial" "$apt_root/archives/partial" "$apt_root/etc"
  mirror=""
  for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
    [ -f "$f" ] || continue
    mirror=$(grep -Eo 'https?://[^ ]+/debian/?( |$)' "$f" | grep -v security | head -n1 | tr -d ' ' || true)
    [ -n "$mirror" ] && break
  done
  if [ -z "$mirror" ]; then echo "setup: no Debian mirror found in this machine's apt sources" >&2; exit 1; fi
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat > "$apt_root/etc/sources.list" <<SRC
deb [signed-by=$keyring] $mirror trixie main
deb-src [signed-by=$keyring] $mirror trixie main
SRC
  apt_private=(-o Dir::Etc::SourceList="$apt_root/etc/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$apt_root/lists" -o Dir::Cache::Archives="$apt_root/archives"
    -o Dir::Cache="$apt_root/cache" -o APT::Get::List-Cleanup=0 -o Debug::NoLocking=1)
  mkdir -p "$apt_root/cache"
  apt-get "${apt_private[@]}" -q update
  work="$apt_root/work"
  rm -rf "$work"; mkdir -p "$work"
  if [ ! -f "$imgui_dir/imgui.h" ]; then
    (cd "$work" && apt-get "${apt_private[@]}" -q source --download-only "imgui=$IMGUI_VERSION")
    tarball=$(ls "$work"/imgui_*.orig.tar.* | head -n1)
    rm -rf "$imgui_dir.tmp"; mkdir -p "$imgui_dir.tmp"
    tar -xf "$tarball" -C "$imgui_dir.tmp" --strip-components=1
    rm -rf "$imgui_dir"; mv "$imgui_dir.tmp" "$imgui_dir"
  fi
  if [ ! -f "$miniaudio_dir/miniaudio.h" ]; then
    (cd "$work" && apt-get "${apt_private[@]}" -q download "libminiaudio-dev=$MINIAUDIO_VERSION*")
    rm -rf "$work/x"; dpkg -x "$work"/libminiaudio-dev_*.deb "$work/x"
    header=$(find "$work/x" -name miniaudio.h | head -n1)
    mkdir -p "$miniaudio_dir"; cp "$header" "$miniaudio_dir/miniaudio.h"
  fi
  rm -rf "$work"
fi

# Lucide icon font, pinned, from the npm registry.
# Lucide renumbers its glyphs between releases; the icon table's code points are those of 0.576.0.
LUCIDE_VERSION="0.576.0"
font="$deps/lucide/lucide.ttf"
if [ ! -f "$font" ] || [ "$(cat "$deps/lucide/version" 2>/dev/null)" != "$LUCIDE_VERSION" ]; then
  mkdir -p "$deps/lucide/npm"
  (cd "$deps/lucide/npm" && npm pack --silent "lucide-static@$LUCIDE_VERSION" >/dev/null)
  tar -xzf "$deps/lucide/npm"/lucide-static-*.tgz -C "$deps/lucide/npm" package/font/lucide.ttf package/font/info.json
  cp "$deps/lucide/npm/package/font/lucide.ttf" "$font"
  cp "$deps/lucide/npm/package/font/info.json" "$deps/lucide/info.json"
  echo "$LUCIDE_VERSION" > "$deps/lucide/version"
  rm -rf "$deps/lucide/npm"
fi
echo "setup: dependencies ready in $deps"
