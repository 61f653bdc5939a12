#!/usr/bin/env bash
# Installs what Tesela needs to build, run and test; quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages, grouped by what needs them.
APT_BUILD=(build-essential cmake pkg-config git ca-certificates)
APT_LIBS=(libboost1.81-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libsodium-dev libssl-dev libbrotli-dev brotli
  libcurl4-openssl-dev libcbor-dev libgtest-dev libgmock-dev libbenchmark-dev tzdata libpqxx-dev)
APT_DESKTOP=(libwebkit2gtk-4.1-dev libgtk-3-dev libsecret-1-dev)
APT_TEST=(chromium oathtool wrk sqlite3 postgresql postgresql-contrib xvfb xauth webkit2gtk-driver gnome-keyring dbus-x11 minisign mingw-w64 wine wine64)
APT_NODE=(nodejs)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "deps: hace falta ser root (o tener sudo) para instalar: $*" >&2
    exit 1
  fi
}

missing=()
for pkg in "${APT_BUILD[@]}" "${APT_LIBS[@]}" "${APT_DESKTOP[@]}" "${APT_TEST[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
command -v node >/dev/null || missing+=("${APT_NODE[@]}")
if [ "${#missing[@]}" -gt 0 ]; then
  echo "deps: instalando paquetes de Debian: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -q
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

node_ok=$(node -e 'const [a,b]=process.versions.node.split(".").map(Number);console.log(a>20||(a===20&&b>=19)?1:0)')
if [ "$node_ok" != 1 ]; then
  echo "deps: Node.js $(node --version) es demasiado antiguo; se necesita 20.19 o posterior." >&2
  exit 1
fi
# Vite 8 does not install with npm 10.
if [ "$(npm --version | cut -d. -f1)" -lt 11 ]; then
  echo "deps: actualizando npm a la versión 11"
  as_root npm install -g npm@11 --no-fund --no-audit
fi

stamp=node_modules/.tesela-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "deps: npm ci"
  npm ci --no-fund --no-audit
  echo "$want" >"$stamp"
fi
