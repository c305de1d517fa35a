# Sourced by the whole-process benchmarks here: a fresh home, a private Xvfb
# and a private session bus, all gone when the script ends, and the readings
# of a process's CPU time from /proc.

home="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
cpu_ticks() {  # utime + stime of a process, all its threads
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

switches() {  # context switches of all threads of a process: its wake-ups
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

start_xvfb() {  # sets display; Xvfb picks a free one
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
  display="$(head -n1 "$home/display")"
}

start_session_bus() {  # sets bus to the private bus's address
  dbus-daemon --session --nofork --print-address=3 3>"$home/bus" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$home/bus" ] && break; sleep 0.1; done
  bus="$(head -n1 "$home/bus")"
}
