#!/usr/bin/env bash
# Hook mode start to exit with hyperfine, beside /bin/true with the same
# input: with no app, and with a live bridge (bench_helper_hook --serve).
# Usage: bench/TovikCodexBridge/hook-startup.sh [release build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${TOVIK_BUILD_DIR:-$root/build-release}}"
helper="$build/TovikCodexBridge/TovikCodexBridge"
peer="$build/bench/TovikCodexBridge/bench_helper_hook"
[ -x "$helper" ] && [ -x "$peer" ] || { echo "build $build first (scripts/bench does)" >&2; exit 1; }

work="$(mktemp -d /tmp/tovik-bench-XXXXXX)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/none" "$work/live"
event="$work/event.json"
printf '%s\n' '{"hook_event_name":"UserPromptSubmit","session_id":"sess-1","cwd":"/work","turn_id":"turn-1"}' >"$event"

"$peer" --serve "$work/live" &
server=$!
for _ in $(seq 100); do [ -S "$work/live/.local/share/Tovik/Codex/bridge.sock" ] && break; sleep 0.05; done
HOME="$work/live" "$helper" hook <"$event" | grep -q additionalContext || { echo "the live bridge did not answer" >&2; exit 1; }

# Without a shell (precise): hyperfine gives no input, so the hook starts,
# meets the end of its input, prints {} and exits.
hyperfine -N --warmup 50 --runs "${RUNS:-1000}" \
  -n "spawn /bin/true" "/bin/true" \
  -n "hook, empty input" "$helper hook"

# With the event through a shell: coarse, since hyperfine subtracts a shell
# start-up it can only estimate to about a millisecond. bench_helper_hook
# measures these paths precisely.
hyperfine --warmup 50 --runs "${RUNS:-1000}" \
  -n "spawn /bin/true" "/bin/true <$event" \
  -n "hook, no app" "HOME=$work/none $helper hook <$event" \
  -n "hook, live bridge" "HOME=$work/live $helper hook <$event"
