# shellcheck shell=bash
# The reference Direct3D 8: Wine's, rendering through Mesa's llvmpipe on a private Xvfb.
# Source this file, then:
#
#   reference_start WORK_DIR    starts an Xvfb on a free display (from :140 upward, or from
#                               KW_REFERENCE_FIRST_DISPLAY) and prepares the Wine prefix
#                               WORK_DIR/wineprefix (made on first use, about 10 s and 700 MB);
#                               exports DISPLAY, WINEPREFIX and WINEDEBUG=-all
#   reference_run EXE [ARGS...] runs a Windows program under wine64 there; answers its exit code
#                               (124 when it outlives KW_REFERENCE_TIMEOUT seconds, default 600)
#   reference_windows_path PATH prints PATH as the program sees it (Z:\...)
#   reference_stop              stops what reference_start started: the prefix's wineserver, then
#                               the Xvfb by its PID; safe to call twice
#
# reference_start also makes the shell call reference_stop when it exits (after any exit trap
# already set) and exit on INT, TERM and HUP unless those are trapped already, so nothing is
# left running when a script fails; a script that sets its own exit trap afterwards calls
# reference_stop from it. Call reference_start in the script's own shell, not in a subshell or
# a pipe, so the Xvfb stays its child.

_kw_reference_xvfb_pid=""
_kw_reference_prefix=""
_kw_reference_saved_environment=()  # NAME=value of what reference_start replaced

# The desktop Wine reports is the Xvfb screen and its only display mode; 4:3 and 32-bit, so
# the driver lists it as a full-screen mode beside its own 640 x 480 fallback.
_kw_reference_screen="1024x768x24"

_kw_reference_tool() { # name: the program itself, or Debian's copy beside the loader
  if command -v "$1" >/dev/null; then command -v "$1"; else echo "/usr/lib/wine/$1"; fi
}

# Starts Xvfb on display number $1; true once it listens there. False when the number is
# taken (another server won the race for it) or the server did not come up.
_kw_reference_try_display() {
  local number="$1" log="$2" waited
  Xvfb ":$number" -screen 0 "$_kw_reference_screen" -nolisten tcp -noreset </dev/null >"$log" 2>&1 &
  local pid=$!
  for ((waited = 0; waited < 100; ++waited)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null || true
      return 1
    fi
    if [[ -S "/tmp/.X11-unix/X$number" ]]; then
      _kw_reference_xvfb_pid="$pid"
      return 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 1
}

_kw_reference_start_xvfb() { # log-file
  local first="${KW_REFERENCE_FIRST_DISPLAY:-140}" number
  if ! command -v Xvfb >/dev/null; then
    echo "reference: Xvfb not found (package xvfb)" >&2
    return 1
  fi
  for ((number = first; number < first + 60; ++number)); do
    [[ -e "/tmp/.X$number-lock" || -e "/tmp/.X11-unix/X$number" ]] && continue
    if _kw_reference_try_display "$number" "$1"; then
      export DISPLAY=":$number"
      return 0
    fi
  done
  echo "reference: no free X display from :$first to :$((first + 59)); last server log:" >&2
  cat "$1" >&2
  return 1
}

_kw_reference_prepare_prefix() { # prefix
  local prefix="$1"
  export WINEPREFIX="$prefix"
  [[ -f "$prefix/system.reg" ]] && return 0
  mkdir -p "$(dirname "$prefix")"
  # No .NET or HTML engine: nothing run here needs them, and their installers would wait
  # for a click on a display nobody watches.
  if ! WINEDLLOVERRIDES="mscoree,mshtml=" "$(_kw_reference_tool wine64)" wineboot --init \
      >"$prefix.log" 2>&1; then
    echo "reference: making the Wine prefix $prefix failed:" >&2
    cat "$prefix.log" >&2
    return 1
  fi
  # wineboot returns while Wine's services finish the prefix in the background.
  echo "reference: making the Wine prefix $prefix"
}

# Runs reference_stop when the shell exits, before the exit trap that was already there.
_kw_reference_install_traps() {
  local previous command=""
  previous="$(trap -p EXIT)"
  if [[ "$previous" != *reference_stop* ]]; then
    if [[ -n "$previous" ]]; then
      previous="${previous#trap -- }"
      eval "command=${previous% EXIT}"
    fi
    # shellcheck disable=SC2064  # the previous command is fixed now, on purpose
    trap "reference_stop; $command" EXIT
  fi
  [[ -z "$(trap -p INT)" ]] && trap "exit 130" INT
  [[ -z "$(trap -p TERM)" ]] && trap "exit 143" TERM
  [[ -z "$(trap -p HUP)" ]] && trap "exit 129" HUP
  return 0
}

_kw_reference_save_environment() {
  local name
  _kw_reference_saved_environment=()
  for name in DISPLAY WINEPREFIX WINEDEBUG; do
    [[ -n "${!name+set}" ]] && _kw_reference_saved_environment+=("$name=${!name}")
  done
  return 0
}

_kw_reference_restore_environment() {
  local entry
  unset DISPLAY WINEPREFIX WINEDEBUG
  # Each entry is NAME=value: export sets that variable, not one named entry.
  # shellcheck disable=SC2163
  for entry in "${_kw_reference_saved_environment[@]}"; do export "$entry"; done
  _kw_reference_saved_environment=()
}

reference_start() { # work-dir
  if [[ $# -ne 1 || -z "$1" ]]; then
    echo "usage: reference_start WORK_DIR" >&2
    return 2
  fi
  if [[ -n "$_kw_reference_xvfb_pid" ]]; then
    echo "reference: already started (display $DISPLAY)" >&2
    return 1
  fi
  mkdir -p "$1"
  local work
  work="$(cd "$1" && pwd)"
  _kw_reference_save_environment
  _kw_reference_install_traps
  _kw_reference_start_xvfb "$work/xvfb.log" || return 1
  export WINEDEBUG=-all
  _kw_reference_prefix="$work/wineprefix"
  _kw_reference_prepare_prefix "$_kw_reference_prefix" || { reference_stop; return 1; }
}

reference_run() { # exe [args...]
  if [[ -z "$_kw_reference_prefix" ]]; then
    echo "reference: reference_start first" >&2
    return 2
  fi
  local status=0
  DISPLAY="$DISPLAY" WINEPREFIX="$_kw_reference_prefix" WINEDEBUG=-all \
    timeout --kill-after=10 "${KW_REFERENCE_TIMEOUT:-600}" "$(_kw_reference_tool wine64)" "$@" || status=$?
  return "$status"
}

reference_windows_path() { # unix-path
  local path
  path="$(realpath -m "$1")"
  printf 'Z:%s\n' "${path//\//\\}"
}

reference_stop() {
  if [[ -n "$_kw_reference_prefix" ]]; then
    WINEPREFIX="$_kw_reference_prefix" "$(_kw_reference_tool wineserver)" -k >/dev/null 2>&1 || true
    _kw_reference_prefix=""
  fi
  if [[ -n "$_kw_reference_xvfb_pid" ]]; then
    kill "$_kw_reference_xvfb_pid" 2>/dev/null || true
    wait "$_kw_reference_xvfb_pid" 2>/dev/null || true
    _kw_reference_xvfb_pid=""
    _kw_reference_restore_environment
  fi
  return 0
}
