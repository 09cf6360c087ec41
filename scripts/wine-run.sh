#!/usr/bin/env bash
# Runs one Windows program under Wine with the project's prefix, locale and display.
# Usage: wine-run.sh program.exe [args...]   (VT_TIMEOUT seconds, default 600)
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
# VT_LC_ALL gives a test program another system code page (the default: 936).
export LC_ALL=${VT_LC_ALL:-zh_CN.UTF-8}
export DISPLAY=${VT_DISPLAY:-${DISPLAY:-}}
if [ -z "$DISPLAY" ]; then
  echo "wine-run: no display; start one (scripts/test.sh does) or set VT_DISPLAY" >&2
  exit 2
fi
exec timeout -k 10 "${VT_TIMEOUT:-600}" wine64 "$@"
