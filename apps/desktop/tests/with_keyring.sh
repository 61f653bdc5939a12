#!/bin/sh
# Runs a command inside a private Secret Service: its own session bus, an unlocked gnome-keyring
# (a throw-away password for a throw-away keyring) and a temporary HOME, so that the person's own
# keyring and data are never touched.
#   with_keyring.sh COMMAND [ARGUMENT…]
set -eu
home=$(mktemp -d /tmp/tesela-keyring-XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
dbus-run-session -- sh -c '
  printf "keyring-de-prueba" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  i=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "gnome-keyring no arrancó"; kill $keyring; exit 1; }
    sleep 0.1
  done
  rc=0
  "$@" || rc=$?
  kill $keyring 2>/dev/null || true
  exit $rc' sh "$@"
