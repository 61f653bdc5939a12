#!/bin/sh
# Runs the vault test against a private Secret Service (with_keyring.sh): every case, then a token
# kept by one run and read back by the next, as after a restart.
set -eu
exec sh "$(dirname "$0")/with_keyring.sh" sh -c '"$0" && "$0" --keep "ficha-ñ-1" && "$0" --expect "ficha-ñ-1"' "$1"
