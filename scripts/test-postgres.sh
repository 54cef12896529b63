#!/usr/bin/env bash
# A throwaway PostgreSQL for the tests: a cluster of its own in DIR, listening on loopback only,
# with a random password. ctest starts it before the server tests and stops it after them.
#   scripts/test-postgres.sh start DIR   leaves DIR/url (a postgresql:// URL) when it runs, or
#                                        DIR/unavailable saying why it cannot (the tests then
#                                        skip PostgreSQL, saying so); exits 0 either way
#   scripts/test-postgres.sh stop DIR
set -uo pipefail
cmd=${1:?start or stop}
dir=${2:?directory}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
run=()
if [[ $(id -u) -eq 0 ]]; then
  run=(runuser -u postgres --)  # the server refuses to run as root
fi

stop() {
  if [[ -f "$dir/data/postmaster.pid" && -x "$bin/pg_ctl" ]]; then
    "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  fi
}

case "$cmd" in
  start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    unavailable() {
      echo "$*" >"$dir/unavailable"
      echo "test-postgres: unavailable: $*" >&2
      exit 0
    }
    [[ -n "$bin" && -x "$bin/initdb" ]] || unavailable "PostgreSQL is not installed (postgresql)"
    if [[ ${#run[@]} -gt 0 ]]; then
      id postgres >/dev/null 2>&1 || unavailable "there is no 'postgres' user to run it as"
      chown postgres "$dir"
    fi
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    (umask 077 && echo "$password" >"$dir/pwfile")
    [[ ${#run[@]} -eq 0 ]] || chown postgres "$dir/pwfile"
    if ! "${run[@]}" "$bin/initdb" -D "$dir/data" -U rockfall --pwfile="$dir/pwfile" \
        -A scram-sha-256 >"$dir/initdb.log" 2>&1; then
      unavailable "initdb failed: $(tail -n 1 "$dir/initdb.log")"
    fi
    rm -f "$dir/pwfile"
    # A free port: the first of a few random ones the server can bind.
    for _ in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 30000))
      if "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
          -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir -c fsync=off" \
          start >/dev/null 2>&1; then
        (umask 077 && echo "postgresql://rockfall:$password@127.0.0.1:$port/postgres" >"$dir/url")
        echo "test-postgres: running on 127.0.0.1:$port ($dir)"
        exit 0
      fi
    done
    unavailable "the server did not start: $(tail -n 1 "$dir/server.log" 2>/dev/null)"
    ;;
  stop)
    stop
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
