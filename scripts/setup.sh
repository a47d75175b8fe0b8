#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing. Prints one line
# per step; apt's own output goes to build/setup.log, shown only when a step fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
log="$(cd "$here/.." && pwd)/build/setup.log"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$here/packages.txt"
if ((${#missing[@]} == 0)); then
  echo "setup: all packages of scripts/packages.txt are installed"
  exit 0
fi

mkdir -p "$(dirname "$log")"
: >"$log"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

# step description command...: one line for the step, the command's output to the log.
step() {
  local description="$1" first_line
  shift
  echo "setup: $description"
  first_line=$(($(wc -l <"$log") + 1))
  if ! "$@" >>"$log" 2>&1; then
    echo "setup: FAILED: $description; its output (also in $log):" >&2
    tail -n "+$first_line" "$log" | sed 's/^/  /' >&2
    exit 1
  fi
}

# Waits up to two minutes for another apt run to release its lock instead of failing.
apt_options=(-o DPkg::Lock::Timeout=120)
step "updating the package lists" "${sudo_cmd[@]}" apt-get "${apt_options[@]}" update
step "installing ${missing[*]}" \
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get "${apt_options[@]}" install -y --no-install-recommends "${missing[@]}"
echo "setup: done"
