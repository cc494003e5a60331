#!/bin/bash
# Starts or stops the Firebase Authentication emulator for the tests (firebase-tools from the
# repository's node_modules, project "demo-test"), all under one throwaway directory.
#
#   firebase.sh start <dir> <port> <repo>   clean <dir>, start the emulator on 127.0.0.1:<port>,
#                                           wait until it answers (at most 30 s)
#   firebase.sh stop <dir>                  stop the emulator's process group
#
# Layout: <dir>/firebase.json, <dir>/home (HOME, the CLI's config store), <dir>/tmp (TMPDIR, where
# the emulator hub leaves its locator file), <dir>/emulator.pid, <dir>/emulator.log.
set -u

action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
    echo "usage: $0 start <dir> <port> <repo> | stop <dir>" >&2
    exit 2
fi

pid_file=$dir/emulator.pid
log_file=$dir/emulator.log
project=demo-test

# True when pid leads a live process group started for this directory, so a pid reused by
# something else since the last run is never touched.
is_ours() {
    local pid=$1 state
    [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 1
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 1
    [ "$state" != "Z" ] || return 1
    [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$(readlink -f "$dir")" ]
}

group_alive() {
    local pgid=$1
    [ -n "$(ps -o pid= -g "$pgid" 2>/dev/null)" ]
}

stop_all() {
    local pid i
    [ -f "$pid_file" ] || return 0
    pid=$(tr -dc '0-9' <"$pid_file")
    if is_ours "$pid"; then
        kill -TERM -- "-$pid" 2>/dev/null
        for i in $(seq 100); do
            group_alive "$pid" || break
            sleep 0.1
        done
        if group_alive "$pid"; then
            kill -KILL -- "-$pid" 2>/dev/null
        fi
    fi
    rm -f "$pid_file"
}

fail() {
    echo "firebase peer: $*" >&2
    [ -s "$log_file" ] && { echo "--- $log_file" >&2; cat "$log_file" >&2; }
    stop_all
    exit 1
}

answers() {
    curl -sf --max-time 2 "http://127.0.0.1:$port/" 2>/dev/null | grep -q '"ready": *true'
}

start() {
    port=${1:-}
    local repo=${2:-}
    if [ -z "$port" ] || [ -z "$repo" ]; then
        echo "usage: $0 start <dir> <port> <repo>" >&2
        exit 2
    fi
    local cli=$repo/node_modules/firebase-tools/lib/bin/firebase.js
    command -v node >/dev/null || { echo "firebase peer: node is not installed" >&2; exit 1; }
    command -v curl >/dev/null || { echo "firebase peer: curl is not installed" >&2; exit 1; }
    [ -f "$cli" ] || { echo "firebase peer: firebase-tools is missing; run 'npm ci' in $repo" >&2; exit 1; }

    # A previous run that was cut short may have left its emulator behind.
    stop_all
    if answers; then
        fail "something already answers on 127.0.0.1:$port (another build's emulator?)"
    fi
    rm -rf "$dir"
    mkdir -p "$dir/home/.config/configstore" "$dir/tmp" || exit 1

    cat >"$dir/firebase.json" <<JSON
{
  "emulators": {
    "auth": { "host": "127.0.0.1", "port": $port },
    "ui": { "enabled": false },
    "singleProjectMode": true
  }
}
JSON
    # No usage reports, and a message of the day that counts as just fetched: the CLI stays
    # off the network.
    cat >"$dir/home/.config/configstore/firebase-tools.json" <<JSON
{ "usage": false, "motd": { "fetched": $(date +%s)000 } }
JSON

    (
        cd "$dir" || exit 1
        export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config TMPDIR=$dir/tmp NO_UPDATE_NOTIFIER=1
        # setsid: the emulator and its children form one process group that stop kills whole.
        exec setsid node "$cli" emulators:start --only auth --project "$project" --non-interactive \
            >"$log_file" 2>&1 </dev/null
    ) &
    echo $! >"$pid_file"

    local i
    for i in $(seq 150); do
        answers && { echo "firebase peer up on 127.0.0.1:$port, pid $(cat "$pid_file")"; return 0; }
        is_ours "$(cat "$pid_file")" || fail "the emulator exited"
        sleep 0.2
    done
    fail "the emulator did not answer within 30 s"
}

case $action in
    start) shift 2; start "$@" ;;
    stop) stop_all; echo "firebase peer stopped" ;;
    *) echo "usage: $0 start <dir> <port> <repo> | stop <dir>" >&2; exit 2 ;;
esac
