#!/usr/bin/env bash
# Builds and runs the interpreter benchmark under Wine and prints each configuration
# of the engine as a ratio to stock Lua built with the same compiler and flags.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/env.sh"
. "$here/scripts/xdisplay.sh"
bash "$here/scripts/build.sh" interp_bench_stock interp_bench_engine
trap vt_stop_display EXIT
vt_start_display
out=$(mktemp)
# Each workload runs in stock Lua and in the engine one right after the other, the two in
# turns first, so that a slow spell of a shared machine falls on both sides alike.
bench() { VT_TIMEOUT=600 "$here/scripts/wine-run.sh" "$VT_BUILD/bench/interp/interp_bench_$1.exe" "$2" >>"$out"; }
workloads=$(VT_TIMEOUT=60 "$here/scripts/wine-run.sh" "$VT_BUILD/bench/interp/interp_bench_stock.exe" --list | tr -d '\r')
for round in $(seq "${VT_BENCH_ROUNDS:-2}"); do
  for workload in $workloads; do
    if ((round % 2)); then bench stock $workload; bench engine $workload
    else bench engine $workload; bench stock $workload; fi
  done
done
tr -d '\r' <"$out" | awk '
  { key = $1 " " $2; if (!(key in t) || $3 < t[key]) t[key] = $3; if (!($1 in seen)) { seen[$1] = 1; order[n++] = $1 } }
  END {
    print "Ratios to stock Lua; hooks: stock Lua with an empty hook of the count mask / of the line and count"
    print "mask (the engine'"'"'s while breakpoints are set), no lock; last column: main+breakpoints to hooks line."
    printf "%-9s %9s %12s %11s %10s %10s %17s %12s\n", "workload", "stock s", "hooks count", "hooks line", "top-level", \
      "main", "main+breakpoints", "bp/hooks"
    for (i = 0; i < n; i++) {
      w = order[i]; s = t[w " stock"]
      printf "%-9s %9.4f %11.2fx %10.2fx %9.2fx %9.2fx %16.2fx %11.2fx\n", w, s, t[w " hooks-count"] / s, \
        t[w " hooks-line"] / s, t[w " top-level"] / s, t[w " main"] / s, t[w " main+breakpoints"] / s, \
        t[w " main+breakpoints"] / t[w " hooks-line"]
    }
  }'
rm -f "$out"
