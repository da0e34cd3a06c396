#!/usr/bin/env bash
# Writes dist/CallbackSetup-<version>-win64.zip: the Release executables from
# ./build-windows with the Qt DLLs and plugins they need and the mingw-w64
# runtime DLLs, all stripped, in one folder; the executables signed when
# scripts/sign-windows.sh is given a certificate. Builds the executables first
# when scripts/test-windows.sh has not. The folder stays staged in
# build-windows/package for scripts/package-setup.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"
# shellcheck source=scripts/windows-env.sh
source "$root/scripts/windows-env.sh"

strip_tool=x86_64-w64-mingw32-strip
objdump_tool=x86_64-w64-mingw32-objdump

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  "$root/scripts/install-deps.sh" "${windows_packages[@]}"
  mkdir -p "$build"
  unpack_qt "$build"
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCALLBACKSETUP_QT_MINGW="$CALLBACKSETUP_QT_MINGW" -DCMAKE_BUILD_TYPE=Release \
    -DCALLBACKSETUP_BUILD_TESTS=OFF -DCALLBACKSETUP_BUILD_BENCH=OFF >/dev/null
fi
if [ "$(cache_value CMAKE_BUILD_TYPE)" != Release ]; then
  echo "build-windows is not a Release build: the zip ships Release executables only" >&2
  exit 1
fi

# The executables the zip ships: the window, and the command-line tool and the
# batch window when the build has them.
targets=(CallbackSetup)
# (The list is read whole first: grep -q stopping early would fail the pipe.)
build_targets="$(cmake --build "$build" --target help 2>/dev/null)"
for optional in callbacksetup-cli CallbackSetupSite; do
  if grep -q "^$optional:" <<<"$build_targets"; then
    targets+=("$optional")
  fi
done
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

version="$(cache_value CMAKE_PROJECT_VERSION)"
qt="$(cache_value CALLBACKSETUP_QT_MINGW)"
name="CallbackSetup-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/platforms" "$stage/styles" "$root/dist"

for target in "${targets[@]}"; do
  cp "$(find "$build" -name "$target.exe" -not -path "$build/package/*" | head -n 1)" "$stage/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"

# Every DLL the shipped files import that comes from Qt or from the compiler,
# followed through the DLLs themselves; everything else they import is Windows' own.
runtime_dirs=("$qt/bin")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  runtime_dirs+=("$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")")
done
find_dll() {
  local dir
  for dir in "${runtime_dirs[@]}"; do
    if [ -f "$dir/$1" ]; then
      echo "$dir/$1"
      return
    fi
  done
}
queue=("$stage"/*.exe "$stage"/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while read -r dll; do
    [ -e "$stage/$dll" ] && continue
    source_dll="$(find_dll "$dll")"
    [ -z "$source_dll" ] && continue
    cp "$source_dll" "$stage/$dll"
    queue+=("$stage/$dll")
  done < <("$objdump_tool" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done

# The installers' guide, one page with its pictures inside.
python3 "$root/scripts/render-guide.py" "$root/docs/guide-zh-CN.md" "$stage/guide-zh-CN.html"

"$strip_tool" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
# After stripping: stripping would drop the signature.
"$root/scripts/sign-windows.sh" "$stage"/*.exe

zip_file="$root/dist/$name.zip"
rm -f "$zip_file"
(cd "$build/package" && zip -q -9 -r "$zip_file" "$name")
# Deflate again with zopfli: the same format every unzip reads, some 4 % smaller.
advzip --quiet --recompress -3 "$zip_file"
echo "$zip_file: $(du -k "$zip_file" | cut -f1) KiB"
(cd "$build/package" && find "$name" -type f -printf '  %p %s\n' | sort)
