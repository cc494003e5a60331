#!/usr/bin/env bash
# Measures the desktop host from outside, on a virtual display and without network:
#   - process start to the window's first frame (the window mapped and painted) and to the
#     shell's first frame (the tab bar drawn), target < 0.5 s;
#   - resident memory of the idle window 3 s after start (VmRSS), target < 120 MB;
#   - whether the web engine started (QtWebEngineCore mapped, a QtWebEngineProcess child).
#
#   scripts/measure-startup.sh [--build DIR] [--runs N]
#
# Builds brimlet first when needed. Each run gets a throwaway HOME, so no stored window size,
# language or session plays in. The process runs in a network namespace of its own when
# unshare allows it, else on the machine's network as it is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
runs=5
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: $0 [--build DIR] [--runs N]" >&2; exit 2 ;;
    esac
done

for tool in xdotool import xvfb-run; do
    command -v "$tool" >/dev/null || { echo "measure: $tool is missing (see scripts/apt-packages.txt)" >&2; exit 1; }
done

if [ -z "${BRIMLET_MEASURE_INNER:-}" ]; then
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DBRIMLET_BUILD_TESTS=OFF -DBRIMLET_BUILD_BENCHMARKS=OFF >/dev/null
    fi
    ninja -C "$build" brimlet >"$build/measure-build.log" 2>&1 || { cat "$build/measure-build.log" >&2; exit 1; }
    export BRIMLET_MEASURE_INNER=1
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" --build "$build" --runs "$runs"
fi

app=$build/src/host/brimlet
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

isolate=()
if unshare -n true 2>/dev/null; then
    isolate=(unshare -n)
fi

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The tab bar's surface colour at the window's foot: the shell is on screen.
shell_drawn() {
    local wid=$1 height=$2
    import -window "$wid" -crop "1x1+12+$((height - 12))" txt:- 2>/dev/null | grep -q 'srgb(20,20,22)'
}

printf '%-4s %10s %10s %10s  %s\n' run window_ms shell_ms rss_mb web_engine
map_all=()
shell_all=()
rss_all=()
for run in $(seq "$runs"); do
    home=$work/home-$run
    mkdir -p "$home" "$work/runtime-$run"
    chmod 700 "$work/runtime-$run"
    start=$(now_ms)
    HOME=$home XDG_RUNTIME_DIR=$work/runtime-$run "${isolate[@]}" "$app" >"$work/out-$run.txt" 2>&1 &
    pid=$!

    wid=
    for _ in $(seq 1000); do
        wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Brimlet$' 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "measure: brimlet exited"; cat "$work/out-$run.txt"; exit 1; }
        sleep 0.005
    done
    mapped=$(now_ms)
    [ -n "$wid" ] || { echo "measure: no window within 5 s" >&2; exit 1; }
    height=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p')
    shown=
    for _ in $(seq 500); do
        if shell_drawn "$wid" "$height"; then
            shown=$(now_ms)
            break
        fi
        sleep 0.005
    done
    [ -n "$shown" ] || { echo "measure: the shell did not show within the limit" >&2; exit 1; }

    sleep_left=$((3000 - ($(now_ms) - start)))
    [ "$sleep_left" -gt 0 ] && sleep "$(awk "BEGIN { print $sleep_left / 1000 }")"
    rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    web="library not loaded"
    if grep -q 'WebEngineCore' "/proc/$pid/maps"; then web="library mapped"; fi
    if ps --ppid "$pid" -o comm= 2>/dev/null | grep -q QtWebEngine; then
        web="$web, QtWebEngineProcess started"
    else
        web="$web, no QtWebEngineProcess"
    fi

    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=

    map_all+=($((mapped - start)))
    shell_all+=($((shown - start)))
    rss_all+=($((rss_kb / 1024)))
    printf '%-4s %10s %10s %10s  %s\n' "$run" "$((mapped - start))" "$((shown - start))" "$((rss_kb / 1024))" "$web"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median: window $(median "${map_all[@]}") ms, shell $(median "${shell_all[@]}") ms (target < 500)," \
    "idle RSS $(median "${rss_all[@]}") MB (target < 120)"
network="the machine's own"
[ ${#isolate[@]} -gt 0 ] && network="a namespace of its own (${isolate[*]})"
echo "network: $network"
echo "console of the last run:"
sed 's/^/  /' "$work/out-$runs.txt"
