#!/usr/bin/env bash
# Two rockfall-servers on one PostgreSQL (a throwaway cluster of scripts/test-postgres.sh), as
# behind a load balancer: board reads against both at once (wrk), and submissions posted to one
# of them, verified by the workers of both. Figures go to docs/PERFORMANCE.md.
#
#   bench/server/two-servers.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
W=$(mktemp -d /tmp/rockfall-two-XXXXXX)
chmod 755 "$W"  # the throwaway PostgreSQL runs as its own user
trap 'kill $(cat $W/a.pid $W/b.pid 2>/dev/null) 2>/dev/null || true; bash scripts/test-postgres.sh stop $W/pg >/dev/null 2>&1 || true; rm -rf $W' EXIT
bash scripts/test-postgres.sh start $W/pg >/dev/null
export ROCKFALL_DATABASE_URL=$(cat $W/pg/url)
B=CgkI8J3k9ZkYEAIQAQ
$build/bench_server_fill --players 10000 --board $B
psql "$ROCKFALL_DATABASE_URL" -qc ANALYZE
$build/rockfall --headless --play --frames 900 --data-dir $W/game > $W/game.log 2>&1
ms=$(grep -o 'Reported best time of [0-9]* ms' $W/game.log | grep -o '[0-9]\+' | head -1)
for n in a b; do
  $build/rockfall-server --data $W/$n --listen 127.0.0.1:0 --port-file $W/$n.port --instance $n --rate-address 0 --rate-player 0 --submissions-per-minute 0 --verify-workers 4 > $W/$n.log 2>&1 &
  echo $! > $W/$n.pid
done
sleep 1
PA=$(cat $W/a.port); PB=$(cat $W/b.port)
echo "load $(cut -d' ' -f1 /proc/loadavg)"
wrk -t2 -c16 -d10s "http://127.0.0.1:$PA/v1/leaderboards/$B/entries?limit=100" > $W/wa.txt &
wrk -t2 -c16 -d10s "http://127.0.0.1:$PB/v1/leaderboards/$B/entries?limit=100" > $W/wb.txt &
wait $(jobs -p | tail -n 2)
grep Requests/sec $W/wa.txt $W/wb.txt
python3 bench/server/submit.py "http://127.0.0.1:$PA" $B $W/game/best-run.rfreplay $ms 400
echo "verified by a: $(grep -c ': accepted' $W/a.log), by b: $(grep -c ': accepted' $W/b.log)"
