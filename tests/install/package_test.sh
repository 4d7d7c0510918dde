#!/usr/bin/env bash
# The Debian package: built with cpack -G DEB from the build folder, then
# checked as a distribution would check it: its control fields, its file
# list, the launcher (desktop-file-validate), the AppStream metainfo
# (appstreamcli), the manual page (man --warnings) and the program inside.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || fail "cpack: $(cat "$scratch/cpack.log")"
deb="$scratch/out/readsprint_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb") in: $(ls "$scratch/out")"

# Control fields: dependencies found by dpkg-shlibdeps, the games section.
dpkg-deb -I "$deb" >"$scratch/info"
grep -qx " Package: readsprint" "$scratch/info" || fail "package name: $(cat "$scratch/info")"
grep -qx " Section: games" "$scratch/info" || fail "section: $(cat "$scratch/info")"
depends=$(grep "^ Depends: " "$scratch/info") || fail "no Depends line"
for lib in libc6 libstdc++6 libncursesw6 libsdl2-2.0-0; do
  [[ "$depends" == *"$lib ("* ]] || fail "$lib missing from$depends"
done
grep -q "^  The game is played with the keyboard only" "$scratch/info" || fail "the long description: $(cat "$scratch/info")"
echo "$depends"

# The file list: program, data, launcher, icons, metainfo, manual page, docs.
dpkg-deb -c "$deb" >"$scratch/listing"
awk '{print $6}' "$scratch/listing" >"$scratch/files"
expected=(./usr/games/readsprint ./usr/games/readsprint-server ./usr/share/man/man8/readsprint-server.8.gz
          ./usr/share/applications/readsprint.desktop
          ./usr/share/metainfo/org.readsprint.readsprint.metainfo.xml
          ./usr/share/icons/hicolor/scalable/apps/readsprint.svg ./usr/share/man/man6/readsprint.6.gz
          ./usr/share/doc/readsprint/copyright ./usr/share/doc/readsprint/README.md
          ./usr/share/doc/readsprint/changelog.gz ./usr/lib/readsprint/readsprint-window.so
          ./usr/lib/readsprint/readsprint-network.so)
for size in 16 32 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/readsprint.png"); done
for f in "$source"/data/*; do expected+=("./usr/share/games/readsprint/$(basename "$f")"); done
for f in "${expected[@]}"; do grep -qx -- "$f" "$scratch/files" || fail "not in the package: $f"; done
grep -q "^-rwxr-xr-x root/root .* ./usr/games/readsprint$" "$scratch/listing" || fail "the program's mode or owner"
grep -q " ./usr/bin/" "$scratch/listing" && fail "a game's program belongs in /usr/games"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"

# The launcher and the metainfo pass their validators, and name what the
# package holds: the program, the icon and the launcher itself.
desktop="$share/applications/readsprint.desktop"
desktop-file-validate "$desktop" >"$scratch/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$scratch/desktop.log")"
grep -q "error" "$scratch/desktop.log" && fail "desktop-file-validate: $(cat "$scratch/desktop.log")"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ -x "$root/usr/games/$(key Exec)" ]] || fail "Exec=$(key Exec) is not the packaged program"
for size in 16 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/$(key Icon).png"
  [[ -f "$png" ]] || fail "Icon=$(key Icon) has no ${size}x${size} picture"
  # A PNG's width and height stand at bytes 16 to 23.
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [[ "$width $height" == "$size $size" ]] || fail "$png is ${width}x$height, not ${size}x$size"
done
[[ "$(key Terminal)" == false && "$(key StartupWMClass)" == readsprint ]] || fail "Terminal or StartupWMClass"
metainfo="$share/metainfo/org.readsprint.readsprint.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$scratch/appstream.log")"
grep -q "<launchable type=\"desktop-id\">readsprint.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# The manual page renders at 80 columns without a warning.
MANWIDTH=80 man --warnings -l "$share/man/man6/readsprint.6.gz" >"$scratch/man.txt" 2>"$scratch/man.log" ||
  fail "man: $(cat "$scratch/man.log")"
[[ ! -s "$scratch/man.log" ]] || fail "man warns: $(cat "$scratch/man.log")"
for heading in OPTIONS "THE PLAY FOLDER" KEYS FILES "EXIT STATUS"; do
  grep -q "^$heading" "$scratch/man.txt" || fail "the manual page has no $heading"
done
MANWIDTH=80 man --warnings -l "$share/man/man8/readsprint-server.8.gz" >"$scratch/man8.txt" 2>"$scratch/man8.log" ||
  fail "man: $(cat "$scratch/man8.log")"
[[ ! -s "$scratch/man8.log" ]] || fail "man warns on the server's page: $(cat "$scratch/man8.log")"
grep -q "^OPTIONS" "$scratch/man8.txt" || fail "the server's manual page has no OPTIONS"
grep -q "default8x16" "$share/doc/readsprint/copyright" || fail "the copyright file does not name the font"

# The packaged (stripped) program runs, checks its packaged data, and fills
# a new user's play folder from it.
program="$root/usr/games/readsprint"
[[ "$("$program" --version)" == "readsprint $version" ]] || fail "the packaged program's --version"
# The stripped program still loads its parts from /usr/lib/readsprint.
for args in "--window" "--class http://127.0.0.1:9/c/ABCD2345"; do
  out=$(env -i DISPLAY=:7777 HOME="$scratch/parts" "$program" $args 2>&1) && fail "$args started"
  [[ "$out" == *"cannot open a window"* || "$out" == *"cannot be reached"* ]] || fail "$args: $out"
done
# The packaged server finds the packaged content (share/games/readsprint).
env -i HOME="$scratch/admin" "$root/usr/games/readsprint-server" --new-class "4B" >"$scratch/class" 2>&1 ||
  fail "the packaged server cannot make a class: $(cat "$scratch/class")"
"$program" --check "$share/games/readsprint" >"$scratch/check" || fail "--check: $(cat "$scratch/check")"
mkdir "$scratch/home"
(cd "$scratch/home" && env -i HOME="$scratch/home" "$program" --check >"$scratch/check") || fail "--check: $(cat "$scratch/check")"
[[ "$(ls "$scratch/home/.local/share/readsprint")" == "$(ls "$share/games/readsprint")" ]] ||
  fail "the play folder was not filled from the packaged data"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
