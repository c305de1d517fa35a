#!/bin/sh
# Installs the pinned MCP SDK from npm into DEST, a folder of the build. Does
# nothing when DEST already holds this lock file's packages. Exit status 77:
# the npm registry cannot be reached, so the tests that need it skip.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
dest="$1"
mkdir -p "$dest"
if [ -f "$dest/installed.lock" ] && cmp -s "$here/package-lock.json" "$dest/installed.lock" \
   && [ -d "$dest/node_modules" ]; then
  exit 0
fi
if ! timeout 60 npm ping >/dev/null 2>&1; then
  echo "the npm registry cannot be reached" >&2
  exit 77
fi
cp "$here/package.json" "$here/package-lock.json" "$dest/"
cd "$dest"
timeout 600 npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json installed.lock
