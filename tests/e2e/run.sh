#!/bin/sh
# Installs the Codex CLI once into the build (shared with the other tests that
# use it), then runs one end-to-end scenario with it. Exit status 77 (skip)
# when the npm registry cannot be reached.
#   run.sh INSTALLER PREFIX SCENARIO.mjs
set -eu
codex="$(bash "$1" "$2")" || exit $?
exec node "$3" "$codex"
