# Shared settings of the project's scripts: where things live and how Wine is run.
VT_ROOT=${VT_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
VT_BUILD=${VT_BUILD:-$VT_ROOT/build}
VT_DEPS=${VT_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vantorel/deps}
# One prefix per checkout (inside its build folder): two checkouts that test at once
# never share a wineserver.
export WINEPREFIX=${VT_WINEPREFIX:-$VT_BUILD/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export PATH=/usr/lib/wine:$PATH
