#!/usr/bin/env bash
# Writes the packages into dist/: the portable Windows zip, the Windows setup
# and the Debian package. All take their version from project() in the top
# CMakeLists.txt.
#
#   scripts/package.sh [zip] [setup] [deb]    (none named: all three)
#
# The .deb comes from a Release build in ./build-deb, or from the build named
# by CALLBACKSETUP_DEB_BUILD (CI packs its test build: CPack strips the
# programs, so the package is the same apart from the optimisation level).
# Extra -D arguments go to the ./build-deb configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

parts=() cmake_args=()
for arg in "$@"; do
  case "$arg" in
    zip|setup|deb) parts+=("$arg") ;;
    *) cmake_args+=("$arg") ;;
  esac
done
[ ${#parts[@]} -gt 0 ] || parts=(zip setup deb)
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }

if wants zip; then "$root/scripts/package-windows.sh"; fi
if wants setup; then "$root/scripts/package-setup.sh"; fi

if wants deb; then
  "$root/scripts/install-deps.sh" dpkg-dev file
  build="${CALLBACKSETUP_DEB_BUILD:-$root/build-deb}"
  if [ -z "${CALLBACKSETUP_DEB_BUILD:-}" ]; then
    # Release at -O2, as the Windows build: -O3 compiles slower for a tool that
    # is not compute-bound, and GCC 12 warns falsely (-Wrestrict) on a string copy at -O3.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DCALLBACKSETUP_BUILD_TESTS=OFF -DCALLBACKSETUP_BUILD_BENCH=OFF "${cmake_args[@]}" >/dev/null
  fi
  cmake --build "$build" --parallel "$(nproc)" --target CallbackSetup CallbackSetupSite callbacksetup-cli
  rm -rf "$build/package" "$root"/dist/callbacksetup_*.deb
  mkdir -p "$root/dist"
  (cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
  cp "$build"/package/callbacksetup_*.deb "$root/dist/"
fi
ls -l "$root"/dist/
