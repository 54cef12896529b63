#!/usr/bin/env bash
# A recording made by one build plays back in the other into the same state: the desktop game
# records two minutes of the bot's play and the browser build replays them under Node.js, and
# the other way round. Exits 77 (skipped) when there is no browser build, or only an older one.
#
#   replay_across_builds.sh <rockfall executable> <browser build dir> <work dir>
set -euo pipefail
native=$1 site=$2 work=$3
[[ -f $site/rockfall-node.cjs && -f $site/rockfall.wasm ]] || {
  echo "replay across builds: skipped, no browser build in $site (make web)"; exit 77; }
# Two builds of different sources part, as they should: a browser build left behind by later
# changes is skipped, said so (CI builds it afresh before the tests).
src=$(cd "$(dirname "$0")/../.." && pwd)
newer=$(cd "$src" && find assets engine game content platform app -path platform/web/page -prune \
          -o -type f -newer "$site/rockfall.wasm" -print -quit)
if [[ -n $newer ]]; then
  echo "replay across builds: skipped, the browser build in $site is older than $newer (make web)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work"

"$native" --headless --autoplay --seed 5 --frames 3600 --record native.rfreplay \
  --data-dir native-data >native-record.log 2>&1 || { cat native-record.log; exit 1; }
node "$site/rockfall-node.cjs" --headless --replay native.rfreplay >browser-replay.log 2>&1 ||
  { tail -5 browser-replay.log; echo "FAIL: the browser build parts from the desktop's recording"; exit 1; }

node "$site/rockfall-node.cjs" --headless --autoplay --seed 6 --frames 3600 \
  --record browser.rfreplay >browser-record.log 2>&1 || { tail -5 browser-record.log; exit 1; }
"$native" --headless --replay browser.rfreplay --data-dir replay-data >native-replay.log 2>&1 ||
  { tail -5 native-replay.log; echo "FAIL: the desktop build parts from the browser's recording"; exit 1; }
grep -h "ended in the recorded state" browser-replay.log native-replay.log
