#!/usr/bin/env bash
# Configures and builds the project. Extra arguments go to ninja (targets).
set -euo pipefail
. "$(dirname "$0")/env.sh"
# Configured every time (a second or two): new folders of tests or areas are picked up.
cmake -S "$VT_ROOT" -B "$VT_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$VT_ROOT/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVT_DEPS="$VT_DEPS" >/dev/null
set +e
ninja -C "$VT_BUILD" "$@" | grep -v '^\['
rc=${PIPESTATUS[0]}
set -e
exit "$rc"
