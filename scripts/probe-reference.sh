#!/usr/bin/env bash
# Runs the probe scenes of samples/d3d8_probes on both devices: natively on the software
# Direct3D 8 (build/release) and, in its Windows build (scripts/cross-build.sh sample), on the
# reference Direct3D 8 (scripts/reference.sh), then holds the outputs against each other with
# d3d8_probe_compare.
#
#   scripts/probe-reference.sh [SCENE...]    scenes: lines grid cylinder mipplane mipramp (all)
#
# Outputs in build/probes/native and build/probes/reference (the Wine prefix in build/probes).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$root/build/release/bin/d3d8_probes"
compare="$root/build/release/bin/d3d8_probe_compare"
windows="$root/build/cross/bin/d3d8_probes.exe"
work="$root/build/probes"
scenes=("$@")
[[ ${#scenes[@]} -eq 0 ]] && scenes=(lines grid cylinder mipplane mipramp)

for file in "$native" "$compare" "$windows"; do
  if [[ ! -f "$file" ]]; then
    echo "probe-reference: $file missing (build release and scripts/cross-build.sh sample)" >&2
    exit 1
  fi
done

# shellcheck source=scripts/reference.sh
source "$root/scripts/reference.sh"
mkdir -p "$work/native" "$work/reference"
for scene in "${scenes[@]}"; do
  KW_HEADLESS=1 "$native" "$scene" --out "$work/native"
done
reference_start "$work"
for scene in "${scenes[@]}"; do
  reference_run "$windows" "$scene" --out "$(reference_windows_path "$work/reference")"
done
reference_stop
for scene in "${scenes[@]}"; do
  "$compare" "$scene" "$work/native" "$work/reference"
done
