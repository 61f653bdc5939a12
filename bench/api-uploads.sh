#!/usr/bin/env bash
# A large upload through the signed address with a streaming client (curl -T): the server's resident
# memory while it arrives (peak growth over idle) and the throughput. BENCH_UPLOAD_MB sets the size
# (1024 by default); the server's size limit is raised to fit it through its setting.
set -euo pipefail
cd "$(dirname "$0")/.."
mb="${BENCH_UPLOAD_MB:-1024}"
# The received and stored files go beside the throwaway database, in the run's temporary folder.
BENCH_SERVER_ARGS="--upload-max-bytes $(((mb + 1) * 1024 * 1024))"
source bench/api-server.sh
company=c0000000-0000-4000-8000-000000000001
token=$(desktop_token)
file="$dir/grande.mp4"
# An MP4's leading bytes, then zeros: the server checks the type by them.
{ printf '\0\0\0\x20ftypisom'; head -c $((mb * 1024 * 1024 - 12)) /dev/zero; } >"$file"
size=$(stat -c %s "$file")
sha=$(sha256sum "$file" | cut -d' ' -f1)
intent=$(curl -s -X POST "http://127.0.0.1:$port/api/v1/documents/upload-intents" \
  -H "Authorization: Bearer $token" -H "X-Company-Id: $company" -H 'Content-Type: application/json' \
  -d "{\"purpose\":\"new_document\",\"fileName\":\"grande.mp4\",\"mimeType\":\"video/mp4\",\"sizeBytes\":$size,\"sha256\":\"$sha\"}")
url=$(node -e 'console.log(JSON.parse(process.argv[1]).url)' "$intent")
rss() { awk '/^VmRSS/{print $2}' "/proc/$pid/status"; }
idle=$(rss)
peak=$idle
curl -s -o "$dir/put.txt" -w '%{http_code} %{time_total}\n' -T "$file" -H 'Content-Type: application/octet-stream' "$url" >"$dir/timing.txt" &
client=$!
while kill -0 "$client" 2>/dev/null; do
  now=$(rss)
  [ "$now" -gt "$peak" ] && peak=$now
  sleep 0.05
done
read -r status seconds <"$dir/timing.txt"
echo "tesela-api: subida de $mb MB por la dirección firmada (respuesta $status)"
echo "  memoria residente: reposo $((idle / 1024)) MB, pico $((peak / 1024)) MB, crecimiento $(((peak - idle) / 1024)) MB"
awk -v mb="$mb" -v s="$seconds" 'BEGIN { printf "  %.1f s, %.0f MB/s\n", s, mb / s }'
