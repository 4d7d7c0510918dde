#!/usr/bin/env bash
# Builds the variants of the program that the normal build does not make,
# each in a folder of its own beside build/ (build-clang/, build-terminal/,
# build-window/, build-fuzz/), with its output in variant.log there:
#   clang     the game and its tests with clang; the tests run, but for the
#             end-to-end ones in tmux and on an X server
#   terminal  the terminal-only program (-DRS_WITH_SDL=OFF)
#   window    the window-only program (-DRS_WITH_TERMINAL=OFF)
#   fuzz      the fuzz targets (clang, libFuzzer and the sanitizers), each
#             run for a while on the seeds made from data/
# Every variant is tried; any that fails fails the script, named at the end.
# RS_SKIP_VARIANTS=1 skips them all. RS_FUZZ_SECONDS sets each fuzz target's
# run (20 seconds). ccache is used when it is installed.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [[ "${RS_SKIP_VARIANTS:-0}" == 1 ]]; then
  echo "== Build variants skipped (RS_SKIP_VARIANTS=1)"
  exit 0
fi

jobs="$(nproc)"
((jobs > 2)) && jobs=2
fuzz_seconds="${RS_FUZZ_SECONDS:-20}"

common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if command -v ccache >/dev/null; then
  common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths taken relative, and the folder left out of the hash: the
  # folders, at build/'s depth, share the objects they compile alike (the
  # game itself of the terminal and window programs).
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
fi

failed=()

# Runs one variant's commands, the first that fails ending it, with their
# output in build-NAME/variant.log; shows the log's end when one fails.
# (Not called as a condition: that would turn set -e off inside.)
variant() {
  local name="$1" function="$2" log="$root/build-$1/variant.log"
  local start=$SECONDS
  mkdir -p "$root/build-$name"
  echo "== Variant $name (log: build-$name/variant.log)"
  (set -e; "$function") >"$log" 2>&1
  if (($? == 0)); then
    echo "   $name: passed in $((SECONDS - start)) s"
    local warnings
    warnings=$(grep -c 'warning:' "$log")
    ((warnings == 0)) || echo "   $name: $warnings compiler warnings, in its log"
  else
    echo "   $name: FAILED after $((SECONDS - start)) s; the log's end:"
    tail -n 40 "$log" | sed 's/^/   | /'
    failed+=("$name")
  fi
}

build_clang() {
  cmake -S . -B "$root/build-clang" "${common[@]}" -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$root/build-clang" -j"$jobs" --target readsprint readsprint_tests
  # The game's rules on clang's code; the slow end-to-end tests in tmux and
  # on an X server run in the main build only.
  (cd "$root/build-clang/tests" &&
    ./readsprint_tests --gtest_brief=1 --gtest_filter='-TerminalEndToEnd.*:WindowEndToEnd.*:ClassInTheTerminal.*')
}

build_terminal() {
  cmake -S . -B "$root/build-terminal" "${common[@]}" -DRS_WITH_SDL=OFF -DRS_BUILD_TESTS=OFF
  cmake --build "$root/build-terminal" -j"$jobs" --target readsprint
}

build_window() {
  cmake -S . -B "$root/build-window" "${common[@]}" -DRS_WITH_TERMINAL=OFF -DRS_BUILD_TESTS=OFF
  cmake --build "$root/build-window" -j"$jobs" --target readsprint
}

build_fuzz() {
  cmake -S fuzz -B "$root/build-fuzz" "${common[@]}" -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$root/build-fuzz" -j"$jobs"
  rm -rf "$root/build-fuzz/corpus" "$root/build-fuzz/findings"
  bash fuzz/make_seeds.sh "$root/build-fuzz/corpus"
  mkdir -p "$root/build-fuzz/findings"
  for target in items loaders progress; do
    echo "-- ${target}_fuzz for $fuzz_seconds s"
    "$root/build-fuzz/${target}_fuzz" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      -artifact_prefix="$root/build-fuzz/findings/${target}-" "$root/build-fuzz/corpus/$target"
  done
}

variant clang build_clang
variant terminal build_terminal
variant window build_window
variant fuzz build_fuzz

if ((${#failed[@]})); then
  echo "== Build variants FAILED: ${failed[*]}"
  exit 1
fi
echo "== Build variants: all passed"
