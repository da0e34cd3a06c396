#!/usr/bin/env bash
# Builds the Windows version on Linux with mingw-w64 into ./build-windows, runs
# every test under Wine, packs the portable zip and runs it once on a virtual
# display, makes the setup and runs it in a fresh Wine prefix, and tries the
# signing script with a throwaway certificate. Installs what is missing with
# apt first. Extra arguments go to the CMake configure step. A unity build
# (files compiled in batches) spares the cross compiler most of its rereading
# of the Qt, Boost and GoogleTest headers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"
# shellcheck source=scripts/windows-env.sh
source "$root/scripts/windows-env.sh"

"$root/scripts/install-deps.sh" "${windows_packages[@]}"

seconds() { date +%s%N; }
report() {
  local ms=$((($(seconds) - $2) / 1000000))
  printf '%-28s %4d.%01d s\n' "$1" $((ms / 1000)) $((ms % 1000 / 100))
}

mkdir -p "$build"
unpack_qt "$build"
start_wine_session "$build"

step=$(seconds)
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCALLBACKSETUP_QT_MINGW="$CALLBACKSETUP_QT_MINGW" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON \
  -DCALLBACKSETUP_BUILD_TESTS=ON -DCALLBACKSETUP_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
report "Windows build" "$step"

step=$(seconds)
(cd "$build" && ctest --output-on-failure --timeout 300 -j "$(nproc)")
report "Windows tests under Wine" "$step"
# Each executable is one CTest test: name the cases that skipped, with the reason.
echo "Test cases skipped under Wine:"
grep -h -B2 '^\[  SKIPPED \] .* ([0-9]* ms)' "$build/Testing/Temporary/LastTest.log" | grep -v -e '^--$' -e ': Skipped$' | sed 's/^/  /' || echo "  none"

step=$(seconds)
"$root/scripts/package-windows.sh"
report "Portable zip" "$step"

# This build's version: dist/ may hold the packages of earlier ones.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
step=$(seconds)
"$root/scripts/smoke-test-windows.sh" "$root/dist/CallbackSetup-$version-win64.zip"
report "Zip smoke test" "$step"

step=$(seconds)
"$root/scripts/package-setup.sh"
report "Setup" "$step"

step=$(seconds)
"$root/scripts/smoke-test-setup.sh" "$root/dist/CallbackSetup-$version-win64-setup.exe"
report "Setup smoke test" "$step"

step=$(seconds)
"$root/tests/packaging/sign-windows-test.sh" "$build/package/CallbackSetup-$version-win64/CallbackSetup.exe"
report "Signing test" "$step"
