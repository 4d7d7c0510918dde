#!/usr/bin/env bash
# Sets up, builds and runs every test; then builds the program's variants
# (clang, terminal only, window only, the fuzz targets: scripts/variants.sh;
# RS_SKIP_VARIANTS=1 leaves them out). Fails when either part fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
failed=()
(cd build && ctest --output-on-failure -j2) || failed+=("the tests")
bash scripts/variants.sh || failed+=("the build variants")
if ((${#failed[@]})); then
  IFS=,
  echo "== FAILED: ${failed[*]}" >&2
  exit 1
fi
