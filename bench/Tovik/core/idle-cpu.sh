#!/usr/bin/env bash
# What an idle Tovik costs: starts it, lets it settle, and over a minute (or
# the seconds given) reads from /proc its CPU share (user and system time),
# its wake-ups per second (context switches of all its threads), and at the
# end its resident memory and thread count.
#   bench/Tovik/core/idle-cpu.sh [path/to/Tovik] [seconds]
#     the resting island headless, and on a private Xvfb when installed;
#   bench/Tovik/core/idle-cpu.sh --whole-app [path/to/Tovik] [seconds]
#     the whole app on a private Xvfb and session bus, in a fresh home with
#     every optional service switched on, and nothing happening.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
whole=false
if [ "${1:-}" = "--whole-app" ]; then
  whole=true
  shift
fi
app="${1:-${TOVIK_BUILD_DIR:-$root/build}/Tovik/Tovik}"
seconds="${2:-60}"
source "$(dirname "$0")/private-desktop.sh"

status_field() {  # a field of /proc/PID/status, e.g. VmRSS or Threads
  awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}

measure() {  # name, then the command
  local name="$1"; shift
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 5  # start-up and the launch work are not idle
  local t0 c0 w0 t1 c1 w1 rss threads
  t0=$(date +%s.%N); c0=$(cpu_ticks "$pid"); w0=$(switches "$pid")
  sleep "$seconds"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$pid"); w1=$(switches "$pid")
  rss=$(status_field "$pid" VmRSS); threads=$(status_field "$pid" Threads)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v n="$name" -v c="$((c1 - c0))" -v w="$((w1 - w0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
    -v rss="$rss" -v th="$threads" \
    'BEGIN { printf "%-30s %.3f %% of one core, %.1f wake-ups/s over %.0f s; RSS %.1f MB, %d threads\n",
             n, 100 * c / hz / (t1 - t0), w / (t1 - t0), t1 - t0, rss / 1024, th }'
}

# Every service a preference switches on (the others always run); the
# weather asks a closed port on this machine, never the network.
switch_everything_on() {
  mkdir -p "$home/.config/Tovik" "$home/run"
  chmod 700 "$home/run"
  cat >"$home/.config/Tovik/defaults.json" <<'JSON'
{"clipboardEnabled": true, "calendarEnabled": true, "weatherEnabled": true, "mediaKeysEnabled": true,
 "macReactionsEnabled": true, "breakReminderEnabled": true, "hotkeyEnabled": true}
JSON
}

if $whole; then
  command -v Xvfb >/dev/null || { echo "the whole-app mode needs Xvfb" >&2; exit 2; }
  command -v dbus-daemon >/dev/null || { echo "the whole-app mode needs dbus-daemon" >&2; exit 2; }
  switch_everything_on
  start_xvfb
  start_session_bus
  measure "whole app, X11 on Xvfb" env DISPLAY=":$display" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS="$bus" \
    TOVIK_WEATHER_FORECAST_URL=http://127.0.0.1:9/ TOVIK_WEATHER_SEARCH_URL=http://127.0.0.1:9/ "$app"
  exit 0
fi

mkdir -p "$home/run" && chmod 700 "$home/run"
measure "headless (offscreen)" "$app" --headless
if command -v Xvfb >/dev/null; then
  start_xvfb
  measure "X11 on Xvfb" env DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$app"
fi
