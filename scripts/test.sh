#!/usr/bin/env bash
# Runs every suite, even after one fails, and exits non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()
run() {
  local name=$1
  shift
  echo "==> $name"
  if ! "$@"; then failed+=("$name"); fi
}
typecheck() {
  npx tsc -p packages/contracts && npx tsc -p tests/api && npx tsc -p tests/e2e
}
# A throwaway PostgreSQL cluster for the store tests and the API suite's second run; stopped and
# removed however the run ends.
pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/tesela-pg.XXXXXX")
trap 'bash scripts/postgres.sh stop "$pg_dir"' EXIT
if pg_admin=$(bash scripts/postgres.sh start "$pg_dir"); then
  export TESELA_TEST_POSTGRES="$pg_admin"
else
  failed+=("PostgreSQL de prueba")
fi
run "tipos (TypeScript)" typecheck
run "C++ (CTest)" ctest --test-dir build --output-on-failure -j"$(nproc)"
run "contratos (Vitest)" npm run test -w @tsl/contracts --silent
run "interfaz (Vitest)" npm run test -w @tsl/web --silent
run "API contra el contrato, SQLite (Vitest)" env -u TESELA_TEST_POSTGRES npm run test:api --silent
if [ -n "${TESELA_TEST_POSTGRES:-}" ]; then
  run "API contra el contrato, PostgreSQL y dos instancias (Vitest)" npm run test:api --silent
fi
run "de extremo a extremo (Playwright)" env -u TESELA_TEST_POSTGRES npm run test:e2e --silent
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Fallaron: ${failed[*]}" >&2
  exit 1
fi
echo "Todas las pruebas pasaron."
