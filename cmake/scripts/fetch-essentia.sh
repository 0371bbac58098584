#!/usr/bin/env bash
# Installs Essentia's JavaScript build (npm's essentia.js, WebAssembly) into the cache folder for make
# beat-eval's side-by-side figures, and prints the folder to put on NODE_PATH. Nothing is installed system-wide;
# without node and npm it says so and fails, and make beat-eval leaves Essentia out.
set -euo pipefail
version=0.1.3
cache="${LUMIVEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivex}"
folder="$cache/essentia-$version"
if [ -f "$folder/node_modules/essentia.js/package.json" ]; then
    echo "$folder/node_modules"
    exit 0
fi
command -v node >/dev/null && command -v npm >/dev/null || { echo "node and npm are not installed" >&2; exit 1; }
mkdir -p "$folder"
npm install --prefix "$folder" --no-audit --no-fund --loglevel=error "essentia.js@$version" >&2
echo "$folder/node_modules"
