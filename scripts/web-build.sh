#!/usr/bin/env bash
# Builds the game for web browsers into build-web/site/ (index.html,
# readsprint.js, readsprint.wasm, readsprint.data) with Debian's emscripten.
# The PC font is made by the native build's converter first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
native="$(realpath -m "${RS_NATIVE_BUILD:-$root/build}")"
out="$(realpath -m "${RS_WEB_BUILD:-$root/build-web}")"

# emcc finds Debian's acorn and friends there.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Debian's prebuilt system libraries are read-only: when emscripten wants
# to add one, it builds into a writable copy.
if [[ -z "${EM_CACHE:-}" && ! -w /usr/share/emscripten/cache ]]; then
  export EM_CACHE="$out/emcache"
  if [[ ! -d "$EM_CACHE" ]]; then
    mkdir -p "$out"
    cp -r /usr/share/emscripten/cache "$EM_CACHE"
  fi
fi

if [[ ! -f "$native/CMakeCache.txt" ]]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" --target make_font_source -j"$(nproc)" >/dev/null
font="$out/generated/Font8x16.cpp"
mkdir -p "$out/generated"
font_file="$(sed -n 's/^RS_CONSOLE_FONT:FILEPATH=//p' "$native/CMakeCache.txt")"
if [[ ! -f "$font" || "$font_file" -nt "$font" || "$native/make_font_source" -nt "$font" ]]; then
  "$native/make_font_source" "${font_file:-/usr/share/consolefonts/default8x16.psf.gz}" "$font"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
emcmake cmake -S web -B "$out" -DRS_FONT_SOURCE="$font" "${launcher[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)"
echo "== The site is in $out/site"
