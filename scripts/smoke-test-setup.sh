#!/usr/bin/env bash
# Runs the Windows setup as a user would, under Wine in a fresh prefix on a
# virtual X display: a silent install puts the zip's files, the Start-menu
# shortcuts and the Apps & features entry where they belong; the installed
# command-line tool sends one setting to a loopback stand-in terminal; both
# windows start from their shortcuts and the main one saves config.ini beside
# the exe on closing; a silent install over a running copy ends with exit code
# 2 and replaces nothing; `apply` in the install folder writes its report under
# its default name; a second install over it replaces damaged program files
# and keeps config.ini and reports\; a silent uninstall removes everything but
# those two, and one with /PURGE removes those too.
#
#   scripts/smoke-test-setup.sh dist/CallbackSetup-<version>-win64-setup.exe
#
# The zip it is compared with is the one beside it. Called by
# scripts/test-windows.sh; run alone it starts its own Wine session.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
setup="$(realpath "$1")"
zip_file="${setup%-setup.exe}.zip"
build="$root/build-windows"
# shellcheck source=scripts/windows-env.sh
source "$root/scripts/windows-env.sh"

fail() {
  echo "setup smoke test: $*" >&2
  exit 1
}
# shellcheck source=scripts/windows-smoke-steps.sh
source "$root/scripts/windows-smoke-steps.sh"
[ -f "$zip_file" ] || fail "no zip beside the setup: $zip_file"

