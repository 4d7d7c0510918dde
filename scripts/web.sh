#!/usr/bin/env bash
# Installs what is missing, builds the game for web browsers into
# build-web/site/ and serves it on http://127.0.0.1:8000/ (another port:
# scripts/web.sh 8080). Ctrl-C stops the server. The site is plain files:
# any web server can serve build-web/site/ to a classroom.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8000}"
bash "$root/scripts/setup.sh" --target make_font_source
bash "$root/scripts/setup.sh" --web
bash "$root/scripts/web-build.sh"
echo "== Open http://127.0.0.1:$port/ in a web browser"
exec /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$root/build-web/site" "$port"
