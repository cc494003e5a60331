#!/usr/bin/env bash
# Builds Brimlet and starts it in its window.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" -DBRIMLET_BUILD_TESTS=OFF -DBRIMLET_BUILD_BENCHMARKS=OFF
app="$root/build/src/host/brimlet"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display found; starting on a virtual one (xvfb-run)"
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$app"
fi
exec "$app"