# The display (and, run alone, the build's own prefix), then a prefix of our
# own with its own wineserver: nothing installed before.
start_wine_session "$build"
session_prefix="$WINEPREFIX"
work="$(mktemp -d "${TMPDIR:-/tmp}/callbacksetup-setup.XXXXXX")"
terminal_pid=""
cleanup_setup_smoke() {
  [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null || true
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  rm -rf "$work"
  export WINEPREFIX="$session_prefix"
  stop_wine_session
}
trap cleanup_setup_smoke EXIT
export WINEPREFIX="$work/prefix"
wineserver -p 2>/dev/null || true
wineboot -i >/dev/null 2>&1

windows_folder() { winepath -u "$(wine cmd /c echo "%$1%" | tr -d '\r')"; }
install_dir="$(windows_folder LOCALAPPDATA)/Programs/CallbackSetup"
menu_dir="$(windows_folder APPDATA)/Microsoft/Windows/Start Menu/Programs/回调地址设置工具"
install_dir_windows='%LOCALAPPDATA%\Programs\CallbackSetup'
install_dir_windows="$(wine cmd /c echo "$install_dir_windows" | tr -d '\r')"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\CallbackSetup'
version="$(basename "$setup" | sed -n 's/^CallbackSetup-\(.*\)-win64-setup\.exe$/\1/p')"

mkdir "$work/zip"
unzip -q "$zip_file" -d "$work/zip"
shipped="$(find "$work/zip" -mindepth 1 -maxdepth 1 -type d)"

# The program files are the zip's, byte for byte, and the uninstaller.
check_program_files() {
  diff -rq -x config.ini -x reports -x uninstall.exe "$shipped" "$install_dir" >"$work/diff" ||
    fail "$1: the installed files differ from the zip: $(cat "$work/diff")"
  [ -f "$install_dir/uninstall.exe" ] || fail "$1: no uninstall.exe"
}

# One value of the entry as `reg query` prints it.
entry_value() {
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

check_entry_and_shortcuts() {
  [ -f "$menu_dir/回调地址设置工具.lnk" ] || fail "$1: no Start-menu shortcut 回调地址设置工具"
  [ -f "$menu_dir/回调地址批量设置工具.lnk" ] || fail "$1: no Start-menu shortcut 回调地址批量设置工具"
  [ -f "$menu_dir/使用指南.lnk" ] || fail "$1: no Start-menu shortcut 使用指南"
  # The shortcut names the guide in the install folder (shell links hold the path as UTF-16).
  iconv -f UTF-16LE -t UTF-8 -c "$menu_dir/使用指南.lnk" | grep -q 'guide-zh-CN.html' ||
    grep -qa 'guide-zh-CN.html' "$menu_dir/使用指南.lnk" || fail "$1: 使用指南 does not open guide-zh-CN.html"
  check_guide "$install_dir/guide-zh-CN.html"
  wine reg query "$key" >/dev/null 2>&1 || fail "$1: no entry $key"
  local uninstaller="\"$install_dir_windows\\uninstall.exe\""
  local expected value
  while IFS='|' read -r name expected; do
    value="$(entry_value "$name")"
    [ "$value" = "$expected" ] || fail "$1: $name is '$value', not '$expected'"
  done <<EOF
DisplayVersion|$version
DisplayIcon|$install_dir_windows\\CallbackSetup.exe,0
InstallLocation|$install_dir_windows
UninstallString|$uninstaller
QuietUninstallString|$uninstaller /S
EOF
  # reg query prints text in the console's code page; the exported file is UTF-16.
  (cd "$work" && wine reg export "$key" entry.reg /y >/dev/null 2>&1) || fail "$1: reg export failed"
  iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r' >"$work/entry.txt"
  grep -qx '"DisplayName"="回调地址设置工具"' "$work/entry.txt" ||
    fail "$1: DisplayName is not 回调地址设置工具: $(cat "$work/entry.txt")"
  grep -qx '"Publisher"="回调地址设置工具"' "$work/entry.txt" ||
    fail "$1: Publisher is not 回调地址设置工具: $(cat "$work/entry.txt")"
  local size actual
  size=$(($(entry_value EstimatedSize)))
  actual="$(du -sk --apparent-size "$shipped" | cut -f1)"
  [ "$size" -ge $((actual * 9 / 10)) ] && [ "$size" -le $((actual * 11 / 10)) ] ||
    fail "$1: EstimatedSize $size KiB, the files take $actual KiB"
}

# A window started from its Start-menu shortcut shows its title, runs the
# installed exe, and closes on Alt+F4. (pgrep: a grep of ps would find itself.)
# By its path, or by its bare name when it was started in the install folder.
installed_running() { pgrep -f "(Programs.CallbackSetup.|^)$1" >/dev/null; }
start_from_shortcut() {
  local title="$1" exe="$2"
  wine start /unix "$menu_dir/$title.lnk" >/dev/null 2>&1
  window="$(find_window 60 --name "^$title\$")" ||
    fail "no window titled $title within 60 s of its shortcut"
  installed_running "$exe" || fail "$title does not run the installed $exe"
}
close_window() {
  local exe="$1"
  # Alt+F4 again now and then: one sent while the window still settles can be lost.
  for attempt in $(seq 600); do
    ((attempt % 100 == 1)) && { xdotool windowfocus --sync "$window" key alt+F4 2>/dev/null || true; }
    installed_running "$exe" || return 0
    sleep 0.1
  done
  import -window root "${TMPDIR:-/tmp}/smoke-setup-not-closed.png" 2>/dev/null || true
  fail "$exe did not close within 60 s of Alt+F4 (the screen: ${TMPDIR:-/tmp}/smoke-setup-not-closed.png)"
}

# 1. A silent install into the fresh prefix.
wine "$setup" /S || fail "the silent install failed ($?)"
check_program_files "install"
check_entry_and_shortcuts "install"

# 2. The installed command-line tool sends one setting to a loopback terminal.
address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).1"
password="smoke-Pass-2"
heart_url="http://127.0.0.1:9/heart"
body="pass=$password&url=$heart_url&interval=30"
printf 'POST /setDeviceHeartBeat HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nHost: %s:8090\r\nAccept-Encoding: identity\r\n\r\n%s' \
  "${#body}" "$address" "$body" >"$work/expected-request"
python3 "$root/scripts/stand-in-terminal.py" "$address" "$work/request" \
  '{"result":1,"success":true,"msg":"setup smoke answer"}' >"$work/terminal.log" 2>&1 &
terminal_pid=$!
for _ in $(seq 100); do
  grep -q listening "$work/terminal.log" 2>/dev/null && break
  sleep 0.1
done
grep -q listening "$work/terminal.log" || fail "the stand-in terminal did not start: $(cat "$work/terminal.log")"
(cd "$install_dir" && wine callbacksetup-cli.exe set heartbeat --ip "$address" --pass "$password" \
  --url "$heart_url" --interval 30) >"$work/cli.log" 2>&1 ||
  fail "the installed callbacksetup-cli failed: $(cat "$work/cli.log")"
wait "$terminal_pid" || fail "the stand-in terminal failed: $(cat "$work/terminal.log")"
terminal_pid=""
cmp -s "$work/request" "$work/expected-request" ||
  fail "request bytes differ: $(od -c "$work/request" | head -n 20)"

# 3. Both windows from their shortcuts; closing the main one saves beside the exe.
start_from_shortcut 回调地址批量设置工具 CallbackSetupSite.exe
close_window CallbackSetupSite.exe
start_from_shortcut 回调地址设置工具 CallbackSetup.exe
sleep 2 # settled before the close
close_window CallbackSetup.exe
[ -f "$install_dir/config.ini" ] || fail "closing the window wrote no config.ini in the install folder"

# 3b. A running copy: the setup asks to close it; run silently, it ends with
# exit code 2 and replaces nothing.
(cd "$install_dir" && exec wine CallbackSetupSite.exe) >/dev/null 2>&1 &
find_window 60 --name "^回调地址批量设置工具" >/dev/null || fail "the batch window did not start"
rm "$install_dir/libwinpthread-1.dll"  # an install that went ahead would put it back
status=0
wine "$setup" /S >"$work/running.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a silent install over a running copy ended with $status, not 2: $(cat "$work/running.log")"
[ ! -e "$install_dir/libwinpthread-1.dll" ] || fail "the refused install replaced the program files"
cp "$shipped/libwinpthread-1.dll" "$install_dir/"
window="$(find_window 10 --name "^回调地址批量设置工具")"
close_window CallbackSetupSite.exe

# 3c. The command line in the install folder: apply with its default report name.
printf '[IP]\r\nIP=127.0.0.1\r\n[pass]\r\n密码=smoke-Pass-3\r\n新密码=\r\n[config]\r\n获取任务回调=http://127.0.0.1:9/task\r\n' \
  >"$install_dir/config.ini"
apply_address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).3"
printf 'ip,name\r\n%s,大门\r\n' "$apply_address" >"$work/terminals.csv"
run_apply_with_default_report "$install_dir" "$apply_address" installed "$work/terminals.csv"

