#!/usr/bin/env bash
# Measures the desktop host from outside, on a virtual display, beside an empty Qt window (the
# floor, bench/startup/empty_window.cpp) started the same way in the same run:
#   - frame: process start to the first painted frame (the window's background drawn, not merely
#     the window mapped), for the floor and for the application;
#   - shell: process start to the finished shell: the tab bar drawn and the instances tab's list
#     load ended (its console line);
#   - memory of the idle window 3 s after start: RSS and PSS (the application with its children).
# Targets: shell <= 1.5x the floor's first frame; idle RSS <= 1.5x the floor's.
#
#   scripts/measure-startup.sh [--build DIR] [--runs N]
#
# Each run gets a desktop of its own: a throwaway HOME, a D-Bus session with an unlocked Secret
# Service (tests/peers/keyring.sh), so the keyring reads cost what they cost on a desktop. The
# processes run in a network namespace of their own when unshare allows it (no network: the
# sign-in and the list load fail at once), else on the machine's network as it is.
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

for tool in xdotool import xvfb-run dbus-daemon gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null || { echo "measure: $tool is missing (see scripts/apt-packages.txt)" >&2; exit 1; }
done

if [ -z "${BRIMLET_MEASURE_INNER:-}" ]; then
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLET_BUILD_TESTS=OFF \
            -DBRIMLET_BUILD_BENCHMARKS=ON >/dev/null
    fi
    ninja -C "$build" brimlet startup_floor >"$build/measure-build.log" 2>&1 ||
        { cat "$build/measure-build.log" >&2; exit 1; }
    export BRIMLET_MEASURE_INNER=1
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" --build "$build" --runs "$runs"
fi

app=$build/src/host/brimlet
floor=$build/bench/startup_floor
[ -x "$floor" ] || { echo "measure: $floor is missing (configure with -DBRIMLET_BUILD_BENCHMARKS=ON)" >&2; exit 1; }
work=$(mktemp -d)
pid=
keyring=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    [ -n "$keyring" ] && bash "$root/tests/peers/keyring.sh" stop "$keyring" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

isolate=()
if unshare -n true 2>/dev/null; then
    isolate=(unshare -n)
fi

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# One pixel of a window as "r,g,b".
pixel() {
    import -window "$1" -crop "1x1+$2+$3" txt:- 2>/dev/null | sed -n 's/.*srgb(\([0-9,]*\)).*/\1/p'
}

