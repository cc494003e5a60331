#!/usr/bin/env bash
# Measures the desktop host from outside, on a virtual display, beside an empty Qt window (the
# floor, bench/startup/empty_window.cpp) started the same way in the same run:
#   - frame: process start to the first painted frame (the window's background drawn, not merely
#     the window mapped), for the floor and for the application;
#   - shell: process start to the finished shell: the tab bar drawn and the instances tab's list
#     load ended (its console line);
#   - memory of the idle window 3 s after start: RSS and PSS (the application with its children).
# Targets: shell <= 1.5x the floor's first frame; idle RSS <= 1.5x the floor's.
# The watching is done by bench/startup/startup_probe.cpp: it starts the program itself and polls
# the window's pixels and the console to the millisecond. Runs alternate floor and application;
# the medians are what to read, as a loaded machine moves single runs by hundreds of milliseconds.
#
# With --callgrind, one more run of each under valgrind's callgrind: the instructions from the
# process's start to the floor's first frame and to the application's finished shell, which a
# loaded machine does not change.
#
#   scripts/measure-startup.sh [--build DIR] [--runs N] [--callgrind]
#
# Each run gets a desktop of its own: a throwaway HOME, a D-Bus session with an unlocked Secret
# Service (tests/peers/keyring.sh), so the keyring reads cost what they cost on a desktop. The
# processes run in a network namespace of their own when unshare allows it (no network: the
# sign-in and the list load fail at once), else on the machine's network as it is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
runs=9
callgrind=
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --callgrind) callgrind=1; shift ;;
        *) echo "usage: $0 [--build DIR] [--runs N] [--callgrind]" >&2; exit 2 ;;
    esac
done

for tool in xvfb-run dbus-daemon gnome-keyring-daemon secret-tool ${callgrind:+valgrind callgrind_control}; do
    command -v "$tool" >/dev/null || { echo "measure: $tool is missing (see scripts/apt-packages.txt)" >&2; exit 1; }
done

if [ -z "${BRIMLET_MEASURE_INNER:-}" ]; then
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLET_BUILD_TESTS=OFF \
            -DBRIMLET_BUILD_BENCHMARKS=ON >/dev/null
    fi
    ninja -C "$build" brimlet startup_floor startup_probe >"$build/measure-build.log" 2>&1 ||
        { cat "$build/measure-build.log" >&2; exit 1; }
    export BRIMLET_MEASURE_INNER=1
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" --build "$build" --runs "$runs" ${callgrind:+--callgrind}
fi

app=$build/src/host/brimlet
floor=$build/bench/startup_floor
probe=$build/bench/startup_probe
for program in "$floor" "$probe"; do
    [ -x "$program" ] || { echo "measure: $program is missing (configure with -DBRIMLET_BUILD_BENCHMARKS=ON)" >&2; exit 1; }
done
work=$(mktemp -d)
keyring=
cleanup() {
    [ -n "$keyring" ] && bash "$root/tests/peers/keyring.sh" stop "$keyring" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

isolate=()
if unshare -n true 2>/dev/null; then
    isolate=(unshare -n)
fi

# The window's background (AppColors.background) at its top corner; the tab bar's surface at its foot.
floor_watch=(--title "Brimlet floor" --frame 12,12,0a0a0b)
app_watch=(--title Brimlet --frame 12,12,0a0a0b --shell 12,-12,141416
           --line "DEBUG loadClaws: Parsed" --line "DEBUG loadClaws: Error")

# A fresh desktop for one run: a throwaway HOME and a D-Bus session with an unlocked Secret Service.
desktop_start() {
    keyring=$work/desktop-$1
    bash "$root/tests/peers/keyring.sh" start "$keyring" >"$work/keyring-$1.txt" 2>&1 ||
        { cat "$work/keyring-$1.txt" >&2; exit 1; }
    desktop=(env HOME="$keyring/home" XDG_DATA_HOME="$keyring/home/.local/share"
             XDG_CONFIG_HOME="$keyring/home/.config" XDG_CACHE_HOME="$keyring/home/.cache"
             XDG_RUNTIME_DIR="$keyring/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$keyring/bus")
}

desktop_stop() {
    bash "$root/tests/peers/keyring.sh" stop "$keyring" >/dev/null 2>&1 || true
    keyring=
}

# Runs the probe; sets frame, shell, rss and pss (MB) from its line.
measure() {
    local line
    line=$("$probe" "$@") || { echo "measure: $*" >&2; exit 1; }
    eval "$(echo "$line" | tr ' ' '\n' | sed 's/^/m_/')"
    frame=$m_frame_ms shell=$m_shell_ms rss=$((m_rss_kb / 1024)) pss=$((m_pss_kb / 1024))
}

ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }

