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
run "tipos (TypeScript)" typecheck
run "C++ (CTest)" ctest --test-dir build --output-on-failure -j"$(nproc)"
run "contratos (Vitest)" npm run test -w @tsl/contracts --silent
run "interfaz (Vitest)" npm run test -w @tsl/web --silent
run "API contra el contrato (Vitest)" npm run test:api --silent
run "de extremo a extremo (Playwright)" npm run test:e2e --silent
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Fallaron: ${failed[*]}" >&2
  exit 1
fi
echo "Todas las pruebas pasaron."
