#!/usr/bin/env bash
# What other windows' moves cost Tovik: on a private Xvfb under openbox,
# Tovik rests while another program's window (xmessage) is moved by xdotool
# a given number of times a second for about 20 s (or the seconds given); reads
# Tovik's CPU share (user and system time) and wake-ups per second (context
# switches of all its threads) from /proc, beside the same reading with the
# window standing still (the idle figure).
#   bench/Tovik/core/window-moves-cpu.sh [path/to/Tovik] [seconds] [moves per second ...]
# Needs Xvfb, openbox, xmessage and xdotool.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
app="${1:-${TOVIK_BUILD_DIR:-$root/build}/Tovik/Tovik}"
seconds="${2:-20}"
shift $(($# < 2 ? $# : 2))
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(30 100)
for tool in Xvfb openbox xmessage xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
source "$(dirname "$0")/private-desktop.sh"

start_xvfb
export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
xmessage -geometry 300x120+100+400 "another program" >/dev/null 2>&1 &
pids+=($!)
window=""
for _ in $(seq 100); do
  window="$(xdotool search --sync --limit 1 --class Xmessage 2>/dev/null || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "xmessage never showed" >&2; exit 1; }

mkdir -p "$home/run" && chmod 700 "$home/run"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb TOVIK_SOUNDS=off \
  "$app" >/dev/null 2>&1 &
app_pid=$!
pids+=($app_pid)
sleep 8  # start-up and the launch greeting are not the steady state

# The window goes back and forth `rate` times a second for the whole
# reading, all moves played by one xdotool (a process per move would cost
# more than the moves); `moves` counts them.
moves=0
move_window() {
  local rate="$1" pause x=100 args=()
  pause=$(awk -v r="$rate" 'BEGIN { printf "%.4f", 1 / r }')
  moves=$(awk -v r="$rate" -v s="$seconds" 'BEGIN { printf "%d", r * s }')
  for _ in $(seq "$moves"); do
    x=$((x == 100 ? 400 : 100))
    args+=(windowmove "$window" "$x" 400 sleep "$pause")
  done
  xdotool "${args[@]}"
}

reading() {  # name, moves per second (0: none)
  local name="$1" rate="$2" t0 c0 w0 t1 c1 w1
  moves=0
  t0=$(date +%s.%N); c0=$(cpu_ticks "$app_pid"); w0=$(switches "$app_pid")
  if [ "$rate" -gt 0 ]; then
    move_window "$rate"
  else
    sleep "$seconds"
  fi
  t1=$(date +%s.%N); c1=$(cpu_ticks "$app_pid"); w1=$(switches "$app_pid")
  awk -v n="$name" -v c="$((c1 - c0))" -v w="$((w1 - w0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" -v m="$moves" \
    'BEGIN { printf "%-38s %.3f %% of one core, %.1f wake-ups/s over %.0f s (%d moves, %.1f/s)\n",
             n, 100 * c / hz / (t1 - t0), w / (t1 - t0), t1 - t0, m, m / (t1 - t0) }'
}

reading "idle, the window standing still" 0
for rate in "${rates[@]}"; do
  reading "another window moved $rate times/s" "$rate"
done
