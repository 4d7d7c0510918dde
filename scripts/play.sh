#!/usr/bin/env bash
# Sets up and builds the game (only the program: scripts/test.sh builds the
# tests), then starts it. The game finds and sets up its own play folder
# (build/readsprint --help says which), so it never overwrites the
# high-score table or a teacher's own files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" --target readsprint
exec "$root/build/readsprint" "$@"
