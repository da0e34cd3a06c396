#!/usr/bin/env bash
# Builds the parts where threads meet (the batch run, the callback receiver,
# the command line and the site window) with ThreadSanitizer into
# ./build-tsan and runs their tests there. Any data race fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev
. "$root/scripts/instrumented-build.sh"

# Qt's own locking is not built with the sanitizer, so what Qt hands from one
# thread to another (queued signals) looks unordered: those reports are Qt's.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
targets=(fleet_tests listener_tests cli_tests site_tests site_window_tests)

configure_instrumented "$build" "-fsanitize=thread" "-fsanitize=thread" \
  -DCALLBACKSETUP_BUILD_TESTS=ON -DCALLBACKSETUP_BUILD_BENCH=OFF "$@"
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" callbacksetup-cli
# Cases left out here, and why:
# - the window's two runs of the real command line: ThreadSanitizer's runtime
#   (clang 14) stops on a failed check of its own when Qt starts a process
#   while other threads run; the command line's threads are checked by the
#   cli_tests below, which start it themselves;
# - the command line's cases that hang on signals, the console or a limit in
#   seconds: the sanitizer holds a signal back until the program next calls
#   into it and runs the program many times slower, so they measure the
#   sanitizer; the listener's own threads are checked by listener_tests.
declare -A left_out=(
  [site_window_tests]="SiteRunTest.RunShowsEachTerminalAndWritesTheReportTheCommandLineWrites:SiteRunTest.RetryOfTheCommandLinesReportSendsOnlyWhatItHoldsAsNotOk"
  [cli_tests]="ProgramTest.*:ListenTest.*:ApplyRunTest.StopNow*:ApplyRunTest.InterruptDuringTheConnectSweepEndsAtOnce:ApplyRunTest.DeadlineEndsATerminalThatTricklesItsAnswer:ApplyRunTest.Sigterm*"
)
# Each test executable whole (CTest knows their cases, not which executable
# they came from), as many at once as there are cores; the log of one that
# fails is printed.
export QT_QPA_PLATFORM=offscreen
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
run_one() {
  local exe filter="$2"
  exe="$(find "$build/tests" -type f -name "$1" -perm -u+x | head -n 1)"
  if (cd "$(dirname "$exe")" && timeout 900 "$exe" --gtest_brief=1 --gtest_filter="$filter") >"$logs/$1.log" 2>&1; then
    echo "tsan $1: passed"
  else
    cat "$logs/$1.log"
    echo "tsan $1: FAILED" >&2
    return 1
  fi
}
export -f run_one
export build logs
# One line per executable: its name and its filter, "-" and the cases left
# out (never a trailing blank, which would join the next line).
for target in "${targets[@]}"; do
  printf '%s -%s\n' "$target" "${left_out[$target]:-}"
done | xargs -P "$(nproc)" -L 1 bash -c 'run_one "$0" "$1"'
