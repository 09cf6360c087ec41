#!/usr/bin/env bash
# Installs everything the build, the tests and the run need on Debian 12. Idempotent:
# a second call only checks and returns.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/env.sh"

packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  cmake ninja-build wine wine64 xvfb xauth x11-utils locales imagemagick googletest
  libboost-regex1.81-dev fonts-wqy-microhei fonts-wine fonts-liberation dpkg-dev xz-utils procps)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

# Source packages need a deb-src entry next to Debian's binary one.
src_list=/etc/apt/sources.list.d/vantorel-src.sources
need_update=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  as_root tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
  echo "setup: installing ${missing[*]:-(source lists only)}"
  as_root apt-get update -qq
  [ ${#missing[@]} -gt 0 ] && DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The zh_CN.UTF-8 locale gives Wine its GBK (936) ANSI code page.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  echo "setup: generating zh_CN.UTF-8"
  as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

# Source packages: Lua and the editing component, unpacked into the dependency cache.
mkdir -p "$VT_DEPS"
fetch_source() { # package, folder glob that marks it unpacked
  local pkg=$1 mark=$2
  if ! compgen -G "$VT_DEPS/$mark" >/dev/null; then
    echo "setup: fetching source of $pkg"
    (cd "$VT_DEPS" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
      as_root apt-get update -qq; (cd "$VT_DEPS" && apt-get source -qq "$pkg" >/dev/null); }
  fi
}
fetch_source lua5.3 'lua5.3_5.3.6.orig.tar.gz'
fetch_source scite 'scite-5.3.3/scintilla/src/Editor.cxx'
# Lua is built from the upstream tarball as it stands, without the distribution's patches.
[ -f "$VT_DEPS/lua-5.3.6/src/lapi.c" ] || tar -xzf "$VT_DEPS/lua5.3_5.3.6.orig.tar.gz" -C "$VT_DEPS"

# The Wine prefix of the checkout, created once under the program's locale: Wine stores
# the fonts of message boxes, menus, captions and the status bar with the character set
# of the locale it was created under, and only the Chinese one maps them to a font with
# Chinese glyphs.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating the Wine prefix in $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  timeout 120 env LC_ALL=zh_CN.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml=" wine64 wineboot -i </dev/null >/dev/null 2>&1 || true
  timeout 60 wineserver -w || true
  [ -f "$WINEPREFIX/system.reg" ] || { echo "setup: the Wine prefix could not be created" >&2; exit 1; }
  echo zh_CN.UTF-8 > "$WINEPREFIX/.vantorel-locale"
fi
# A prefix created under another locale keeps fonts without Chinese glyphs: its stored
# system fonts are removed, and Wine then makes them anew for the Chinese locale.
if [ "$(cat "$WINEPREFIX/.vantorel-locale" 2>/dev/null)" != zh_CN.UTF-8 ]; then
  echo "setup: giving the Wine prefix the system fonts of the Chinese locale"
  for font in CaptionFont SmCaptionFont MenuFont MessageFont StatusFont IconFont; do
    timeout 60 env LC_ALL=zh_CN.UTF-8 wine64 reg delete 'HKCU\Control Panel\Desktop\WindowMetrics' /v $font /f \
      </dev/null >/dev/null 2>&1 || true
  done
  timeout 60 wineserver -w || true
  echo zh_CN.UTF-8 > "$WINEPREFIX/.vantorel-locale"
fi
# Every program runs inside one Wine desktop window: a predictable desktop with
# foreground handling and window frames drawn by Wine, since Xvfb has no window manager.
if ! grep -q '"Desktop"="Default"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  echo "setup: enabling the virtual desktop in the Wine prefix"
  timeout 60 wine64 reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f </dev/null >/dev/null 2>&1
  timeout 60 wine64 reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
  timeout 60 wineserver -w || true
fi
# Wine's own fonts (Marlett draws the caption buttons) are not picked up from the
# system folder by this Wine build; a copy in the prefix's font folder is.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ ! -f "$fonts/marlett.ttf" ]; then
  mkdir -p "$fonts" && cp /usr/share/wine/fonts/*.ttf "$fonts/"
fi
echo "setup: ready"
