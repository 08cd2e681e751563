#!/usr/bin/env bash
# Sets up a Debian machine, builds the program and starts it in the repository root,
# whose config/ holds the default settings and documents. The board stand-in starts
# beside it on 127.0.0.1 and the port of config/config.ini, serving the sample IQ file
# and capturing frames of the sample sensor zs2210.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh

port=$(awk -F= '/^\[NetworkConfig\]/{s=1;next} /^\[/{s=0} s && $1=="PORT"{gsub(/[ \r]/,"",$2); print $2}' config/config.ini)
port=${port:-9000}
iq=${TONVIX_BOARD_IQ:-config/iq/zs2210_isp21.json}

build/bin/board-sim --listen "127.0.0.1:${port}" --iq "$iq" --files build/board-files \
    --sensor-list config/SensorList.json --sensor zs2210 \
    --capture-full-well 20000 --capture-read-noise 1 --capture-noise-seed 1 &
board=$!
trap 'kill "$board" 2>/dev/null || true' EXIT

build/bin/tonvix "$@"
