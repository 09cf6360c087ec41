#!/usr/bin/env bash
# Builds and runs the EEPROM benchmark under Wine on a private display.
set -euo pipefail
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$here/env.sh"
. "$here/xdisplay.sh"
bash "$here/build.sh" eeprom_bench
trap vt_stop_display EXIT
vt_start_display
VT_TIMEOUT=600 "$here/wine-run.sh" "$VT_BUILD/bench/eeprom/eeprom_bench.exe"
