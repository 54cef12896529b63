#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build tree for a bounded time on its seed corpus.
#   scripts/run-fuzz.sh <build dir> <seconds per target>
# New inputs go to <build dir>/fuzz-corpus/<name> (the seeds in tests/fuzz/corpus stay as they
# are); a crash leaves its input in <build dir>/fuzz-artifacts/ and fails the run. Turn each
# crash into a regression test and its input into a seed.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

dir=${1:?build dir}
seconds=${2:?seconds per target}
failed=()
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
  echo "== fuzz $name: ${seconds}s"
  if "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" $seeds >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$log" | tr '\n' ' '
    echo
  else
    echo "run-fuzz: $name FAILED; its log ends:" >&2
    tail -n 60 "$log" >&2
    ls -1 "$artifacts" >&2
    failed+=("$name")
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "run-fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
