#!/usr/bin/env bash
# The software Direct3D 8 against the reference Direct3D 8 (the Windows build on Wine's Direct3D 8
# over Mesa's llvmpipe), side by side on this machine:
#  - the four classic workloads (bench/platform/d3d8/workloads) at 640x480, with all cores and on
#    one thread (KW_SWR_THREADS=1 natively, LP_NUM_THREADS=1 for the reference);
#  - the demo through the whole stack at 640x480 and 1024x768 (build/release/bin/kwdemo against
#    build/cross/bin/kwdemo.exe, the same frames).
# Native and reference runs alternate, round after round, so that both see the same machine
# load; the figures printed are the medians of the rounds, with native / reference ratios.
#
#   bench/reference-compare.sh            settings: KW_BENCH_ROUNDS (3), KW_BENCH_SECONDS (2, per
#                                          workload run), KW_BENCH_DEMO_FRAMES (300)
# KW_BENCH_BASELINE_BIN names a folder with another native build's d3d8_workloads and kwdemo
# (an earlier commit, say): it runs interleaved as a third side, and its figures are printed too.
# The reference runner is scripts/reference.sh (KW_REFERENCE_RUNNER names another with the same
# functions: reference_start <work-dir>, reference_run <exe> [args...], reference_stop).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
rounds="${KW_BENCH_ROUNDS:-3}"
seconds="${KW_BENCH_SECONDS:-2}"
demo_frames="${KW_BENCH_DEMO_FRAMES:-300}"
runner="${KW_REFERENCE_RUNNER:-$root/scripts/reference.sh}"
native="$root/build/release/bin"
baseline="${KW_BENCH_BASELINE_BIN:-}"
sides=(native reference)
[[ -n "$baseline" ]] && sides+=(baseline)
cross="$root/build/cross/bin"
work="$root/build/reference-compare"
workloads=(fill lit draws game)
demo_sizes=(640x480 1024x768)

if [[ ! -f "$runner" ]]; then
  echo "reference-compare: no reference runner at $runner (set KW_REFERENCE_RUNNER)" >&2
  exit 1
fi

echo "reference-compare: building the native and the Windows programs"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target kwdemo kwdx8 d3d8_workloads >/dev/null
scripts/cross-build.sh driver host bench >/dev/null

# shellcheck source=/dev/null
source "$runner"
mkdir -p "$work"
results="$work/results.txt"
: >"$results"
reference_start "$work"  # also stops it when this script exits

# record <key> <value>: one measurement of one round.
record() { echo "$1 $2" >>"$results"; }

# The frames per second and the work rate of one workload line of d3d8_workloads.
workload_figures() { # output-line
  sed -nE 's/^workload [a-z]+ [0-9x]+: ([0-9.]+) frames\/s(, ([0-9.e+-]+) M.*)?\r?$/\1 \3/p' <<<"$1"
}

bin_of() { if [[ "$1" == baseline ]]; then echo "$baseline"; else echo "$native"; fi; }

run_workload() { # side threads workload
  local side="$1" threads="$2" name="$3" out bin
  bin="$(bin_of "$side")"
  if [[ "$side" != reference ]]; then
    if [[ "$threads" == 1 ]]; then
      out="$(KW_HEADLESS=1 KW_SWR_THREADS=1 "$bin/d3d8_workloads" --workload "$name" --seconds "$seconds")"
    else
      out="$(KW_HEADLESS=1 "$bin/d3d8_workloads" --workload "$name" --seconds "$seconds")"
    fi
  else
    if [[ "$threads" == 1 ]]; then
      out="$(cd "$cross" && LP_NUM_THREADS=1 reference_run ./d3d8_workloads.exe --workload "$name" --seconds "$seconds")"
    else
      out="$(cd "$cross" && reference_run ./d3d8_workloads.exe --workload "$name" --seconds "$seconds")"
    fi
  fi
  read -r fps rate <<<"$(workload_figures "$out")"
  record "$name.$threads.$side.fps" "${fps:-0}"
  [[ -n "${rate:-}" ]] && record "$name.$threads.$side.rate" "$rate"
  return 0
}

