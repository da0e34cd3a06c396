#!/usr/bin/env bash
# Writes dist/CallbackSetup-<version>-win64-setup.exe: the folder the portable
# zip is made from, as a per-user Windows setup (NSIS, packaging/windows/).
# Makes the zip first when scripts/package-windows.sh has not staged that
# folder. The setup and its uninstaller are signed when scripts/sign-windows.sh
# is given a certificate.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"

"$root/scripts/install-deps.sh" nsis

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

[ -f "$build/CMakeCache.txt" ] || "$root/scripts/package-windows.sh"
version="$(cache_value CMAKE_PROJECT_VERSION)"
stage="$build/package/CallbackSetup-$version-win64"
[ -f "$stage/CallbackSetup.exe" ] || "$root/scripts/package-windows.sh"

# The uninstaller deletes exactly the staged files, then the folders deepest
# first; RMDir leaves any folder that still holds something of the user's.
setup_dir="$build/setup"
rm -rf "$setup_dir"
mkdir -p "$setup_dir" "$root/dist"
uninstall_list="$setup_dir/uninstall-files.nsh"
# shellcheck disable=SC2016 # $INSTDIR is the installer's variable, not the shell's
{
  (cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort) |
    sed -e 's|/|\\|g' -e 's|.*|  Delete "$INSTDIR\\&"|'
  (cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r) |
    sed -e 's|/|\\|g' -e 's|.*|  RMDir "$INSTDIR\\&"|'
} >"$uninstall_list"
installed_kb="$(du -sk --apparent-size "$stage" | cut -f1)"

setup="$root/dist/CallbackSetup-$version-win64-setup.exe"
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DSTAGE=$stage" "-DUNINSTALL_LIST=$uninstall_list" \
  "-DINSTALLED_KB=$installed_kb" "-DICON=$root/app/resources/callbacksetup.ico" \
  "-DSIGN=\"$root/scripts/sign-windows.sh\"" "-DOUTFILE=$setup" "-DGUIDE=guide-zh-CN.html" \
  "$root/packaging/windows/CallbackSetup.nsi"
echo "$setup: $(du -k "$setup" | cut -f1) KiB"
