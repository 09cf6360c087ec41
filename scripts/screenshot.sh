#!/usr/bin/env bash
# Starts Vantorel.exe on a private virtual display, fills it from outside with the sample
# script tests/shell/look/sample.lua, breakpoints, a fold and console lines, and saves
# screenshots of both tab pages to $VT_BUILD/screenshots/{control,main}_panel.png.
# Leaves nothing running.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
. "$here/xdisplay.sh"
bash "$here/setup.sh"
bash "$here/build.sh" Vantorel shell_look_driver
exe="$VT_BUILD/bin/Vantorel.exe"
driver="$VT_BUILD/tests/shell/look/shell_look_driver.exe"
shots="$VT_BUILD/screenshots"
mkdir -p "$shots"
trap vt_stop_display EXIT
vt_start_display
VT_TIMEOUT=120 "$here/wine-run.sh" "$exe" >/dev/null 2>&1 &
for _ in $(seq 1 100); do
  DISPLAY=$VT_DISPLAY xwininfo -root -tree 2>/dev/null | grep -q '"Disconnected' && break
  sleep 0.2
done
sleep 1
# The sample script is the one the examples test runs, so the picture shows a script that works.
sample="Z:$(cd "$here/.." && pwd)/tests/shell/look/sample.lua"
VT_TIMEOUT=60 "$here/wine-run.sh" "$driver" control "${sample//\//\\}"
sleep 1
DISPLAY=$VT_DISPLAY import -window root "$shots/control_panel.png"
VT_TIMEOUT=60 "$here/wine-run.sh" "$driver" main
sleep 1
DISPLAY=$VT_DISPLAY import -window root "$shots/main_panel.png"
echo "screenshot: $shots/control_panel.png and $shots/main_panel.png"
