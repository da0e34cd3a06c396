#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan and runs every test there, the window tests included (on Qt's
# offscreen platform). Any sanitizer report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
# clang needs its runtime package for the sanitizers (not pulled in by clang).
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev
. "$root/scripts/instrumented-build.sh"

# Leaks are looked for at every exit; the suppressions cover one-time
# allocations of libraries we do not build.
export ASAN_EXTRA_OPTIONS="strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

# -O0: the tests mostly wait on sockets and timers, and the build, which
# dominates this script's time, compiles about twice as fast as with -O1.
# Without vptr: its check reads type information through descriptors of its
# own, and the tests that run a request, a scan or a thread with every
# descriptor in use leave it none, so it reports sound objects as broken.
OPTIMIZE=-O0 configure_instrumented "$build" "-fsanitize=address,undefined -fno-sanitize=vptr" \
  "-fsanitize=address,undefined -fno-sanitize=vptr" \
  -DCALLBACKSETUP_BUILD_TESTS=ON -DCALLBACKSETUP_BUILD_BENCH=OFF "$@"
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --timeout 300 -j "$(nproc)"
