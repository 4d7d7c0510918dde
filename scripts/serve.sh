#!/usr/bin/env bash
# Installs what is missing, builds the class server into build/ and the
# game's web page into build-web/site/, and serves both on
# http://127.0.0.1:8080/ (readsprint-server's options go after the script's
# name: scripts/serve.sh --listen 0.0.0.0:8080 serves the school's network).
# Ctrl-C stops the server. Make a class first:
# build/readsprint-server --new-class "4B".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" --target readsprint-server
bash "$root/scripts/setup.sh" --web
bash "$root/scripts/web-build.sh"
site="$(realpath -m "${RS_WEB_BUILD:-$root/build-web}")/site"
args=()
[[ " $* " == *" --listen"* ]] || args+=(--listen 127.0.0.1:8080)
[[ " $* " == *" --site"* ]] || args+=(--site "$site")
exec "$root/build/readsprint-server" "${args[@]}" "$@"
