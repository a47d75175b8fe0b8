#!/usr/bin/env bash
# Formats the project's C++ sources (every tracked .h and .cpp) with clang-format and the tree's
# .clang-format.
#
#   scripts/format.sh           formats them in place
#   scripts/format.sh --check   changes nothing; lists the files that formatting would change and
#                               exits non-zero when there are any
#
# CLANG_FORMAT names the program (default clang-format, the one scripts/packages.txt installs:
# another major version may lay out some lines differently).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
formatter="${CLANG_FORMAT:-clang-format}"
if ! command -v "$formatter" >/dev/null; then
  echo "format: $formatter not found (package clang-format)" >&2
  exit 1
fi

mapfile -d '' files < <(git ls-files -z -- '*.h' '*.cpp')
case "${1:-}" in
  "")
    printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$formatter" -i
    ;;
  --check)
    unformatted=()
    for file in "${files[@]}"; do
      if ! "$formatter" "$file" | cmp -s - "$file"; then unformatted+=("$file"); fi
    done
    if [[ ${#unformatted[@]} -gt 0 ]]; then
      echo "format: ${#unformatted[@]} files are not formatted (run scripts/format.sh):" >&2
      printf '  %s\n' "${unformatted[@]}" >&2
      exit 1
    fi
    echo "format: all ${#files[@]} files are formatted"
    ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
