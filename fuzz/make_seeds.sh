#!/usr/bin/env bash
# Fills corpus folders for the fuzz targets from the shipped data files.
#   bash fuzz/make_seeds.sh <folder>   ->  <folder>/items, <folder>/loaders, <folder>/progress
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: make_seeds.sh <folder>}"
mkdir -p "$out/items" "$out/loaders" "$out/progress"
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
# Game logs: a width byte, then the lines (a good one, a quoted name, a score
# of many digits, a broken one).
{
  printf 'P\357\273\277Date,Name,Grade,Sentences,Correct,Comprehension %%,Start speed (wpm),'
  printf 'End speed (wpm),Average speed (wpm),Score\r\n'
  printf '2026-03-02T09:15:00+01:00,ANN,2,15,13,86.6,60,70,50,400\r\n'
  printf '2026-03-03T11:00:00-05:00,"O""NEIL, \303\204",4,15,9,60.0,60,50,45,300\r\n'
  printf '2026-03-03T12:00:00Z,CY,1,15,15,100.0,60,90,75,12345678.125\r\n'
  printf '2026-03-04T11:00:00Z,BEN,7,15,9,60.0,60,50,45,300\n'
} > "$out/progress/log"
