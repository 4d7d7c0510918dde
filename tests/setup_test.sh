#!/usr/bin/env bash
# scripts/setup.sh started by a user who is not root, on a machine without
# sudo, with packages missing: one line that says what to do, exit status 1,
# and nothing tried. The missing packages are real dpkg-query answers from
# an empty package database of our own (DPKG_ADMINDIR).
set -uo pipefail
source_dir=$1
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: needs root to start the script as another user"; exit 0
fi
if command -v sudo >/dev/null 2>&1; then
  echo "skipped: sudo is installed here"; exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dpkg/info" "$work/dpkg/updates"
: >"$work/dpkg/status"
chmod -R a+rX "$work"
cd /
setpriv --reuid=65534 --regid=65534 --clear-groups \
  env -i PATH=/usr/bin:/bin HOME=/nonexistent DPKG_ADMINDIR="$work/dpkg" \
  bash "$source_dir/scripts/setup.sh" --target readsprint >"$work/out" 2>"$work/err"
status=$?
fail=0
if [[ $status -ne 1 ]]; then echo "FAIL: exit status $status, not 1"; fail=1; fi
if [[ -s "$work/out" ]]; then echo "FAIL: standard output not empty:"; cat "$work/out"; fail=1; fi
if [[ $(wc -l <"$work/err") -ne 1 ]]; then echo "FAIL: not one line on standard error:"; cat "$work/err"; fail=1; fi
line=$(cat "$work/err")
for want in "setup.sh: " "Debian packages are missing and sudo is not installed: run this as root, or install sudo" \
            "(missing: g++ cmake make"; do
  [[ $line == *"$want"* ]] || { echo "FAIL: the line lacks '$want': $line"; fail=1; }
done
[[ $line != *"command not found"* ]] || { echo "FAIL: $line"; fail=1; }
((fail)) && exit 1
echo "1 passed, 0 failed"