run_demo() { # side size
  local side="$1" size="$2" out
  if [[ "$side" != reference ]]; then
    out="$("$(bin_of "$side")/kwdemo" --size "$size" --frames "$demo_frames")"
    record "demo.$size.$side.memory" "$(sed -nE 's/.*peak resident memory ([0-9]+) KiB.*/\1/p' <<<"$out")"
  else
    out="$(cd "$cross" && reference_run ./kwdemo.exe --size "$size" --frames "$demo_frames")"
  fi
  record "demo.$size.$side.fps" "$(sed -nE 's/^frame rate: ([0-9.]+) frames\/s.*/\1/p' <<<"$out" | tr -d '\r')"
}

for round in $(seq "$rounds"); do
  echo "reference-compare: round $round of $rounds"
  for name in "${workloads[@]}"; do
    for threads in all 1; do
      for side in "${sides[@]}"; do run_workload "$side" "$threads" "$name"; done
    done
  done
  for size in "${demo_sizes[@]}"; do
    for side in "${sides[@]}"; do run_demo "$side" "$size"; done
  done
done

reference_stop

median() { # key
  awk -v key="$1" '$1 == key { print $2 }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }

unit_of() {
  case "$1" in
    fill) echo "M pixels/s" ;;
    lit) echo "M triangles/s" ;;
    draws) echo "M draws/s" ;;
    *) echo "frames/s" ;;
  esac
}

# print_table LEFT RIGHT LEFT_1T RIGHT_1T NUMERATOR DENOMINATOR: the medians of two sides in columns, the
# ratio numerator / denominator after each pair.
print_table() {
  local left="$1" right="$2" num="$5" den="$6" name key size
  printf '%-7s %-14s %12s %12s %7s   %12s %12s %7s\n' workload unit "$left" "$right" ratio "$3" "$4" ratio
  for name in "${workloads[@]}"; do
    key=fps
    [[ "$name" != game ]] && key=rate
    printf '%-7s %-14s %12s %12s %7s   %12s %12s %7s\n' "$name" "$(unit_of "$name")" \
      "$(median "$name.all.$left.$key")" "$(median "$name.all.$right.$key")" \
      "$(ratio "$(median "$name.all.$num.$key")" "$(median "$name.all.$den.$key")")" \
      "$(median "$name.1.$left.$key")" "$(median "$name.1.$right.$key")" \
      "$(ratio "$(median "$name.1.$num.$key")" "$(median "$name.1.$den.$key")")"
  done
  for size in "${demo_sizes[@]}"; do
    printf '%-7s %-14s %12s %12s %7s\n' demo "fps $size" "$(median "demo.$size.$left.fps")" \
      "$(median "demo.$size.$right.fps")" "$(ratio "$(median "demo.$size.$num.fps")" "$(median "demo.$size.$den.fps")")"
  done
}

echo
echo "Machine: $(nproc) cores, $(grep -o -w -E 'avx512f|avx2|sse4_2' /proc/cpuinfo | sort -u | tr '\n' ' ')load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Medians of $rounds rounds, 640x480 for the workloads; ratio = native / reference."
print_table native reference "native 1t" "ref 1t" native reference
draws="$(median "draws.all.native.rate")"
awk -v d="$draws" 'BEGIN { if (d != "-" && d > 0) printf "draw calls: %.2f us a draw with its two state calls (all cores)\n", 1 / d }'
echo "demo at 1024x768: peak resident memory $(median "demo.1024x768.native.memory") KiB (native)"
if [[ -n "$baseline" ]]; then
  echo
  echo "Baseline ($baseline), same rounds; ratio = native / baseline."
  print_table baseline native "base 1t" "native 1t" native baseline
  echo "demo at 1024x768: peak resident memory $(median "demo.1024x768.baseline.memory") KiB (baseline)"
fi
