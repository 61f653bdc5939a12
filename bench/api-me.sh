#!/usr/bin/env bash
# GET /api/v1/auth/me with a desktop bearer token under wrk: 100 connections on loopback.
# Prints requests per second and the latency percentiles (budget: p99 <= 20 ms for reads).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/api-server.sh
token=$(desktop_token)

echo "tesela-api: GET /api/v1/auth/me, portador de escritorio, wrk 100 conexiones, $duration (registro de peticiones activo)"
wrk_read /api/v1/auth/me -H "Authorization: Bearer $token"
