#!/usr/bin/env bash
# A private Firebird 4.0 or 5.0 server for the tests, listening on 127.0.0.1 only,
# run from a relocatable build (firebird-<major>.*-debian12-amd64.tar.xz).
#
#   fbversion.sh start <major> <root> <builds folder>
#                              unpack the build of that major version into
#                              <root>/fb (once: an unchanged tarball is not
#                              unpacked again), give SYSDBA a fresh password,
#                              start the server on a free port
#   fbversion.sh stop <root>   stop the server started from <root>
#
# The builds folder is $UPZ_FIREBIRD_BUILDS when that is set, else the one given.
# When it holds no build of that version, start succeeds without a server and
# writes the reason to <root>/unavailable (the tests then skip and print it);
# with CI=true a missing build is an error instead.
#
# The server's connection facts go to <root>/connection.env (mode 0600):
#   FBTEST_HOST, FBTEST_PORT, FBTEST_USER, FBTEST_PASSWORD, FBTEST_DATA, FBTEST_ROOT
# FBTEST_ROOT is the unpacked tree (its bin/isql, lib/libfbclient.so.2).
# The password is never printed and never passed on a command line.
set -euo pipefail

cmd=${1:-}
usage() {
  echo "usage: $0 start <major> <root> <builds folder> | stop <root>" >&2
  exit 2
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Stops the server whose PID is in <root>/firebird.pid if that process is the
# server binary of <root>/fb. Firebird 4.0.7 now and then ignores TERM; its test
# databases are disposable, so KILL follows after a few seconds.
stop_server() {
  local root=$1 pidfile=$1/firebird.pid pid
  [[ -f "$pidfile" ]] || return 0
  pid=$(cat "$pidfile")
  rm -f "$pidfile"
  [[ -n "$pid" ]] || return 0
  if [[ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" == "$(readlink -f "$root/fb/bin/firebird")" ]]; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.1
    done
  fi
}

case "$cmd" in
  stop)
    root=${2:-}
    [[ -n "$root" ]] || usage
    stop_server "$root"
    echo "private Firebird server of $root stopped"
    ;;
  start)
    major=${2:-}
    root=${3:-}
    default_builds=${4:-}
    [[ -n "$major" && -n "$root" && -n "$default_builds" ]] || usage
    builds=${UPZ_FIREBIRD_BUILDS:-$default_builds}
    mkdir -p "$root"
    chmod 0700 "$root"
    stop_server "$root"
    rm -f "$root/connection.env" "$root/unavailable"

    tarball=$(ls -1 "$builds"/firebird-"$major".*-debian12-amd64.tar.xz 2>/dev/null | sort -V | tail -n 1 || true)
    if [[ -z "$tarball" ]]; then
      reason="no Firebird $major build in $builds (firebird-$major.*-debian12-amd64.tar.xz); set UPZ_FIREBIRD_BUILDS to the folder that holds it"
      if [[ "${CI:-}" == "true" ]]; then
        echo "fbversion: $reason" >&2
        exit 1
      fi
      echo "$reason" >"$root/unavailable"
      echo "Firebird $major tests will be skipped: $reason"
      exit 0
    fi

    fb=$root/fb
    stamp="$(readlink -f "$tarball") $(stat -c '%s %Y' "$tarball")"
    if [[ ! -x "$fb/bin/firebird" || "$(cat "$fb/.upz-tarball" 2>/dev/null)" != "$stamp" ]]; then
      rm -rf "$fb"
      mkdir -p "$fb"
      tar -xJf "$tarball" -C "$fb" --strip-components=1 --no-same-owner
      cp "$fb/firebird.conf" "$fb/firebird.conf.orig"
      echo "$stamp" >"$fb/.upz-tarball"
    fi
    rm -rf "$root"/{lock,tmp,data}
    mkdir -p "$root"/{lock,tmp,data}
    secdb=$(ls -1 "$fb"/security[0-9].fdb | head -n 1)

    # A free port: start from a value derived from the root so that two build
    # folders on one machine rarely try the same one, and skip ports in use.
    port=$((20000 + $(printf '%s' "$root" | cksum | cut -d' ' -f1) % 20000))
    for _ in $(seq 1 200); do
      port_in_use "$port" || break
      port=$((port + 1))
    done

    {
      cat "$fb/firebird.conf.orig"
      cat <<EOF

# private test server
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
WireCrypt = Enabled
AuthServer = Srp256, Srp
DatabaseAccess = Full
TempDirectories = $root/tmp
ServerMode = Super
EOF
    } >"$fb/firebird.conf"

    export FIREBIRD="$fb" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp"
    unset ISC_USER ISC_PASSWORD LD_LIBRARY_PATH
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
    {
      echo "create or alter user SYSDBA password '$password' using plugin Srp;"
      echo "commit;"
    } | "$fb/bin/isql" -q -b -user SYSDBA "$secdb" >"$root/setup.log" 2>&1 || {
      echo "fbversion: cannot set the SYSDBA password in $secdb; see $root/setup.log" >&2
      exit 1
    }

    umask 077
    cat >"$root/connection.env" <<EOF
FBTEST_HOST=127.0.0.1
FBTEST_PORT=$port
FBTEST_USER=SYSDBA
FBTEST_PASSWORD=$password
FBTEST_DATA=$root/data
FBTEST_ROOT=$fb
EOF

    # Started in a session of its own so that it outlives this script; never
    # with -p, which would bind every address.
    setsid "$fb/bin/firebird" >"$root/server.out" 2>&1 </dev/null &
    echo $! >"$root/firebird.pid"
    for _ in $(seq 1 150); do
      if port_in_use "$port"; then
        echo "private Firebird $major server ($(basename "$tarball")) listening on 127.0.0.1:$port (root $root)"
        exit 0
      fi
      if ! kill -0 "$(cat "$root/firebird.pid")" 2>/dev/null; then
        echo "fbversion: the server exited at start; see $root/server.out and $fb/firebird.log" >&2
        rm -f "$root/firebird.pid" "$root/connection.env"
        exit 1
      fi
      sleep 0.1
    done
    echo "fbversion: no answer on 127.0.0.1:$port after 15 s" >&2
    stop_server "$root"
    rm -f "$root/connection.env"
    exit 1
    ;;
  *)
    usage
    ;;
esac
