#!/usr/bin/env bash
# Runs the Windows build (scripts/cross-build.sh) on a reference Direct3D 8, Wine's over Mesa's
# llvmpipe, and holds it against the native build (build/release):
#   - d3d8_clear.exe must report a correct frame;
#   - kwdemo.exe renders the demo frames with the native demo's options, and each must agree
#     with the native frame: at least 99.5 % of pixels within 2 LSB on every channel. A frame
#     that does not fails the check and leaves frame_NNN_diff.png (differences x16) beside it.
# Frames and the Wine prefix live in build/reference. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native_bin="$root/build/release/bin"
cross_bin="$root/build/cross/bin"
work="$root/build/reference"
demo_options=(--size 640x480 --frames 8 --quiet)
tolerance=2
minimum_percent=99.5

# shellcheck source=scripts/reference.sh
source "$root/scripts/reference.sh"

require() { # file what
  [[ -f "$1" ]] && return 0
  echo "reference: $1 missing ($2)" >&2
  exit 1
}

check_clear_sample() {
  local output status=0
  output="$(reference_run "$cross_bin/d3d8_clear.exe" 2>&1)" || status=$?
  if [[ $status -ne 0 || "$output" != *"frame correct"* ]]; then
    echo "reference: d3d8_clear.exe FAILED (exit $status):" >&2
    sed 's/^/  /' <<<"$output" >&2
    return 1
  fi
  echo "reference: d3d8_clear.exe: frame correct"
}

render_windows_frames() { # folder
  local status=0
  reference_run "$cross_bin/kwdemo.exe" --out "$(reference_windows_path "$1")" "${demo_options[@]}" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "reference: kwdemo.exe FAILED (exit $status)" >&2
    return 1
  fi
}

# Every native frame against the Windows build's same frame; false when any disagrees.
compare_frames() { # native-folder windows-folder
  local native_frame name windows_frame failed=0
  for native_frame in "$1"/frame_*.png; do
    name="$(basename "$native_frame" .png)"
    windows_frame="$2/$name.png"
    if [[ ! -f "$windows_frame" ]]; then
      echo "reference: $name: the Windows build wrote no such frame" >&2
      failed=1
      continue
    fi
    "$native_bin/kwframecompare" --tolerance "$tolerance" --min-percent "$minimum_percent" \
      --diff "$2/${name}_diff.png" "$native_frame" "$windows_frame" | sed "s|^$2/|reference: |" ||
      failed=1
  done
  return "$failed"
}

main() {
  require "$native_bin/kwdemo" "build the native release build first"
  require "$native_bin/kwframecompare" "build the native release build first"
  require "$cross_bin/kwdemo.exe" "run scripts/cross-build.sh first"
  require "$cross_bin/d3d8_clear.exe" "run scripts/cross-build.sh first"
  local started=$SECONDS
  rm -rf "$work/native" "$work/windows"
  mkdir -p "$work/native" "$work/windows"
  "$native_bin/kwdemo" --out "$work/native" "${demo_options[@]}"

  reference_start "$work"
  echo "reference: Wine on display $DISPLAY, prefix $WINEPREFIX"
  local failed=0
  check_clear_sample || failed=1
  if render_windows_frames "$work/windows"; then
    compare_frames "$work/native" "$work/windows" || failed=1
  else
    failed=1
  fi
  reference_stop
  if [[ $failed -ne 0 ]]; then
    echo "reference: FAILED after $((SECONDS - started)) s; frames in $work" >&2
    exit 1
  fi
  echo "reference: the Windows build agrees with the native one ($((SECONDS - started)) s)"
}

main "$@"
