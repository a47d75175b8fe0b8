#!/usr/bin/env bash
# One entry point for a fresh machine:
#   ./run.sh demo   installs what is missing, builds, renders the demo scene to out/demo/*.png
#   ./run.sh test   installs what is missing, builds and runs every test (plain and sanitizer
#                   builds, fuzz targets for a bounded time, the cross build, and the Windows
#                   build run on Wine's Direct3D 8 against the native frames)
#   ./run.sh bench  builds and runs the benchmarks, then the comparison with the reference
#                   Direct3D 8 (bench/reference-compare.sh)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
jobs="$(nproc)"

configure_and_build() { # build-dir [cmake args...]
  local dir="$1"; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_tests() { # build-dir
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600)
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
    scripts/setup.sh
    configure_and_build build/release
    run_tests build/release
    configure_and_build build/sanitize -DKW_SANITIZE=ON
    run_tests build/sanitize
    scripts/fuzz.sh 20
    scripts/cross-build.sh
    scripts/reference-check.sh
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
