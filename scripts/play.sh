#!/usr/bin/env bash
# Sets up, builds and starts the game in the player's own play folder.
# Shipped content files are copied in only when the folder lacks them, so
# the high-score table and a teacher's own phrase files are never overwritten.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" >/dev/null
play="${READSPRINT_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/readsprint}"
mkdir -p "$play"
for f in "$root"/data/*.DAT; do
  [[ -e "$play/$(basename "$f")" ]] || cp "$f" "$play/"
done
cd "$play"
exec "$root/build/readsprint" "$@"   # --window or --terminal to choose