# 4. Installed over itself: damaged program files come back, the user's stay.
printf '; kept over updates\r\n' >>"$install_dir/config.ini"
cp "$install_dir/config.ini" "$work/config-before"
mkdir -p "$install_dir/reports"
printf 'ip,result\r\n' >"$install_dir/reports/callbacksetup-report-1.csv"
printf 'damaged' >"$install_dir/platforms/qwindows.dll"
rm "$install_dir/libwinpthread-1.dll"
status=0
wine "$setup" /S || status=$?
[ "$status" -eq 0 ] || fail "the second install failed ($status); Windows programs still running: $(ps -eo args | grep -i '[.]exe' | grep -v 'system32' | tr '\n' ';')"
check_program_files "second install"
check_entry_and_shortcuts "second install"
cmp -s "$install_dir/config.ini" "$work/config-before" || fail "the second install changed config.ini"
[ -f "$install_dir/reports/callbacksetup-report-1.csv" ] || fail "the second install removed reports\\"

# 5. A silent uninstall: its copy in the temp folder finishes after it returns.
wine "$install_dir/uninstall.exe" /S || fail "the silent uninstall failed ($?)"
for _ in $(seq 300); do
  if [ ! -e "$install_dir/uninstall.exe" ] && [ ! -e "$menu_dir" ] &&
    ! wine reg query "$key" >/dev/null 2>&1; then
    break
  fi
  sleep 0.2
done
[ ! -e "$menu_dir" ] || fail "the uninstall left the Start-menu folder: $(ls "$menu_dir")"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall left the entry $key"
left="$(cd "$install_dir" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
[ "$left" = "./config.ini ./reports ./reports/callbacksetup-report-1.csv " ] ||
  fail "the uninstall should leave only config.ini and reports\\, left: $left"
cmp -s "$install_dir/config.ini" "$work/config-before" || fail "the uninstall changed config.ini"

# 6. Installed again and removed with the user's files too (the uninstaller's
# box, or /PURGE when silent): nothing is left.
wine "$setup" /S || fail "the third install failed ($?)"
wine "$install_dir/uninstall.exe" /S /PURGE || fail "the purging uninstall failed ($?)"
for _ in $(seq 300); do
  [ ! -e "$install_dir" ] && break
  sleep 0.2
done
[ ! -e "$install_dir" ] || fail "the purging uninstall left: $(cd "$install_dir" && find . -mindepth 1 | tr '\n' ' ')"
echo "setup smoke test passed: $(basename "$setup")"
