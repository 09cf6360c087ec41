#!/usr/bin/env bash
# Builds and runs the monitor benchmark under Wine on a private display.
# Optional argument: the number of title changes timed (default 200).
set -euo pipefail
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$here/env.sh"
. "$here/xdisplay.sh"
bash "$here/build.sh" monitor_bench
trap vt_stop_display EXIT
vt_start_display
VT_TIMEOUT=900 "$here/wine-run.sh" "$VT_BUILD/bench/monitors/monitor_bench.exe" "$@"
