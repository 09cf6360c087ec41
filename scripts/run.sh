#!/usr/bin/env bash
# Sets up, builds and starts Vantorel.exe under Wine. With no display it starts a
# virtual one, saves a screenshot of the program's window and ends the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
. "$here/xdisplay.sh"
bash "$here/setup.sh"
bash "$here/build.sh" Vantorel
exe="$VT_BUILD/bin/Vantorel.exe"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  export VT_DISPLAY=$DISPLAY
  wineserver -p || { echo "run: another run of this checkout uses the Wine prefix $WINEPREFIX" >&2; exit 1; }
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  echo "run: starting $exe on $DISPLAY"
  VT_TIMEOUT=${VT_TIMEOUT:-86400} "$here/wine-run.sh" "$exe"
  exit 0
fi
trap vt_stop_display EXIT
vt_start_display
echo "run: no display found; running on the virtual display $VT_DISPLAY"
VT_TIMEOUT=120 "$here/wine-run.sh" "$exe" &
shot="$VT_BUILD/screenshots/vantorel.png"
mkdir -p "$(dirname "$shot")"
for _ in $(seq 1 100); do
  DISPLAY=$VT_DISPLAY xwininfo -root -tree 2>/dev/null | grep -q -E '"(Connected|Disconnected) - ' && break
  sleep 0.2
done
sleep "${VT_SHOT_DELAY:-2}"
DISPLAY=$VT_DISPLAY import -window root "$shot"
echo "run: screenshot of the main window saved to $shot"
