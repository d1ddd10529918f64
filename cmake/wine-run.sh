#!/bin/sh
# Runs a program of the Windows build under wine, in a wine prefix of the
# build's own (the first argument), which the first run makes. No window,
# no dialog and no download can come of it: no display, and none of the
# .NET or HTML engines wine would offer to fetch.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  # Tests run side by side: one of them makes the prefix, the others wait.
  flock "$prefix/.making" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1'
fi
exec wine "$@"
