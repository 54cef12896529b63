#!/usr/bin/env bash
# Load test of rockfall-server on loopback, on SQLite and on PostgreSQL (a throwaway cluster of
# scripts/test-postgres.sh): reads per second of the top-100 board (wrk, bounded in time), and
# verified submissions per second per verifying core. Figures go to docs/PERFORMANCE.md.
#
#   bench/server/load.sh BUILD_DIR [PLAYERS] [SUBMISSIONS] [WORKERS]
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
players=${2:-10000}
submissions=${3:-400}
workers=${4:-4}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/rockfall-load-XXXXXX)
chmod 755 "$work"  # the throwaway PostgreSQL runs as its own user
server_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  bash "$root/scripts/test-postgres.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
board=$(python3 -c "import json;print(json.load(open('$root/assets/resources/GameServicesLeaderboards.json'))['leaderboards'][0]['androidId'])")

# A genuine run: the game's own recording of a best time, and the milliseconds it reported.
"$build/rockfall" --headless --play --frames 900 --data-dir "$work/game" >"$work/game.log" 2>&1
ms=$(grep -o 'Reported best time of [0-9]* ms' "$work/game.log" | grep -o '[0-9]\+' | head -1)
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1 /proc/loadavg)"
echo "recording: $(wc -c <"$work/game/best-run.rfreplay") bytes, claims $ms ms"

serve() {  # backend data-dir
  rm -f "$work/port"
  "$build/rockfall-server" --data "$2" --listen 127.0.0.1:0 --port-file "$work/port" \
    --rate-address 0 --rate-player 0 --submissions-per-minute 0 --verify-workers "$workers" \
    >"$work/server-$1.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 500); do [[ -f "$work/port" ]] && break; sleep 0.02; done
  port=$(cat "$work/port")
}

bash "$root/scripts/test-postgres.sh" start "$work/pg" >/dev/null
for backend in sqlite postgres; do
  echo "== $backend"
  data="$work/data-$backend"
  mkdir -p "$data"
  if [[ $backend == postgres ]]; then
    export ROCKFALL_DATABASE_URL=$(cat "$work/pg/url")
    "$build/bench_server_fill" --players "$players" --board "$board"
    # Autovacuum would gather the new table's statistics a little later; without them the
    # planner sorts the whole board instead of reading its index in order.
    psql "$ROCKFALL_DATABASE_URL" -qc ANALYZE
  else
    unset ROCKFALL_DATABASE_URL
    "$build/bench_server_fill" --sqlite "$data/rockfall.sqlite3" --players "$players" --board "$board"
  fi
  serve "$backend" "$data"
  wrk -t4 -c32 -d10s "http://127.0.0.1:$port/v1/leaderboards/$board/entries?limit=100" |
    grep -E 'Requests/sec|Latency|requests in'
  python3 "$here/submit.py" "http://127.0.0.1:$port" "$board" "$work/game/best-run.rfreplay" "$ms" "$submissions"
  grep -o 'replayed [0-9]* frames in [0-9.]* s' "$work/server-$backend.log" |
    awk '{print $5}' | sort -n | awk '{a[NR]=$1} END {printf "replay time per submission: median %.3f s, max %.3f s over %d (%d verifying workers)\n", a[int((NR+1)/2)], a[NR], NR, '"$workers"'}'
  grep -c ': accepted' "$work/server-$backend.log" | xargs echo "accepted:"
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=
done
