#!/usr/bin/env bash
# Saves a picture of the launcher's dialog in the sample installation, drawn in a virtual X
# display (xvfb-run), as docs/launcher.png (or the file given).
#
#   launcher/screenshot.sh [OUTPUT.png] [--launcher PATH]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
output="$here/../docs/launcher.png"
args=()
while (($#)); do
  case "$1" in
    --launcher) args+=(--launcher "$2"); shift ;;
    *) output="$1" ;;
  esac
  shift
done
mkdir -p "$(dirname "$output")"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
unset KW_MFC_HEADLESS
export KW_MFC_SCRIPT="sleep 500; screenshot $output; close"
xvfb-run -a -s "-screen 0 800x600x24" "$here/run-sample.sh" --work "$(mktemp -d)" "${args[@]}"
echo "screenshot: $output"
