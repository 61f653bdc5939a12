#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and benchmarks, from Debian's postgresql package.
#   scripts/postgres.sh start DIR   creates and starts it in DIR (Unix socket only, no TCP port) and
#                                   prints the address of its administration database
#   scripts/postgres.sh stop DIR    stops it and removes DIR
# As root the cluster runs as the unprivileged user postgres, since PostgreSQL refuses root.
set -euo pipefail
cmd=${1:?start o stop} dir=${2:?carpeta}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ]; then
  echo "postgres: falta el paquete postgresql (make deps lo instala)" >&2
  exit 1
fi
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
case $cmd in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  # Only this machine's tests reach the socket, in a folder of the cluster's own user.
  as_owner "$bin/initdb" -D "$dir/data" -U tesela --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=400 -c fsync=off \
        -c synchronous_commit=off -c full_page_writes=off" start
  echo "postgresql://tesela@/postgres?host=$dir"
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -s stop || true; fi
  rm -rf "$dir"
  ;;
*)
  echo "uso: scripts/postgres.sh start|stop CARPETA" >&2
  exit 2
  ;;
esac
