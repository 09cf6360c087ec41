#!/usr/bin/env bash
# Configures (once) and builds the project. Extra arguments go to ninja (targets).
set -euo pipefail
. "$(dirname "$0")/env.sh"
if [ ! -f "$VT_BUILD/build.ninja" ]; then
  cmake -S "$VT_ROOT" -B "$VT_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$VT_ROOT/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVT_DEPS="$VT_DEPS" >/dev/null
fi
ninja -C "$VT_BUILD" "$@" | grep -v '^\[' || true
test "${PIPESTATUS[0]}" -eq 0
