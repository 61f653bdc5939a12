#!/usr/bin/env bash
# Starts tesela-api with its demo data under data/ and tells how to reach it.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p data
port="${TESELA_PORT:-8787}"
# The key that seals two-step secrets in the database lives beside it, readable only by its owner.
if [ -z "${TESELA_TOTP_KEY:-}" ]; then
  if [ ! -s data/totp.key ]; then
    (umask 077 && openssl rand -hex 32 >data/totp.key)
  fi
  TESELA_TOTP_KEY=$(cat data/totp.key)
  export TESELA_TOTP_KEY
fi
echo
echo "Tesela: servidor en http://localhost:${port}  (base de datos: data/tesela.db)"
echo "Abre esa dirección en el navegador. Ctrl+C detiene el servidor."
echo
echo "Cuentas de demostración (todas con la misma contraseña):"
echo "  direccion@demo.tesela.mx  Dirección: todas las empresas, vista corporativa y todos los permisos,"
echo "                            con verificación en dos pasos (código TOTP)"
echo "  asistente@demo.tesela.mx  Asistencia en dos empresas, con verificación en dos pasos (código TOTP)"
echo "  equipo@demo.tesela.mx     Equipo en una empresa: tareas y Mi día"
echo "  nuevo@demo.tesela.mx      debe configurar la verificación en dos pasos al entrar"
echo "  temporal@demo.tesela.mx   entra con contraseña temporal y debe cambiarla"
echo "La contraseña es TESELA_DEMO_PASSWORD y la clave TOTP de direccion@ y asistente@ es TESELA_DEMO_TOTP_SECRET"
echo "(códigos: oathtool --totp -b <clave>); sin ellas, tesela-api las genera al crear los datos y las escribe"
echo "abajo una sola vez."
echo "Para verlas otra vez: borra data/ (se pierden los datos) o define esas variables antes de crearlos."
echo
api=(build/apps/api/tesela-api --port "$port" --db data/tesela.db --web-root apps/web/dist --seed demo)
# With a display, the desktop window opens too (it talks to http://localhost:8787, a build setting).
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ ! -x build/apps/desktop/tesela ]; then
  exec "${api[@]}"
fi
"${api[@]}" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT INT TERM
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "Tesela: abriendo la ventana de escritorio (cerrarla no detiene el servidor)."
build/apps/desktop/tesela &
wait "$server"
