#!/bin/sh
# Installs the pinned MCP peers (the MCP SDK client and the Codex CLI) from
# npm into DEST, a folder of the build. Does nothing when DEST already holds
# this lock file's packages.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
dest="$1"
mkdir -p "$dest"
if [ -f "$dest/installed.lock" ] && cmp -s "$here/package-lock.json" "$dest/installed.lock" \
   && [ -d "$dest/node_modules" ]; then
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dest/"
cd "$dest"
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json installed.lock
