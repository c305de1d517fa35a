#!/bin/sh
# Installs the Codex CLI once into the build (shared with the other tests that
# use it), then runs the check. Exit status 77 (skip) without the npm registry.
#   codex-sees-tools.sh INSTALLER PREFIX HELPER_PATH
set -eu
codex="$(bash "$1" "$2")" || exit $?
exec node "$(dirname "$0")/codex-sees-tools.mjs" "$codex" "$3"
