#!/usr/bin/env bash
# The tasks list and board at 100 connections on each store: one instance on SQLite, one on
# PostgreSQL, and two on one PostgreSQL database sharing the 100 connections.
set -euo pipefail
cd "$(dirname "$0")/.."
for setup in "sqlite 1" "postgresql 1" "postgresql 2"; do
  read -r engine instances <<<"$setup"
  echo "== almacén: $engine, instancias: $instances"
  BENCH_ENGINE=$engine BENCH_INSTANCES=$instances bash bench/api-tasks.sh
done
