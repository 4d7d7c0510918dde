#!/usr/bin/env bash
# Fills corpus folders for the fuzz targets from the shipped data files.
#   bash fuzz/make_seeds.sh <folder>   ->  <folder>/items, <folder>/loaders
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: make_seeds.sh <folder>}"
mkdir -p "$out/items" "$out/loaders"
for f in "$root"/data/*.DAT; do
  # Four reads in turn: text item, line, integer item, real item.
  { printf '\004\000\001\002\003'; cat "$f"; } > "$out/items/$(basename "$f")"
done
for g in 1 2 3 4 5 6; do
  [ -f "$root/data/MAST$g.DAT" ] || continue
  # Grade byte (g - 1, as the target adds one), name length 5, the name.
  { printf "\\$(printf '%03o' $((g - 1)))\\005ALICE"; cat "$root/data/MAST$g.DAT"; printf '#%%#';
    cat "$root/data/GRADE$g.DAT"; printf '#%%#'; cat "$root/data/HIGH.DAT"; } > "$out/loaders/grade$g"
done
