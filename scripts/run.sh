#!/usr/bin/env bash
# Starts tesela-api with its demo data under data/ and tells how to reach it.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p data
port="${TESELA_PORT:-8787}"
echo
echo "Tesela: servidor en http://localhost:${port}  (base de datos: data/tesela.db)"
echo "Abre esa dirección en el navegador. Ctrl+C detiene el servidor."
echo
exec build/apps/api/tesela-api --port "$port" --db data/tesela.db --web-root apps/web/dist --seed demo
