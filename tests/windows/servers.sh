#!/bin/sh
# The upload's counterparts for the tests under Wine, run on this machine as
# on the Linux side: the upload server and tinyproxy with Basic
# authentication, both on 127.0.0.1. A Windows program under Wine reaches
# them as it would reach them on Windows; the ports are in DIR/ports.
#
#   tests/windows/servers.sh start DIR | stop DIR
set -eu
dir=$2
here=$(cd "$(dirname "$0")" && pwd)
case "$1" in
start)
    rm -rf "$dir"
    mkdir -p "$dir/record"
    setsid python3 "$here/../net/upload_server.py" serve --record "$dir/record" \
        >"$dir/server.out" 2>&1 </dev/null &
    echo $! >"$dir/server.pid"
    # The server's first line is its port; up to 10 s for it.
    for _ in $(seq 100); do
        server=$(sed -n 's/^port //p' "$dir/server.out")
        [ -n "$server" ] && break
        sleep 0.1
    done
    [ -n "$server" ] || { cat "$dir/server.out" >&2; exit 1; }
    proxy=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$dir/tinyproxy.conf" <<CONF
Port $proxy
Listen 127.0.0.1
Timeout 60
MaxClients 20
LogLevel Connect
LogFile "$dir/tinyproxy.log"
Allow 127.0.0.1
BasicAuth empfang geheim
CONF
    setsid tinyproxy -d -c "$dir/tinyproxy.conf" >/dev/null 2>&1 </dev/null &
    echo $! >"$dir/proxy.pid"
    for _ in $(seq 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $proxy), 1)" 2>/dev/null && break
        sleep 0.1
    done
    printf 'server=%s\nproxy=%s\n' "$server" "$proxy" >"$dir/ports"
    ;;
stop)
    for pid in "$dir/server.pid" "$dir/proxy.pid"; do
        [ -f "$pid" ] && kill "$(cat "$pid")" 2>/dev/null || true
    done
    ;;
esac
