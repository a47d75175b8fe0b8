#!/usr/bin/env bash
# One entry point for a fresh machine:
#   ./run.sh demo   installs what is missing, builds, renders the demo scene to out/demo/*.png
#   ./run.sh test   installs what is missing, checks the formatting (scripts/format.sh --check),
#                   builds and runs every test (plain, ASan+UBSan and ThreadSanitizer builds,
#                   fuzz targets for a bounded time, the cross build, and the Windows build run
#                   on Wine's Direct3D 8 against the native frames)
#   ./run.sh bench  builds and runs the benchmarks, then the comparison with the reference
#                   Direct3D 8 (bench/reference-compare.sh)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
jobs="$(nproc)"

# Builds run at this niceness (the test command lowers the priority of the builds that share the
# machine with the ASan+UBSan build, the longest).
niceness=0

# A new build tree uses Ninja when it is installed: it compiles a target's sources while the
# libraries the target links are still being built, where make waits for them. A tree keeps the
# generator it was made with.
configure_and_build() { # build-dir [cmake args...]
  local dir="$1" generator=()
  shift
  if [[ ! -f "$dir/CMakeCache.txt" ]] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
    nice -n "$niceness" cmake --build "$dir" -j "$jobs"
}

run_tests() { # build-dir
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

# phase NAME COMMAND...: one step of the test command, with the time it took.
phase() {
  local name="$1" start=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "== $name: FAILED after $((SECONDS - start)) s"
    return "$status"
  fi
  echo "== $name: $((SECONDS - start)) s"
}

# The Direct3D 8 stand-in's and its renderer's suites under ThreadSanitizer, with the tile pool on
# four threads: its stress tests, the gathered draws, the pixel suites and the stress of the
# process-wide tables.
thread_sanitizer_build() {
  configure_and_build build/tsan -DKW_TSAN=ON
}
thread_sanitizer_tests() {
  KW_SWR_THREADS=4 run_tests build/tsan
}

# The ASan+UBSan build takes longest (the vector span routines under AddressSanitizer), and
# mostly on one core: it builds in the background from the start, its output kept in a log and
# shown when it is done, while the other steps run one after another (the first that fails ends
# them). Its tests run last, alone.
test_command() {
  local sanitize_log="build/logs/sanitize-build.log" sanitize_pid sanitize_status=0 status=0 start=$SECONDS
  scripts/setup.sh
  mkdir -p build/logs
  echo "== sanitize build: in the background, output in $sanitize_log until it is done"
  phase "sanitize build" configure_and_build build/sanitize -DKW_SANITIZE=ON >"$sanitize_log" 2>&1 &
  sanitize_pid=$!
  # The other builds take the cores it leaves; the tests run at the usual priority.
  niceness=10
  phase "format check" scripts/format.sh --check &&
    phase "release build" configure_and_build build/release &&
    phase "release tests" run_tests build/release &&
    phase "thread sanitizer build" thread_sanitizer_build &&
    phase "thread sanitizer tests" thread_sanitizer_tests &&
    phase "fuzzing" nice -n "$niceness" scripts/fuzz.sh 20 &&
    phase "cross build" nice -n "$niceness" scripts/cross-build.sh &&
    phase "reference check" scripts/reference-check.sh || status=$?
  niceness=0
  wait "$sanitize_pid" || sanitize_status=$?
  cat "$sanitize_log"
  if [[ $status -eq 0 && $sanitize_status -eq 0 ]]; then
    phase "sanitize tests" run_tests build/sanitize || status=$?
  fi
  echo "== test command: $((SECONDS - start)) s"
  [[ $status -eq 0 ]] && return "$sanitize_status"
  return "$status"
}

cmd="${1:-}"
case "$cmd" in
  demo)
    scripts/setup.sh
    configure_and_build build/release
    mkdir -p out/demo
    build/release/bin/kwdemo --out out/demo "${@:2}"
    ;;
  test)
    test_command
    ;;
  bench)
    scripts/setup.sh
    configure_and_build build/release
    for b in build/release/bin/bench_*; do "$b"; done
    # Side by side with the reference Direct3D 8 (the Windows build on Wine).
    bench/reference-compare.sh
    ;;
  *)
    echo "usage: ./run.sh demo|test|bench" >&2; exit 2 ;;
esac
