#!/usr/bin/env bash
# A private Firebird 3 server for the tests, listening on 127.0.0.1 only.
#
#   fbserver.sh start <root> [<udr folder>]
#                              lay out <root>, create its security database with a
#                              fresh SYSDBA password, start the server on a free port;
#                              the UDR engine loads its modules from <udr folder>
#   fbserver.sh stop <root>    stop the server started from <root>
#
# The server's connection facts go to <root>/connection.env (mode 0600):
#   FBTEST_HOST, FBTEST_PORT, FBTEST_USER, FBTEST_PASSWORD, FBTEST_DATA
# The password is never printed and never passed on a command line: it reaches
# isql through standard input and the tests through that file.
set -euo pipefail

cmd=${1:-}
root=${2:-}
udr=${3:-}
if [[ -z "$cmd" || -z "$root" ]]; then
  echo "usage: $0 start|stop <root folder>" >&2
  exit 2
fi

FB_LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
FB_SERVER=/usr/sbin/firebird
FB_SECURITY_SQL=/usr/share/firebird/3.0/security.sql
ISQL=$(command -v isql-fb || true)

pidfile="$root/firebird.pid"

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop_server() {
  [[ -f "$pidfile" ]] || return 0
  local pid
  pid=$(cat "$pidfile")
  rm -f "$pidfile"
  [[ -n "$pid" ]] || return 0
  # Only a process that is our server binary running from this root is ours.
  if [[ -r "/proc/$pid/environ" ]] && tr '\0' '\n' <"/proc/$pid/environ" | grep -qx "FIREBIRD=$root"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
}

case "$cmd" in
  stop)
    stop_server
    echo "private Firebird server of $root stopped"
    ;;
  start)
    [[ -x "$FB_SERVER" ]] || { echo "fbserver: $FB_SERVER not found (package firebird3.0-server)" >&2; exit 1; }
    [[ -n "$ISQL" ]] || { echo "fbserver: isql-fb not found (package firebird3.0-utils)" >&2; exit 1; }
    stop_server
    rm -rf "$root"
    mkdir -p "$root"/{lock,data,tmp}
    chmod 0700 "$root"
    for item in plugins UDF firebird.msg; do
      ln -s "$FB_LIB/$item" "$root/$item"
    done
    # The character set module is looked up by its path under the root and must
    # be a real file there: a symlink loads once and its character sets are then
    # "not installed".
    mkdir "$root/intl"
    cp "$FB_LIB/intl/libfbintl.so" "$root/intl/"
    ln -s "$FB_LIB/intl/fbintl.conf" "$root/intl/fbintl.conf"
    if [[ -n "$udr" ]]; then
      # The UDR engine gives up at the first of its "path" folders that does
      # not hold the module, so the given folder is the only one.
      printf 'Plugin = UDR {\n\tModule = $(dir_plugins)/udr_engine\n\tConfig = UDR_config\n}\n\nConfig = UDR_config {\n\tpath = %s\n}\n' \
        "$udr" >"$root/plugins.conf"
    else
      cp /etc/firebird/3.0/plugins.conf "$root/plugins.conf"
    fi

    # A free port: start from a value derived from the root so that two build
    # folders on one machine rarely try the same one, and skip ports in use.
    port=$((20000 + $(printf '%s' "$root" | cksum | cut -d' ' -f1) % 20000))
    for _ in $(seq 1 200); do
      port_in_use "$port" || break
      port=$((port + 1))
    done

    cat >"$root/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
DatabaseAccess = Full
TempDirectories = $root/tmp
UdfAccess = Restrict UDF
ServerMode = Super
EOF
    cat >"$root/databases.conf" <<EOF
security.db = $root/security3.fdb
{
  RemoteAccess = false
}
EOF

    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
    export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp"
    unset ISC_USER ISC_PASSWORD
    {
      echo "create database '$root/security3.fdb' user 'SYSDBA';"
      echo "commit;"
    } | "$ISQL" -q -b -user SYSDBA >"$root/setup.log" 2>&1
    "$ISQL" -q -b -user SYSDBA -i "$FB_SECURITY_SQL" "$root/security3.fdb" >>"$root/setup.log" 2>&1
    {
      echo "create or alter user SYSDBA password '$password' using plugin Srp;"
      echo "commit;"
    } | "$ISQL" -q -b -user SYSDBA "$root/security3.fdb" >>"$root/setup.log" 2>&1

    umask 077
    cat >"$root/connection.env" <<EOF
FBTEST_HOST=127.0.0.1
FBTEST_PORT=$port
FBTEST_USER=SYSDBA
FBTEST_PASSWORD=$password
FBTEST_DATA=$root/data
EOF

    # Started in a session of its own so that it outlives this script; never
    # with -p, which would bind every address.
    setsid "$FB_SERVER" >"$root/server.out" 2>&1 </dev/null &
    echo $! >"$pidfile"
    for _ in $(seq 1 100); do
      if port_in_use "$port"; then
        echo "private Firebird server listening on 127.0.0.1:$port (root $root)"
        exit 0
      fi
      if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        echo "fbserver: the server exited at start; see $root/server.out and $root/firebird.log" >&2
        rm -f "$pidfile"
        exit 1
      fi
      sleep 0.1
    done
    echo "fbserver: no answer on 127.0.0.1:$port after 10 s" >&2
    stop_server
    exit 1
    ;;
  *)
    echo "usage: $0 start|stop <root folder>" >&2
    exit 2
    ;;
esac
