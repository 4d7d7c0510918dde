#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12), then builds:
# everything, or only the targets given (setup.sh --target readsprint).
# setup.sh --web installs only what the web build needs, and builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the build needs (the game, python3 for its check of the include
# layers, the window's font and zlib to read it,
# the icons, and what configuring the tests looks for: libpq for the class
# server's tests).
packages=(g++ cmake make pkg-config python3 libncurses-dev libgtest-dev libgmock-dev libsdl2-dev
          zlib1g-dev console-data libx11-dev librsvg2-bin libcpp-httplib-dev libssl-dev
          libsqlite3-dev nlohmann-json3-dev libsodium-dev libzip-dev libpq-dev)
# What only the tests need: their terminal, X server and browser, and the
# tools that check the package, the launcher, the metainfo and the manual
# page. Left out when only some targets are built (play.sh builds the game).
# The web build: Debian's emscripten (its compiler and prebuilt system
# libraries) and python3 for serving the site.
web_packages=(emscripten python3)
web_only=0
if [[ "${1:-}" == "--web" ]]; then
  packages=("${web_packages[@]}")
  web_only=1
  shift
elif (($# == 0)); then
  # The web page's test drives Chromium through python3-websocket; the
  # build variants (scripts/variants.sh) build with clang, the fuzz targets
  # with its sanitizer and libFuzzer run-time.
  # The class server's HTTPS test makes its certificate with openssl. The
  # window's round_timing benchmark sees the screen change through X DAMAGE.
  # The class server's tests start PostgreSQL servers of their own in
  # scratch folders (tests/server/PostgresCluster.h, scripts/pgtemp.py);
  # the cluster the postgresql package may make and start on installing
  # is never used.
  packages+=(tmux xvfb xauth xdotool chromium dpkg-dev desktop-file-utils appstream man-db
             "${web_packages[@]}" python3-websocket clang libclang-rt-14-dev openssl postgresql
             libxdamage-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    sudo=()
  elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "setup.sh: ${#missing[@]} Debian packages are missing and sudo is not installed: run this as root, or install sudo (missing: ${missing[*]})" >&2
    exit 1
  fi
  echo "== Installing ${#missing[@]} Debian packages with apt-get: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi

((web_only)) && exit 0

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
