#!/usr/bin/env bash
# The progress report's web page as a browser shows it: headless Chromium
# loads a page made from a small log whose names hold markup, and must find
# the charts, run nothing, and show the names as text; its screenshot is a
# full picture. Usage: progress_chromium_test.sh READSPRINT [SCREENSHOT]
set -euo pipefail
readsprint=$1
keep=${2:-}
browser=$(command -v chromium || command -v chromium-browser || true)
if [[ -z $browser ]]; then
  echo "FAIL: chromium is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  printf '2026-03-02T09:15:00+01:00,ANN,2,15,13,86.6,60,70,50,400\r\n'
  printf '2026-03-09T10:00:00+01:00,ANN,2,15,15,100.0,60,120,100,900\r\n'
  printf '2026-03-10T10:00:00+01:00,ANN,2,15,12,80.0,60,95,90,1300\r\n'
  printf '2026-03-03T11:00:00+01:00,"<script>document.title=1</script>",4,15,9,60.0,60,50,45,300\r\n'
  printf '2026-03-04T11:00:00+01:00,"<b onclick=""x"">BO</b>",4,15,10,66.6,60,52,48,320\r\n'
} >"$work/PROGRESS.CSV"
"$readsprint" --progress "$work" --html "$work/report.html" >/dev/null

flags=(--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
timeout 120 "$browser" "${flags[@]}" --dump-dom "file://$work/report.html" >"$work/dom.html" 2>"$work/log" || {
  cat "$work/log" >&2
  echo "FAIL: chromium could not load the page" >&2
  exit 1
}

fail=0
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what" >&2
    fail=1
  fi
}
count() { grep -oi -- "$1" "$work/dom.html" | wc -l; }
check "three charts, one per child" test "$(count '<svg')" -eq 3
check "a speed line per chart" test "$(count '<polyline')" -eq 3
check "no script element" test "$(count '<script')" -eq 0
check "no element from a name" test "$(count '<b ')" -eq 0
check "the script name shown as text" grep -q -- '&lt;script&gt;document.title=1&lt;/script&gt;' "$work/dom.html"
check "the bold name shown as text" grep -q -- '&lt;b onclick="x"&gt;BO&lt;/b&gt;' "$work/dom.html"
check "nothing ran: the title is the page's own" grep -q -- '<title>Reading progress</title>' "$work/dom.html"

shot="$work/shot.png"
timeout 120 "$browser" "${flags[@]}" --screenshot="$shot" --window-size=1200,1600 \
  "file://$work/report.html" >/dev/null 2>"$work/log" || true
check "a screenshot" test -s "$shot"
check "a PNG picture" test "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a"
check "a picture with something on it" test "$(stat -c %s "$shot")" -gt 20000
if [[ -n $keep && -s $shot ]]; then cp "$shot" "$keep"; fi

# A school's page: 100 children with 25 games each, too many games for the
# table of every game. Chromium shows the overview, a chart per child and
# no table of games.
mkdir "$work/school"
awk 'BEGIN {
  for (g = 0; g < 25; ++g)
    for (k = 0; k < 100; ++k)
      printf "2026-%02d-%02dT09:%02d:00+01:00,CHILD %d,%d,15,10,66.6,60,50,%d,300\r\n", \
        1 + int(g / 28), 1 + g % 28, k % 60, k, 1 + k % 6, 30 + g
}' >"$work/school/PROGRESS.CSV"
"$readsprint" --progress "$work/school" --html "$work/school.html" >/dev/null
timeout 120 "$browser" "${flags[@]}" --dump-dom "file://$work/school.html" >"$work/dom.html" 2>"$work/log" || {
  cat "$work/log" >&2
  echo "FAIL: chromium could not load the school's page" >&2
  exit 1
}
check "the school's overview" test "$(count '<table class="overview"')" -eq 1
check "a row per child in the overview" \
  test "$(grep -o '<tr><td class="text">CHILD [0-9]*</td>' "$work/dom.html" | sort -u | wc -l)" -eq 100
check "a chart per child on the school's page" test "$(count '<svg')" -eq 100
check "no table of every game on the school's page" test "$(count '<table class="games"')" -eq 0
check "the school's page says where every game is" grep -q -- 'left out of a page of 2500 games' "$work/dom.html"
exit $fail
