#!/usr/bin/env bash
# Builds and runs the run-control benchmark under Wine on a private display.
# Arguments: [lines (default 100000)] [--baseline FILE] [--save FILE], see the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$here/env.sh"
. "$here/xdisplay.sh"
bash "$here/build.sh" runctl_bench
trap vt_stop_display EXIT
vt_start_display
VT_TIMEOUT=900 "$here/wine-run.sh" "$VT_BUILD/bench/runctl/runctl_bench.exe" "$@"
