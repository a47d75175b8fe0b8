#!/usr/bin/env bash
# Builds every libFuzzer target under tests/fuzz/ with clang in build/fuzz (the libraries
# instrumented too) and runs each for a bounded time, starting from the seeds in its
# folder's corpus/ (or corpus/<target>/), copied so that the source tree stays untouched.
#   scripts/fuzz.sh [seconds per target, default 30]
# The targets run at the same time, each writing its log to build/fuzz/logs/<target>.log (shown
# in full when the target fails). Crashing inputs are left in build/fuzz/artifacts/; the script
# fails when a target fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-${KW_FUZZ_SECONDS:-30}}"
build="$root/build/fuzz"
jobs="$(nproc)"

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ not found" >&2
  exit 1
fi

instrument="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKW_FUZZ=ON \
  -DCMAKE_C_FLAGS="$instrument" -DCMAKE_CXX_FLAGS="$instrument" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null

manifest="$build/fuzz_targets.txt"
targets=()
folders=()
if [[ -f "$manifest" ]]; then
  while IFS=$'\t' read -r target folder; do
    [[ -n "$target" ]] || continue
    targets+=("$target")
    folders+=("$folder")
  done <"$manifest"
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz.sh: no fuzz targets configured (is tests/fuzz part of the build?)" >&2
  exit 1
fi
mkdir -p "$build/artifacts" "$build/logs"
status=0
ready=()
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  # Each target builds on its own, so one that does not build still lets the others run.
  if ! cmake --build "$build" -j "$jobs" --target "$target"; then
    echo "fuzz.sh: $target does not build" >&2
    status=1
    continue
  fi
  ready+=("$i")
done

# The targets run side by side (one core each), each into its own log.
pids=()
for i in "${ready[@]}"; do
  target="${targets[$i]}"
  seeds="${folders[$i]}/corpus"
  [[ -d "$seeds/$target" ]] && seeds="$seeds/$target"
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  if [[ -d "$seeds" ]]; then
    find "$seeds" -maxdepth 1 -type f -exec cp -n {} "$corpus/" \;
  fi
  echo "== $target: ${seconds}s (log: $build/logs/$target.log)"
  "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$corpus" >"$build/logs/$target.log" 2>&1 &
  pids+=("$!")
done
for k in "${!pids[@]}"; do
  target="${targets[${ready[$k]}]}"
  log="$build/logs/$target.log"
  if wait "${pids[$k]}"; then
    echo "== $target: $(grep -m1 -E '^Done [0-9]+ runs' "$log" || echo done)"
  else
    echo "fuzz.sh: $target failed (inputs in $build/artifacts/); its log:" >&2
    cat "$log" >&2
    status=1
  fi
done
exit "$status"
