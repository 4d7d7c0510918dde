#!/usr/bin/env bash
# The AppStream metainfo as a publisher makes it with the project's address
# (-DRS_PROJECT_URL): it passes appstreamcli's pedantic check, names the
# address as the home page, and each screenshot it names is one of
# packaging/screenshots, a PNG of the window at 640 x 400. Without an
# address it names neither, and an address that is not a plain https://
# one is refused.
#   metainfo_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "metainfo: $*" >&2; exit 1; }
make() { cmake -DTEMPLATE="$source_dir/packaging/org.readsprint.readsprint.metainfo.xml.in" -DOUTPUT="$2" \
               -DURL="$1" -P "$source_dir/packaging/Metainfo.cmake"; }

url=https://reading.school.example/readsprint
make "$url/" "$scratch/with.xml"
appstreamcli validate --no-net --pedantic "$scratch/with.xml" >"$scratch/log" 2>&1 ||
  fail "appstreamcli: $(cat "$scratch/log")"
grep -q "<url type=\"homepage\">$url</url>" "$scratch/with.xml" || fail "no home page $url"
shots=$(sed -n 's|.*<image type="source" width="640" height="400">\(.*\)</image>|\1|p' "$scratch/with.xml")
[[ $(wc -l <<<"$shots") == 3 ]] || fail "not three screenshots: $shots"
grep -c '<screenshot type="default">' "$scratch/with.xml" | grep -qx 1 || fail "not one default screenshot"
while read -r shot; do
  [[ "$shot" == "$url/screenshots/"* ]] || fail "$shot is not under $url/screenshots/"
  png="$source_dir/packaging/screenshots/${shot##*/}"
  [[ -f "$png" ]] || fail "$shot: no $png"
  [[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [[ "$width $height" == "640 400" ]] || fail "$png is ${width}x$height, not 640x400"
done <<<"$shots"

make "" "$scratch/without.xml"
appstreamcli validate --no-net "$scratch/without.xml" >"$scratch/log" 2>&1 || fail "appstreamcli: $(cat "$scratch/log")"
grep -q "<url\|<screenshot" "$scratch/without.xml" && fail "an address or screenshots without RS_PROJECT_URL"

for bad in "http://reading.school.example" "https://x.example/<script>" "javascript:alert(1)"; do
  make "$bad" "$scratch/bad.xml" >"$scratch/log" 2>&1 && fail "took the address $bad"
  grep -q "RS_PROJECT_URL must be a plain https:// address" "$scratch/log" || fail "$bad: $(cat "$scratch/log")"
done
echo "metainfo: passed"
