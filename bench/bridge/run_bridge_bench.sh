#!/usr/bin/env bash
# Builds and runs the bridge transfer benchmark under Wine on a private display.
set -euo pipefail
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$here/env.sh"
. "$here/xdisplay.sh"
bash "$here/build.sh" bridge_bench
trap vt_stop_display EXIT
vt_start_display
VT_TIMEOUT=600 "$here/wine-run.sh" "$VT_BUILD/bench/bridge/bridge_bench.exe"
