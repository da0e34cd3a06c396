# Shared by the Windows scripts (sourced, not run): the packages they need,
# the Qt for mingw-w64, and one Wine session with a virtual display.

windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev wine wine64 googletest xz-utils
  xvfb xdotool xclip x11-utils imagemagick zip unzip python3
  nsis osslsigncode openssl cmark-gfm advancecomp
)

# The Qt archive: the one the environment names, else the shared folder beside
# this checkout, else beside the repository it was cloned from (a fresh clone
# elsewhere still finds the project's own), else the team machines' shared
# folder, else the one scripts/build-qt-mingw.sh made in the user's cache.
# Prints nothing when there is none.
qt_cache_archive() {
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/callbacksetup/qt6-mingw-6.4.2.tar.xz"
}

find_qt_archive() {
  local name=qt6-mingw-6.4.2.tar.xz candidates=()
  [ -n "${CALLBACKSETUP_QT_MINGW_ARCHIVE:-}" ] && candidates+=("$CALLBACKSETUP_QT_MINGW_ARCHIVE")
  candidates+=("$root/../shared/$name")
  local origin
  origin="$(git -C "$root" config --get remote.origin.url 2>/dev/null || true)"
  origin="${origin#file://}"
  [ -n "$origin" ] && [ -d "$origin" ] && candidates+=("$origin/../shared/$name")
  # The team machines keep it in one shared folder.
  candidates+=("/work/shared/$name")
  candidates+=("$(qt_cache_archive)")
  for candidate in "${candidates[@]}"; do
    if [ -f "$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
}

# Sets CALLBACKSETUP_QT_MINGW: the environment's own copy when it names one,
# else the archive unpacked into the build folder once. With no archive
# anywhere, scripts/build-qt-mingw.sh makes one in the user's cache first.
unpack_qt() {
  local build="$1"
  if [ -n "${CALLBACKSETUP_QT_MINGW:-}" ]; then
    export CALLBACKSETUP_QT_MINGW
    return
  fi
  local archive
  archive="$(find_qt_archive)"
  if [ -z "$archive" ]; then
    echo "No Qt for mingw-w64 archive found (README: Build for Windows on Linux): building one" >&2
    "$root/scripts/build-qt-mingw.sh" "$(qt_cache_archive)"
    archive="$(qt_cache_archive)"
  fi
  # Unpacked again when another archive is named than the one unpacked before.
  if [ ! -d "$build/qt6-mingw/lib/cmake/Qt6" ] || [ "$(cat "$build/qt6-mingw.from" 2>/dev/null)" != "$archive" ]; then
    rm -rf "$build/qt6-mingw"
    tar -xJf "$archive" -C "$build"
    echo "$archive" >"$build/qt6-mingw.from"
  fi
  export CALLBACKSETUP_QT_MINGW="$build/qt6-mingw"
}

# A virtual X display first (a Wine prefix started without one keeps a desktop
# with no display driver), then the prefix in the build folder, with one
# wineserver kept alive until the calling script ends.
start_wine_session() {
  local build="$1"
  [ -n "${CALLBACKSETUP_WINE_SESSION:-}" ] && return
  export CALLBACKSETUP_WINE_SESSION=1
  wine_session_owner=1
  export WINEPREFIX="$build/wine-prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  wine_xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  trap stop_wine_session EXIT
  # The server first, kept alive until killed (false when one already runs).
  wineserver -p 2>/dev/null || true
  wineboot -i >/dev/null 2>&1
  # No debugger on a crash: the process ends with Wine's one line about it.
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
    >/dev/null 2>&1 || true
}

# Ends the session in the script that started it; a no-op anywhere else.
stop_wine_session() {
  [ -n "${wine_session_owner:-}" ] || return 0
  wine_session_owner=""
  wineserver -k 2>/dev/null || true
  [ -n "${wine_xvfb_pid:-}" ] && kill "$wine_xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
