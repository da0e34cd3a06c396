#!/usr/bin/env bash
# Makes qt6-mingw-6.4.2.tar.xz, the Qt that the Windows build links against:
# Qt 6.4.2 qtbase from Debian's own qt6-base source (the version whose moc,
# rcc and uic the build runs), cross-built with Debian's mingw-w64 for 64-bit
# Windows. About an hour on two cores.
#
#   scripts/build-qt-mingw.sh [archive]
#
# The archive goes to the given path, by default the user's cache
# (${XDG_CACHE_HOME:-~/.cache}/callbacksetup/), where the Windows scripts look
# for it. The work folder beside it keeps the source and the build, so a run
# that was stopped goes on where it ended; it is removed once the archive is made.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/callbacksetup"
archive="$(realpath -m "${1:-$cache/qt6-mingw-6.4.2.tar.xz}")"
work="$(dirname "$archive")/qt6-mingw-work"
source_dir="$work/qtbase-6.4.2"
install_dir="$work/qt6-mingw"

"$root/scripts/install-deps.sh" \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  mingw-w64-x86-64-dev dpkg-dev xz-utils perl python3
mkdir -p "$work"
echo "Building Qt 6.4.2 for mingw-w64 in $work: about an hour on two cores."

# The source: Debian's qt6-base 6.4.2 through apt. Without a deb-src line in
# the system's sources, apt reads a private copy of those sources with
# deb-src added, so the system's own apt setup is left as it is.
fetch_source() {
  [ -f "$source_dir/CMakeLists.txt" ] && return
  local apt_options=()
  if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d; then
    local private="$work/apt"
    mkdir -p "$private/sources.list.d" "$private/lists/partial" "$private/archives/partial"
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] && sed 's/^Types:.*/Types: deb-src/' "$file" >"$private/sources.list.d/$(basename "$file")"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$file" >>"$private/sources.list.d/system-src.list"
    done
    apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$private/sources.list.d"
      -o "Dir::State::Lists=$private/lists" -o "Dir::Cache::Archives=$private/archives"
      -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
    echo "Adding deb-src lines for this build only ($private)"
    apt-get "${apt_options[@]}" update -qq
  fi
  (cd "$work" && apt-get "${apt_options[@]}" source qt6-base)
  # dpkg-source names the folder after Debian's package (qt6-base-6.4.2+dfsg).
  local unpacked
  for unpacked in "$work"/qt6-base-6.4.2*/; do
    [ -f "$unpacked/CMakeLists.txt" ] && mv "$unpacked" "$source_dir" && break
  done
  if [ ! -f "$source_dir/CMakeLists.txt" ]; then
    echo "apt did not give the qt6-base 6.4.2 source (another version?): see $work" >&2
    exit 1
  fi
}
fetch_source

# With OpenGL off, Qt 6.4.2 still compiles its dynamic-GL code in the Windows
# platform plugin; guard its two uses.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  "$source_dir/src/plugins/platforms/windows/qwindowswindow.cpp"

cat >"$work/mingw64.cmake" <<'EOT'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOT

if [ ! -f "$work/build/build.ninja" ]; then
  cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/mingw64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$install_dir" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON \
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON \
    -DFEATURE_tabletevent=OFF >"$work/configure.log" # Debian's source leaves out the Wintab header
fi

# Ninja's own lines go to a log; the console gets a line per 5 % done.
echo "Compiling (log: $work/build.log)"
set +e
cmake --build "$work/build" --parallel "$(nproc)" 2>&1 | tee "$work/build.log" |
  awk '/^\[[0-9]+\/[0-9]+\]/ {
         split(substr($1, 2), n, "/"); done = int(100 * n[1] / n[2])
         if (done >= shown + 5) { shown = done - done % 5; printf "  %3d %% (%s)\n", shown, substr($1, 2, length($1) - 2); fflush() }
       }
       /FAILED|error:/ { print }'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "The Qt build failed; see $work/build.log. Running this script again goes on from there." >&2
  exit "$status"
fi

rm -rf "$install_dir"
cmake --install "$work/build" >/dev/null
x86_64-w64-mingw32-strip --strip-unneeded "$install_dir"/bin/*.dll "$install_dir"/plugins/*/*.dll
cp "$work/mingw64.cmake" "$install_dir/"
tar -cJf "$archive.partial" -C "$work" qt6-mingw
mv "$archive.partial" "$archive"
rm -rf "$work"
echo "Made $archive"
