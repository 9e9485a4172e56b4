#!/bin/bash
# run-fuzzers.sh BUILD_DIR [SECONDS]: makes the seeds, replays the kept crash inputs of
# fuzz/regressions/<target>/, then runs every target for SECONDS (20), as many at once as
# there are processors. Exits non-zero when any target finds something; the input that
# did it is left in BUILD_DIR/fuzz/artifacts/<target>/.
set -euo pipefail
build=$1
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
out=$build/fuzz
jobs=$(nproc 2>/dev/null || echo 2)

rm -rf "$out/seeds"
"$out/make_seeds" "$out/seeds"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() { # name
  local name=$1 bin=$out/fuzz_$1 log=$out/logs/$1.log
  local corpus=$out/corpus/$name artifacts=$out/artifacts/$name/
  local regressions=$here/regressions/$name
  mkdir -p "$corpus" "$artifacts" "$out/seeds/$name"
  local extra=()
  [ -f "$here/dictionaries/$name.dict" ] && extra+=("-dict=$here/dictionaries/$name.dict")
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$bin" -runs=1 "$regressions"/* >"$log" 2>&1; then
      echo "fuzz: $name: a kept regression input fails again (see $log)"; return 1
    fi
    extra+=("$regressions")
  fi
  # New inputs go into the first folder; seeds and regressions are read only.
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1536 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" "$out/seeds/$name" "${extra[@]}" >"$log" 2>&1; then
    echo "fuzz: $name: nothing found in ${seconds}s ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $name: FOUND a fault, input in $artifacts (see $log)"; return 1
  fi
}

mkdir -p "$out/logs"
targets=()
for bin in "$out"/fuzz_*; do
  [ -x "$bin" ] && targets+=("$(basename "$bin" | sed 's/^fuzz_//')")
done
failed=0
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
