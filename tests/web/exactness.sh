#!/usr/bin/env bash
# exactness.sh NATIVE WASM_JS: the WebAssembly build of vespera_exactness, run under node,
# must print exactly the lines of the native build: the same screen at every scene end
# and poll still, the same ticks, text and sound.
set -euo pipefail
native=$1
wasm_js=$2
if [ ! -x "$native" ]; then
  echo "exactness.sh: no native $native (build the release or ci preset first)" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$native" >"$dir/native.txt"
NODE_PATH=/usr/share/nodejs node --no-experimental-fetch "$wasm_js" >"$dir/wasm.txt"
if ! diff -u "$dir/native.txt" "$dir/wasm.txt"; then
  echo "exactness.sh: the WebAssembly build differs from the native one" >&2
  exit 1
fi
echo "exactness.sh: $(wc -l <"$dir/native.txt") lines equal ($(grep -c ' scene \| poll ' "$dir/native.txt") stills)"
