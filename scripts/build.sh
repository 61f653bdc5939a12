#!/usr/bin/env bash
# Builds the native programs and the web bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
npm run build --silent
cmake --build build -j"$jobs"