printf '%-4s %9s %9s %9s %6s %9s %9s %9s %9s\n' \
    run floor_ms frame_ms shell_ms ratio rss_mb pss_mb floor_rss floor_pss
floor_all=() frame_all=() shell_all=() rss_all=() pss_all=() floor_rss_all=() floor_pss_all=()
for run in $(seq "$runs"); do
    desktop_start "$run"
    measure "${floor_watch[@]}" -- "${desktop[@]}" "${isolate[@]}" "$floor"
    floor_frame=$frame floor_rss=$rss floor_pss=$pss
    measure "${app_watch[@]}" --log "$work/out-$run.txt" -- "${desktop[@]}" "${isolate[@]}" "$app"
    desktop_stop

    floor_all+=("$floor_frame") frame_all+=("$frame") shell_all+=("$shell")
    rss_all+=("$rss") pss_all+=("$pss") floor_rss_all+=("$floor_rss") floor_pss_all+=("$floor_pss")
    printf '%-4s %9s %9s %9s %6s %9s %9s %9s %9s\n' "$run" "$floor_frame" "$frame" "$shell" \
        "$(ratio "$shell" "$floor_frame")" "$rss" "$pss" "$floor_rss" "$floor_pss"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m_floor=$(median "${floor_all[@]}") m_shell=$(median "${shell_all[@]}")
m_rss=$(median "${rss_all[@]}") m_floor_rss=$(median "${floor_rss_all[@]}")
echo "median: floor frame ${m_floor} ms, first frame $(median "${frame_all[@]}") ms, shell ${m_shell} ms" \
    "($(ratio "$m_shell" "$m_floor")x the floor's frame, target <= 1.5x)"
echo "median: idle RSS ${m_rss} MB, PSS $(median "${pss_all[@]}") MB; floor RSS ${m_floor_rss} MB," \
    "PSS $(median "${floor_pss_all[@]}") MB ($(ratio "$m_rss" "$m_floor_rss")x, target <= 1.5x)"
network="the machine's own"
[ ${#isolate[@]} -gt 0 ] && network="a namespace of its own (${isolate[*]})"
echo "network: $network; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ -n "$callgrind" ]; then
    # The dump is asked for as soon as the probe sees the frame or the shell; an idle program
    # adds no instructions between that moment and the dump.
    instructions() {
        local out=$work/callgrind-$1.out
        measure --idle 0 --on-ready "callgrind_control -d %p >/dev/null" "${@:2}" 2>/dev/null
        sed -n 's/^summary: //p' "$out".1
    }
    desktop_start callgrind
    floor_ir=$(instructions floor "${floor_watch[@]}" -- "${desktop[@]}" "${isolate[@]}" \
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind-floor.out" "$floor")
    app_ir=$(instructions app "${app_watch[@]}" --log "$work/out-callgrind.txt" -- "${desktop[@]}" "${isolate[@]}" \
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind-app.out" "$app")
    desktop_stop
    echo "callgrind: floor start to first frame $((floor_ir / 1000000)) M instructions," \
        "application start to shell $((app_ir / 1000000)) M ($(ratio "$app_ir" "$floor_ir")x)"
fi

echo "console of the last run (ms since start, line):"
sed 's/^/  /' "$work/out-$runs.txt"
