#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build tree for a bounded time on its seed corpus.
#   scripts/run-fuzz.sh <build dir> <seconds per target>
# New inputs go to <build dir>/fuzz-corpus/<name> (the seeds in tests/fuzz/corpus stay as they
# are); a crash leaves its input in <build dir>/fuzz-artifacts/ and fails the run. Turn each
# crash into a regression test and its input into a seed.
#
# Each target's temporary files go to a directory of its own under <build dir>, removed when
# the target ends, however it ends (libFuzzer leaves without running exit handlers on a crash,
# a timeout or an interrupt); SIGINT or SIGTERM stops the running target and removes it too.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

dir=${1:?build dir}
seconds=${2:?seconds per target}
failed=()
running=""
scratch=""
cleanup() {
  [[ -n "$scratch" ]] && rm -rf "$scratch"
  scratch=""
}
stop() {
  [[ -n "$running" ]] && kill -TERM "$running" 2>/dev/null && wait "$running" 2>/dev/null
  cleanup
  echo "run-fuzz: interrupted" >&2
  exit 130
}
trap stop INT TERM
shopt -s nullglob
targets=("$dir"/fuzz_*)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "run-fuzz: no fuzz targets in $dir" >&2
  exit 1
fi
for bin in "${targets[@]}"; do
  [[ -x "$bin" && -f "$bin" ]] || continue
  name=$(basename "$bin")
  name=${name#fuzz_}
  seeds="tests/fuzz/corpus/$name"
  work="$dir/fuzz-corpus/$name"
  artifacts="$dir/fuzz-artifacts/$name"
  log="$dir/fuzz-$name.log"
  mkdir -p "$work" "$artifacts"
  [[ -d "$seeds" ]] || seeds=""
  scratch="$dir/fuzz-tmp/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "== fuzz $name: ${seconds}s"
  # In the background, so that a signal reaches the trap at once rather than after the target.
  TMPDIR="$(realpath "$scratch")" "$bin" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" $seeds \
    >"$log" 2>&1 &
  running=$!
  wait "$running"
  status=$?
  running=""
  cleanup
  if [[ $status -eq 0 ]]; then
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$log" | tr '\n' ' '
    echo
  else
    echo "run-fuzz: $name FAILED; its log ends:" >&2
    tail -n 60 "$log" >&2
    ls -1 "$artifacts" >&2
    failed+=("$name")
  fi
done
rmdir "$dir/fuzz-tmp" 2>/dev/null
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "run-fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
