#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DCALLBACKSETUP_BUILD_TESTS=ON -DCALLBACKSETUP_BUILD_BENCH=ON
cd "$root/build"
ctest --output-on-failure --timeout 300 -j "$(nproc)"
