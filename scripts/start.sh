#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DCALLBACKSETUP_BUILD_TESTS=OFF -DCALLBACKSETUP_BUILD_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: start this from a desktop session." >&2
  exit 1
fi
exec "$root/build/app/CallbackSetup"
