#!/usr/bin/env bash
# Starts or stops the test servers in the background, by hand or from a script.
#   servers.sh start DIR [pop3] [smtp] [http]   (default: all three)
#   servers.sh stop DIR
# Needs root and the real ports, so run it inside a private network namespace:
#   unshare --net bash -c 'ip link set lo up; tests/servers/servers.sh start /tmp/s; ...; tests/servers/servers.sh stop /tmp/s'
# Environment: CERT (valid, wrongname, expired, selfsigned), SMTP_MECHS,
# SMTP_STARTTLS (nostarttls: 25 and 587 offer none).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Alive and not a zombie waiting for a slow reaper.
alive() { local st; st=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) && [ -n "$st" ] && [ "$st" != Z ]; }

stop_all() {
  local dir=$1 pidfile pid i
  for pidfile in "$dir"/*.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 100); do alive "$pid" || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    rm -f "$pidfile"
  done
  # Dovecot's children can hold the ports a little longer than the master.
  for kind in pop3 smtp http; do
    for port in $(ports_of $kind); do
      for i in $(seq 100); do port_open "$port" || break; sleep 0.05; done
    done
  done
}

cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { sed -n '2,8p' "$0" >&2; exit 2; }
shift 2
case $cmd in
  start)
    kinds=("$@"); [ ${#kinds[@]} -gt 0 ] || kinds=(pop3 smtp http)
    mkdir -p "$dir"; dir=$(cd "$dir" && pwd)
    "$here/run-server.sh" "$dir" certs
    trap 'stop_all "$dir"' ERR
    for kind in "${kinds[@]}"; do
      "$here/run-server.sh" "$dir" "$kind" "${CERT:-valid}" "${SMTP_MECHS:-LOGIN,PLAIN,CRAM-MD5}" \
        "${SMTP_STARTTLS:-starttls}" </dev/null >"$dir/$kind.out" 2>&1 &
      echo $! >"$dir/$kind.pid"
    done
    for kind in "${kinds[@]}"; do
      for port in $(ports_of "$kind"); do
        ok=
        for i in $(seq 100); do port_open "$port" && { ok=1; break; }; sleep 0.05; done
        [ -n "$ok" ] || { echo "$kind did not open port $port; see $dir/$kind.out" >&2; false; }
      done
    done
    echo "servers ready in $dir" ;;
  stop) stop_all "$dir" ;;
  *) echo "unknown command: $cmd" >&2; exit 2 ;;
esac
