#!/usr/bin/env bash
# Cross build for 64-bit Windows with MinGW-w64: the render driver kwdx8.dll, the engine
# stand-in it runs in, the host program and the Direct3D 8 sample, compiled against MinGW's
# own Windows and Direct3D 8 headers. Output in build/cross/bin.
#
#   scripts/cross-build.sh [part...]     parts: driver host sample bench
#
# Without arguments the parts named in KW_CROSS_PARTS (blank-separated) are built, else all.
# Each part is built on its own and reported; the script exits non-zero when any fails.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/cross"
jobs="$(nproc)"

if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "cross-build: x86_64-w64-mingw32-g++ not found (package g++-mingw-w64-x86-64)" >&2
  exit 1
fi

parts=("$@")
if [[ ${#parts[@]} -eq 0 ]]; then
  read -r -a parts <<<"${KW_CROSS_PARTS:-driver host sample bench}"
fi

targets_of() {
  case "$1" in
    driver) echo "kwdx8_objects kwdx8" ;;
    host) echo "kwdemo" ;;
    sample) echo "d3d8_clear d3d8_probes" ;;
    bench) echo "d3d8_workloads" ;;
    *) return 1 ;;
  esac
}

log_dir="$build/logs"
mkdir -p "$log_dir"
echo "cross-build: configuring in $build"
# The toolchain's linker flags are initial values, read only into a new cache: configure
# afresh each time so a changed toolchain always takes effect (built objects are kept).
rm -f "$build/CMakeCache.txt"
if ! cmake -S "$root" -B "$build" \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release >"$log_dir/configure.log" 2>&1; then
  echo "cross-build: configuration FAILED (see $log_dir/configure.log):" >&2
  tail -n 30 "$log_dir/configure.log" >&2
  exit 1
fi

failed=()
for part in "${parts[@]}"; do
  if ! targets="$(targets_of "$part")"; then
    echo "cross-build: unknown part '$part' (driver, host, sample, bench)" >&2
    exit 2
  fi
  log="$log_dir/$part.log"
  # shellcheck disable=SC2086
  # Keep going past a failing file so the report lists every file that does not build.
  if cmake --build "$build" --target $targets -j "$jobs" -- -k >"$log" 2>&1; then
    echo "cross-build: $part OK"
  else
    echo "cross-build: $part FAILED (full log: $log)" >&2
    # Objects sit at <folder>/CMakeFiles/<target>.dir/<source>.obj: name them by the source.
    failing="$(grep -oE '[^ ]+\.(cpp|c)\.obj\] Error' "$log" |
      sed -E "s/\.obj\] Error\$//; s|^$root/||; s|(^\|/)CMakeFiles/[^/]+\.dir/|\1|" | sort -u)"
    if [[ -n "$failing" ]]; then
      echo "  files that do not compile:" >&2
      sed 's/^/    /' <<<"$failing" >&2
    fi
    echo "  first distinct errors:" >&2
    grep -E "error:|undefined reference|No rule|cannot find" "$log" | sort | uniq -c | sort -rn |
      head -n 12 | sed 's/^/    /' >&2
    failed+=("$part")
  fi
done

# The driver must export its entry point and nothing must import the Linux stand-ins.
dll="$build/bin/kwdx8.dll"
if [[ " ${parts[*]} " == *" driver "* && -f "$dll" ]]; then
  # Read the headers once: grep -q on a pipe would stop objdump early and, under
  # pipefail, turn a match into a failure.
  headers="$(x86_64-w64-mingw32-objdump -p "$dll")"
  if ! grep -q "kwDriverEntry" <<<"$headers"; then
    echo "cross-build: kwdx8.dll does not export kwDriverEntry" >&2
    failed+=("driver-exports")
  fi
  if ! grep -qi "DLL Name: d3d8.dll" <<<"$headers"; then
    echo "cross-build: kwdx8.dll does not import d3d8.dll" >&2
    failed+=("driver-imports")
  fi
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "cross-build: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "cross-build: all parts built; results in $build/bin"
