#!/usr/bin/env bash
# Sets up, builds, and runs every test under Wine on a private virtual display.
# Extra arguments go to ctest (for instance -R engine). Leaves nothing running.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
. "$here/xdisplay.sh"
start=$(date +%s)
bash "$here/setup.sh"
# VT_TARGETS narrows the build to some targets (a quicker build when only they are tested).
bash "$here/build.sh" ${VT_TARGETS:-}
built=$(date +%s)
trap vt_stop_display EXIT
vt_start_display
echo "test: setup and build took $((built - start)) s; display $VT_DISPLAY"
cd "$VT_BUILD"
ctest --output-on-failure --no-tests=error "$@"
