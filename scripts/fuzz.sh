#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs
# each for a bounded time, all at once. FUZZ_SECONDS sets the time per target
# (60 by default). Seeds come from fuzz/<area>/corpus/<target>/ when present;
# new inputs go to a scratch folder, never into the repository.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${FUZZ_SECONDS:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"

mapfile -t targets < <(grep -v '^$' build/fuzz/fuzzers.txt || true)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
pids=()
for t in "${targets[@]}"; do
  name="$(basename "$t")"
  area="$(basename "$(dirname "$t")")"
  corpus="$scratch/$name"
  mkdir -p "$corpus"
  if [ -d "fuzz/$area/corpus/$name" ]; then cp -r "fuzz/$area/corpus/$name/." "$corpus/"; fi
  echo "fuzz: $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/$name-" "$corpus" >"$scratch/$name.log" 2>&1 &
  pids+=("$!:$name")
done
failed=0
for entry in "${pids[@]}"; do
  pid="${entry%%:*}"
  name="${entry#*:}"
  if wait "$pid"; then
    echo "fuzz: $name: $(grep -E 'stat::number_of_executed_units' "$scratch/$name.log" | tail -1 | awk '{print $2}') runs, no fault"
  else
    echo "fuzz: $name FAILED" >&2
    tail -60 "$scratch/$name.log" >&2
    failed=1
  fi
done
exit "$failed"
