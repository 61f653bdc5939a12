#!/usr/bin/env bash
# Measures the performance budgets that can be measured on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/startup-js.mjs apps/web/dist
bash apps/desktop/tools/bench.sh build
bash bench/api-me.sh
bash bench/api-tasks-engines.sh
bash bench/api-transport.sh
bash bench/api-channel.sh
bash bench/api-approvals.sh
bash bench/api-closures.sh
bash bench/api-uploads.sh
node bench/upload-hash-ui.mjs
bash bench/api-agenda.sh
bash bench/api-projects.sh
bash bench/api-quotes.sh
bash bench/api-search.sh
bash bench/api-finance.sh
node bench/api-clients.mjs
node bench/tasks-ui.mjs
node bench/clients-ui.mjs
node bench/projects-ui.mjs
node bench/quotes-ui.mjs
node bench/agenda-ui.mjs
node bench/channel-ui.mjs
node bench/channel-items-ui.mjs
node bench/offline.mjs
