#!/usr/bin/env bash
# Builds Brimlet with its tests and runs every test. The test peers (Firebase Auth emulator,
# OpenClaw gateway, Secret Service) are started by CTest fixtures and stopped after their tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" -DBRIMLET_BUILD_TESTS=ON -DBRIMLET_BUILD_BENCHMARKS=ON
if [ -f package.json ]; then
    if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
        # npm 11.16 and later read package.json's allowScripts (openclaw's own install script
        # insists on the system Node being 24; the gateway runs on the packaged Node 24 without
        # it). Older npm would run it and fail, so it skips install scripts altogether.
        if printf '%s\n' 11.16.0 "$(npm --version)" | sort -V -C; then
            npm ci --no-audit --no-fund --loglevel=error
        else
            npm ci --no-audit --no-fund --loglevel=error --ignore-scripts
        fi
        touch node_modules
    fi
fi
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
