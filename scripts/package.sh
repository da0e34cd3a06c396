#!/usr/bin/env bash
# Writes every package into dist/: the portable Windows zip, the Windows setup
# (when scripts/package-setup.sh is there) and the Debian package from a
# Release build in ./build-deb. All take their version from project() in the
# top CMakeLists.txt. Extra arguments go to the .deb build's configure step
# (for example -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-deb"

"$root/scripts/package-windows.sh"
if [ -f "$root/scripts/package-setup.sh" ]; then
  "$root/scripts/package-setup.sh"
fi

"$root/scripts/install-deps.sh" dpkg-dev file
# Release at -O2, as the Windows build: -O3 compiles slower for a tool that
# is not compute-bound, and GCC 12 warns falsely (-Wrestrict) on a string copy at -O3.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCALLBACKSETUP_BUILD_TESTS=OFF -DCALLBACKSETUP_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -rf "$build/package" "$root"/dist/callbacksetup_*.deb
mkdir -p "$root/dist"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
cp "$build"/package/callbacksetup_*.deb "$root/dist/"
ls -l "$root"/dist/
