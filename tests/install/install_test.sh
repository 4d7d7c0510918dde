#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR, then the installed program as a new
# user meets it: --version, --check of the installed data, a first start on
# a terminal that makes the play folder with every shipped file, and a second
# start that keeps a changed HIGH.DAT and brings back a deleted file; and an
# install that would land in the play folder itself, refused.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
scratch=$(mktemp -d)
socket="rs-install-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=/opt/readsprint-test
DESTDIR="$scratch/root" cmake --install "$build" --prefix "$prefix" >/dev/null
installed="$scratch/root$prefix"
bin="$installed/bin/readsprint"
shipped="$installed/share/readsprint"
for f in bin/readsprint bin/readsprint-server share/man/man8/readsprint-server.8.gz share/applications/readsprint.desktop share/icons/hicolor/scalable/apps/readsprint.svg \
         share/icons/hicolor/48x48/apps/readsprint.png share/metainfo/org.readsprint.readsprint.metainfo.xml \
         share/man/man6/readsprint.6.gz share/doc/readsprint/README.md share/doc/readsprint/copyright \
         lib/readsprint/readsprint-window.so lib/readsprint/readsprint-network.so; do
  [[ -f "$installed/$f" ]] || fail "not installed: $f"
done
for f in "$source"/data/*; do
  cmp -s "$f" "$shipped/$(basename "$f")" || fail "shipped file not installed as it is: $(basename "$f")"
done

[[ "$("$bin" --version)" == "readsprint $version" ]] || fail "--version says: $("$bin" --version)"
# The window's and the network's parts are found where they were installed:
# a window on a display that is not there, and a class on a server that
# does not answer, fail for those reasons, not for a missing part.
for args in "--window" "--class http://127.0.0.1:9/c/ABCD2345"; do
  out=$(env -u WAYLAND_DISPLAY DISPLAY=:7777 HOME="$scratch/parts" "$bin" $args 2>&1) && fail "$args started"
  [[ "$out" == *"cannot open a window"* || "$out" == *"cannot be reached"* ]] || fail "$args: $out"
done
"$bin" --check "$shipped" >"$scratch/check" || fail "--check of the installed data: $(cat "$scratch/check")"
grep -q "^No problems found" "$scratch/check" || fail "--check of the installed data finds something: $(cat "$scratch/check")"

# The class server beside it: it makes a class from the installed content
# (the class's table is the shipped HIGH.DAT) and lists it.
server="$installed/bin/readsprint-server"
[[ "$("$server" --version)" == "readsprint-server $version" ]] || fail "the server's --version says: $("$server" --version)"
env -u XDG_STATE_HOME HOME="$scratch/admin" "$server" --new-class "4B" >"$scratch/class" 2>&1 ||
  fail "the installed server cannot make a class: $(cat "$scratch/class")"
code=$(sed -n 's/^Class code: //p' "$scratch/class")
[[ "$(env -u XDG_STATE_HOME HOME="$scratch/admin" "$server" --classes)" == "$code  4B  0" ]] ||
  fail "the installed server's --classes"
[[ "$(stat -c %a "$scratch/admin/.local/state/readsprint-server")" == 700 ]] || fail "the server's folder is not private"

# A new user: a home of their own and a data folder that is not there yet.
home="$scratch/home"
mkdir "$home"
play="$home/data/readsprint"
start_game() {  # starts the installed game on a terminal, leaves it from the main menu
  rm -f "$scratch/status"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 30 \
    "cd '$home' && env -u DISPLAY -u WAYLAND_DISPLAY -u READSPRINT_HOME HOME='$home' XDG_DATA_HOME='$home/data' \
     TERM=xterm-256color LANG=C.UTF-8 '$bin' 2>'$scratch/err'; echo \$? >'$scratch/status.tmp'; \
     mv '$scratch/status.tmp' '$scratch/status'; sleep 600"
  local i
  for ((i = 0; i < 300; i++)); do
    [[ "$(tmux -L "$socket" capture-pane -p 2>/dev/null)" == *"6----END THE GAME"* ]] && break
    [[ -e "$scratch/status" ]] && fail "the game ended at once: $(cat "$scratch/err")"
    sleep 0.1
  done
  ((i < 300)) || fail "no main menu: $(tmux -L "$socket" capture-pane -p)"
  tmux -L "$socket" send-keys 6
  for ((i = 0; i < 300; i++)); do
    [[ -e "$scratch/status" ]] && break
    sleep 0.1
  done
  [[ "$(cat "$scratch/status" 2>/dev/null)" == 0 ]] || fail "the game did not end with status 0: $(cat "$scratch/err")"
  tmux -L "$socket" kill-server 2>/dev/null || true
}

start_game
[[ -d "$play" ]] || fail "no play folder $play"
[[ "$(stat -c %a "$home/data")" == 700 && "$(stat -c %a "$play")" == 700 ]] || fail "the play folder is not private"
[[ "$(ls "$play")" == "$(ls "$shipped")" ]] || fail "the play folder holds: $(ls "$play")"
for f in "$shipped"/*; do
  cmp -s "$f" "$play/$(basename "$f")" || fail "not copied as shipped: $(basename "$f")"
done

# The class's own table and a deleted help page: the table is kept, the page comes back.
printf 'TEACHER\r\n 999 \r\n' >"$scratch/top"
tail -c +15 "$play/HIGH.DAT" >>"$scratch/top"
cp "$scratch/top" "$play/HIGH.DAT"
rm "$play/KEY3.DAT"
start_game
cmp -s "$scratch/top" "$play/HIGH.DAT" || fail "the changed HIGH.DAT was not kept"
cmp -s "$shipped/KEY3.DAT" "$play/KEY3.DAT" || fail "the deleted KEY3.DAT did not come back"

# Installing into a user's own ~/.local would put the shipped files into
# that user's play folder: refused before anything is installed.
mkdir "$scratch/user"
if HOME="$scratch/user" XDG_DATA_HOME= READSPRINT_HOME= cmake --install "$build" --prefix "$scratch/user/.local" \
     >"$scratch/refused" 2>&1; then
  fail "an install into the play folder went ahead"
fi
refusal=$(tr -s ' \n' '  ' <"$scratch/refused")  # one line again
[[ "$refusal" == *"would put the shipped files into the play folder $scratch/user/.local/share/readsprint and"* ]] ||
  fail "the refusal says: $(cat "$scratch/refused")"
[[ -z "$(ls -A "$scratch/user")" ]] || fail "the refused install left: $(find "$scratch/user")"
echo "installed under $prefix; play folder made, kept and filled"
