#!/usr/bin/env bash
# CPU use of the resting island while music plays: on a private Xvfb and a
# private session bus, mpv (with mpv-mpris, audio to the null output) plays a
# generated tone as "Music", so the island's wing shows the equaliser; reads
# Tovik's user and system time from /proc over 30 s (or the seconds given).
# With "quiet" as the third argument no music plays, for comparison.
#   bench/Tovik/core/live-activity-cpu.sh [path/to/Tovik] [seconds] [quiet]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
app="${1:-${TOVIK_BUILD_DIR:-$root/build}/Tovik/Tovik}"
seconds="${2:-30}"
source "$(dirname "$0")/private-desktop.sh"

start_xvfb
start_session_bus
export DISPLAY=":$display" DBUS_SESSION_BUS_ADDRESS="$bus"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb

[ "${3:-}" = quiet ] || mpv --no-config --script=/usr/lib/mpv-mpris/mpris.so --ao=null --no-video --loop=inf \
  --title="Bench tone" "av://lavfi:sine=frequency=440" >/dev/null 2>&1 &
pids+=($!)
"$app" >/dev/null 2>&1 &
app_pid=$!
pids+=($app_pid)
sleep 8  # start-up, the launch greeting and the player's arrival are not the steady state
status="$(playerctl -p mpv status 2>/dev/null || echo none)"
t0=$(date +%s.%N); c0=$(cpu_ticks "$app_pid")
sleep "$seconds"
t1=$(date +%s.%N); c1=$(cpu_ticks "$app_pid")
awk -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" -v s="$status" \
  'BEGIN { printf "resting island, music %s: %.3f %% of one core over %.0f s\n", s, 100 * c / hz / (t1 - t0), t1 - t0 }'
