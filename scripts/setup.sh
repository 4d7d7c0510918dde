#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12), then builds:
# everything, or only the targets given (setup.sh --target readsprint).
set -euo pipefail
cd "$(dirname "$0")/.."

# The build and the game; the tests' terminal and browser; the icons, the
# package and the tools that check the launcher, the metainfo and the manual page.
packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev libsdl2-dev tmux chromium
          librsvg2-bin dpkg-dev desktop-file-utils appstream man-db)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "== Installing ${#missing[@]} Debian packages with apt-get: ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi

if [[ ! -f build/CMakeCache.txt ]]; then
  echo "== Configuring the build in build/"
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if (($#)); then
  targets="$*"
  echo "== Building ${targets//--target /} in build/"
else
  echo "== Building the game, its tests and benchmarks in build/"
fi
cmake --build build -j"$(nproc)" "$@"
