#!/bin/bash
# Starts or stops a private Secret Service for the tests: a D-Bus session bus of its own and
# gnome-keyring-daemon with an unlocked default ("login") collection, all under one directory.
#
#   keyring.sh start <dir> [bus-only]   clean <dir>, start both daemons, wait until the service answers;
#                                       with bus-only, start the bus alone: a desktop without a Secret Service
#   keyring.sh stop <dir>               stop both daemons by the pids recorded at start
#
# Layout: <dir>/bus (socket), <dir>/home (HOME, with XDG_DATA_HOME=<dir>/home/.local/share),
# <dir>/run (XDG_RUNTIME_DIR), <dir>/*.pid, <dir>/*.log.
set -u

action=${1:-}
dir=${2:-}
mode=${3:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|stop <dir>" >&2
    exit 2
fi

bus_pid_file=$dir/dbus-daemon.pid
keyring_pid_file=$dir/gnome-keyring-daemon.pid

# True when pid is a live (not zombie) process of ours: the named program running for this
# directory, so a pid reused by something else since the last run is never touched.
is_ours() {
    local pid=$1 comm=$2 state
    [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 1
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 1
    [ "$state" != "Z" ] || return 1
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$comm" ] || return 1
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$dir/run" && return 0
    tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$dir/" && return 0
    return 1
}

stop_one() {
    local pid_file=$1 comm=$2 pid i
    [ -f "$pid_file" ] || return 0
    pid=$(tr -dc '0-9' <"$pid_file")
    if is_ours "$pid" "$comm"; then
        kill -TERM "$pid" 2>/dev/null
        for i in $(seq 50); do
            is_ours "$pid" "$comm" || break
            sleep 0.1
        done
        if is_ours "$pid" "$comm"; then
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    rm -f "$pid_file"
}

stop_all() {
    stop_one "$keyring_pid_file" gnome-keyring-d
    stop_one "$bus_pid_file" dbus-daemon
}

fail() {
    echo "keyring peer: $*" >&2
    for log in "$dir"/*.log; do
        [ -s "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
    done
    stop_all
    exit 1
}

# Polls a command up to 10 s.
wait_for() {
    local i
    for i in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

start() {
    for tool in dbus-daemon dbus-send gnome-keyring-daemon secret-tool; do
        command -v "$tool" >/dev/null || { echo "keyring peer: $tool is not installed" >&2; exit 1; }
    done

    # A previous run that was cut short may have left its daemons and files behind.
    stop_all
    rm -rf "$dir"
    mkdir -p "$dir/home/.local/share" "$dir/home/.config" "$dir/home/.cache" "$dir/run" || exit 1
    chmod 700 "$dir/run" "$dir/home"

    export HOME=$dir/home
    export XDG_DATA_HOME=$dir/home/.local/share
    export XDG_CONFIG_HOME=$dir/home/.config
    export XDG_CACHE_HOME=$dir/home/.cache
    export XDG_RUNTIME_DIR=$dir/run
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
    unset DISPLAY WAYLAND_DISPLAY

    # A session bus without service directories: nothing is started by activation behind our
    # back, so every daemon on it is one this script started and stops.
    cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>$DBUS_SESSION_BUS_ADDRESS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$dir/bus.conf" --fork --print-pid \
        >"$bus_pid_file" 2>"$dir/dbus-daemon.log" </dev/null || fail "dbus-daemon did not start"
    is_ours "$(tr -dc '0-9' <"$bus_pid_file")" dbus-daemon || fail "dbus-daemon is not running"
    wait_for dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId ||
        fail "the session bus does not answer"
    if [ "$mode" = bus-only ]; then
        echo "keyring peer up without a Secret Service: bus pid $(cat "$bus_pid_file")"
        return 0
    fi

    # --unlock creates the login keyring with this password and makes it the default collection.
    # The keyring is thrown away with the directory, so its password is random and kept nowhere.
    local password
    password=$(head -c 24 /dev/urandom | base64)
    printf '%s' "$password" |
        gnome-keyring-daemon --foreground --unlock --components=secrets >"$dir/gnome-keyring-daemon.log" 2>&1 &
    echo $! >"$keyring_pid_file"
    unset password

    local has_owner=(dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner
                     string:org.freedesktop.secrets)
    owner_ready() { "${has_owner[@]}" 2>/dev/null | grep -q "boolean true"; }
    wait_for owner_ready || fail "gnome-keyring-daemon did not take the Secret Service name"

    # The service answers when a probe item goes into the default collection and comes back.
    probe=$(head -c 12 /dev/urandom | base64)
    probe_round_trip() {
        printf '%s' "$probe" | secret-tool store --label=probe brimlet-peer probe &&
            [ "$(secret-tool lookup brimlet-peer probe)" = "$probe" ]
    }
    wait_for probe_round_trip || fail "the Secret Service does not store and read items"
    secret-tool clear brimlet-peer probe || fail "the probe item could not be removed"

    local default_alias
    default_alias=$(dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null)
    echo "$default_alias" | grep -q '/org/freedesktop/secrets/collection/login' ||
        fail "the default collection is not the login keyring"
    echo "keyring peer up: bus pid $(cat "$bus_pid_file"), keyring pid $(cat "$keyring_pid_file")"
}

case $action in
    start) start ;;
    stop) stop_all; echo "keyring peer stopped" ;;
    *) echo "usage: $0 start|stop <dir>" >&2; exit 2 ;;
esac
