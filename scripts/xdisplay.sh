# Sourced: starts a private Xvfb on a free display number and a persistent wineserver
# for the project's prefix; vt_stop_display ends both. Sets VT_DISPLAY.
vt_start_display() {
  local n= file
  # Xvfb takes a free display number itself and writes it to the file once it accepts
  # connections, so that two runs that start at once never share a display: a number
  # that looks free can be taken by the other run before our Xvfb gets it, and this run
  # would then go on on the other's display and lose it when that run ends.
  file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  VT_XVFB_PID=$!
  for _ in $(seq 1 100); do
    n=$(head -n 1 "$file" 2>/dev/null)
    [ -n "$n" ] && break
    kill -0 "$VT_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$file"
  if [ -z "$n" ]; then
    kill "$VT_XVFB_PID" 2>/dev/null || true
    echo "Xvfb did not start" >&2
    return 1
  fi
  export VT_DISPLAY=:$n
  # One wineserver for the whole session, its services started once with no
  # inherited pipes, so that each program afterwards starts in a fraction of a second.
  # A server of this prefix that runs already belongs to another run of this checkout:
  # it is left alone, and this run ends (the exit trap then ends only our display).
  if ! wineserver -p; then
    echo "another run of this checkout uses the Wine prefix $WINEPREFIX; wait for it to end" >&2
    return 1
  fi
  VT_SERVER_OURS=1
  LC_ALL=zh_CN.UTF-8 DISPLAY=$VT_DISPLAY timeout 120 wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
}

vt_stop_display() {
  if [ -n "${VT_SERVER_OURS:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    timeout 20 wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "${VT_XVFB_PID:-}" ]; then
    kill "$VT_XVFB_PID" 2>/dev/null || true
    wait "$VT_XVFB_PID" 2>/dev/null || true
  fi
}
