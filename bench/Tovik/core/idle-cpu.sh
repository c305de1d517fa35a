#!/usr/bin/env bash
# CPU use of an idle, resting island: starts Tovik, lets it settle, and
# reads its user and system time from /proc over a minute (or the seconds
# given). Runs it headless, and on a private Xvfb server through the X11
# backend when Xvfb is installed.
#   bench/Tovik/core/idle-cpu.sh [path/to/Tovik] [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
app="${1:-${TOVIK_BUILD_DIR:-$root/build}/Tovik/Tovik}"
seconds="${2:-60}"
ticks=$(getconf CLK_TCK)
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

cpu_ticks() {  # utime + stime of a process
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

measure() {  # name, then the command
  local name="$1"; shift
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 5  # start-up and the launch work are not idle
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
  sleep "$seconds"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v n="$name" -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%-28s %.3f %% of one core over %.0f s\n", n, 100 * c / hz / (t1 - t0), t1 - t0 }'
}

measure "headless (offscreen)" "$app" --headless

if command -v Xvfb >/dev/null; then
  # Xvfb picks a free display and writes its number once it is ready.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$home/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
  display="$(head -n1 "$home/display")"
  measure "X11 on Xvfb (pointer poll)" env DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$app"
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
fi
