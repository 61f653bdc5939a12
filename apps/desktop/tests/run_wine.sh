#!/bin/sh
# Runs the Windows vault test under wine, in a wine prefix of the build folder (made on first use).
set -eu
exe=$1
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
wine=$(command -v wine64 || command -v wine)
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot --init >/dev/null 2>&1 || true
fi
rc=0
"$wine" "$exe" && "$wine" "$exe" --keep ficha-1 && "$wine" "$exe" --expect ficha-1 || rc=$?
# Ends this prefix's wine server, which would otherwise outlive the test.
server=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
"$server" -k 2>/dev/null || true
exit $rc
