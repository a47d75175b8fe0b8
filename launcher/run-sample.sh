#!/usr/bin/env bash
# Runs the launcher against the sample installation in launcher/sample-install.
#
#   launcher/run-sample.sh [--headless] [--keep] [--launcher PATH] [--work DIR]
#
# The sample is copied to a scratch folder first (DIR, default $TMPDIR/kw-launcher-sample), so
# that what the launcher and the stand-in programs write (PlayedOnce, options.mev, GameSpy
# Arcade's key) never touches the source tree; --keep reuses an existing copy. Drive C: is the
# copy's drive_c folder, the registry is the copy's registry.reg, and the launcher starts in
# the game folder, "C:\Stonebridge Tactics\bin". Every program the launcher starts appends how
# it was started to DIR/started.log. KW_MFC_SCRIPT (see the MFC stand-in) drives the dialog.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="${TMPDIR:-/tmp}/kw-launcher-sample"
launcher=""
keep=0
while (($#)); do
  case "$1" in
    --headless) export KW_MFC_HEADLESS=1 ;;
    --keep) keep=1 ;;
    --launcher) launcher="$2"; shift ;;
    --work) work="$2"; shift ;;
    *) echo "usage: $0 [--headless] [--keep] [--launcher PATH] [--work DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [[ -z "$launcher" ]]; then
  for candidate in "$root"/build/release/bin/launcher "$root"/build/*/bin/launcher; do
    if [[ -x "$candidate" ]]; then launcher="$candidate"; break; fi
  done
fi
if [[ -z "$launcher" || ! -x "$launcher" ]]; then
  echo "run-sample: no launcher built; build the target 'launcher' or pass --launcher PATH" >&2
  exit 1
fi

if ((keep == 0)) || [[ ! -d "$work/drive_c" ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  cp -R "$here/sample-install/." "$work/"
fi

export KW_DRIVE_C="$work/drive_c"
export KW_REGISTRY_FILE="$work/registry.reg"
export KW_SAMPLE_LOG="$work/started.log"
export WINDIR='C:\WINDOWS'
cd "$KW_DRIVE_C/Stonebridge Tactics/bin"
"$launcher"