# Waits for a visible window of pid with that exact title; prints its id.
wait_window() {
    local pid=$1 title=$2 wid
    for _ in $(seq 2000); do
        wid=$(xdotool search --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.005
    done
    return 1
}

# Waits until the pixel at x,y reads rgb; prints the time it did.
wait_pixel() {
    local wid=$1 x=$2 y=$3 rgb=$4
    for _ in $(seq 2000); do
        [ "$(pixel "$wid" "$x" "$y")" = "$rgb" ] && { now_ms; return 0; }
        sleep 0.002
    done
    return 1
}

# Resident and proportional memory of a process and its children, in MB: "rss pss".
memory_mb() {
    local pids rss=0 pss=0 p
    pids="$1 $(ps --ppid "$1" -o pid= 2>/dev/null | tr '\n' ' ' || true)"
    for p in $pids; do
        [ -r "/proc/$p/smaps_rollup" ] || continue
        rss=$((rss + $(awk '/^Rss:/ { print $2 }' "/proc/$p/smaps_rollup")))
        pss=$((pss + $(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup")))
    done
    echo "$((rss / 1024)) $((pss / 1024))"
}

# Waits until 3 s after start, then reads the memory of pid.
idle_memory() {
    local start=$1 pid=$2 left
    left=$((3000 - ($(now_ms) - start)))
    [ "$left" -gt 0 ] && sleep "$(awk "BEGIN { print $left / 1000 }")"
    memory_mb "$pid"
}

stop_process() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

# The window's background (AppColors.background) and the tab bar's surface at the window's foot.
background=10,10,11
surface=20,20,22

printf '%-4s %9s %9s %9s %6s %9s %9s %9s %9s\n' \
    run floor_ms frame_ms shell_ms ratio rss_mb pss_mb floor_rss floor_pss
floor_all=() frame_all=() shell_all=() rss_all=() pss_all=() floor_rss_all=() floor_pss_all=()
for run in $(seq "$runs"); do
    keyring=$work/desktop-$run
    bash "$root/tests/peers/keyring.sh" start "$keyring" >"$work/keyring-$run.txt" 2>&1 ||
        { cat "$work/keyring-$run.txt" >&2; exit 1; }
    desktop=(env HOME="$keyring/home" XDG_DATA_HOME="$keyring/home/.local/share"
             XDG_CONFIG_HOME="$keyring/home/.config" XDG_CACHE_HOME="$keyring/home/.cache"
             XDG_RUNTIME_DIR="$keyring/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$keyring/bus")

    # The floor first, then the application, each alone on the display.
    start=$(now_ms)
    "${desktop[@]}" "${isolate[@]}" "$floor" >/dev/null 2>&1 &
    pid=$!
    wid=$(wait_window "$pid" "Brimlet floor") || { echo "measure: the floor shows no window" >&2; exit 1; }
    floor_frame=$(($(wait_pixel "$wid" 12 12 "$background") - start)) ||
        { echo "measure: the floor never painted" >&2; exit 1; }
    read -r floor_rss floor_pss < <(idle_memory "$start" "$pid")
    stop_process

    log=$work/out-$run.txt
    start=$(now_ms)
    # Every console line stamped with the time it arrived.
    "${desktop[@]}" "${isolate[@]}" "$app" 2>&1 | while IFS= read -r line; do
        echo "$(now_ms) $line"
    done >"$log" &
    sleep 0.05
    pid=$(pgrep -n -f "^$app\$" || true)
    [ -n "$pid" ] || { echo "measure: brimlet did not start" >&2; cat "$log" >&2; exit 1; }
    wid=$(wait_window "$pid" Brimlet) || { echo "measure: brimlet shows no window" >&2; cat "$log" >&2; exit 1; }
    frame=$(($(wait_pixel "$wid" 12 12 "$background") - start)) ||
        { echo "measure: brimlet never painted" >&2; exit 1; }
    height=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p')
    tab_bar=$(wait_pixel "$wid" 12 $((height - 12)) "$surface") ||
        { echo "measure: the shell did not show" >&2; cat "$log" >&2; exit 1; }
    loaded=
    for _ in $(seq 2000); do
        loaded=$(sed -n 's/^\([0-9]*\) DEBUG loadClaws: \(Parsed\|Error\).*/\1/p' "$log" | head -1)
        [ -n "$loaded" ] && break
        sleep 0.005
    done
    [ -n "$loaded" ] || { echo "measure: the instance list never finished loading" >&2; cat "$log" >&2; exit 1; }
    shell=$(( (tab_bar > loaded ? tab_bar : loaded) - start))
    read -r rss pss < <(idle_memory "$start" "$pid")
    stop_process
    bash "$root/tests/peers/keyring.sh" stop "$keyring" >/dev/null 2>&1 || true
    keyring=

    floor_all+=("$floor_frame") frame_all+=("$frame") shell_all+=("$shell")
    rss_all+=("$rss") pss_all+=("$pss") floor_rss_all+=("$floor_rss") floor_pss_all+=("$floor_pss")
    printf '%-4s %9s %9s %9s %6s %9s %9s %9s %9s\n' "$run" "$floor_frame" "$frame" "$shell" \
        "$(awk "BEGIN { printf \"%.2f\", $shell / $floor_frame }")" "$rss" "$pss" "$floor_rss" "$floor_pss"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m_floor=$(median "${floor_all[@]}") m_shell=$(median "${shell_all[@]}")
m_rss=$(median "${rss_all[@]}") m_floor_rss=$(median "${floor_rss_all[@]}")
echo "median: floor frame ${m_floor} ms, first frame $(median "${frame_all[@]}") ms, shell ${m_shell} ms" \
    "($(awk "BEGIN { printf \"%.2f\", $m_shell / $m_floor }")x the floor's frame, target <= 1.5x)"
echo "median: idle RSS ${m_rss} MB, PSS $(median "${pss_all[@]}") MB; floor RSS ${m_floor_rss} MB," \
    "PSS $(median "${floor_pss_all[@]}") MB ($(awk "BEGIN { printf \"%.2f\", $m_rss / $m_floor_rss }")x," \
    "target <= 1.5x)"
network="the machine's own"
[ ${#isolate[@]} -gt 0 ] && network="a namespace of its own (${isolate[*]})"
echo "network: $network; times include up to one poll of the screen (an import, a few ms)"
echo "console of the last run (ms since the epoch, line):"
sed 's/^/  /' "$work/out-$runs.txt"
