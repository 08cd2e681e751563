#!/usr/bin/env bash
# Sets up a Debian machine, builds the program and starts it in the repository root,
# whose config/ holds the default settings and documents.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh

exec build/bin/tonvix "$@"
