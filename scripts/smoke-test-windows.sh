#!/usr/bin/env bash
# Runs the portable zip once as an operator would, under Wine on a virtual X
# display: unpacked into an empty folder with a Chinese name, the window
# appears with its title, one click of the task-address button reaches a
# loopback stand-in terminal with the exact request bytes and the answer is
# logged, the frame's edges resize nothing while maximizing works, and closing
# the window writes config.ini beside the exe with the password protected.
# Then the batch window opens a list of one terminal, F5 sends it the same
# setting with that protected password, and the finished report lands in
# reports\ beside the exe.
#
#   scripts/smoke-test-windows.sh dist/CallbackSetup-<version>-win64.zip [screenshot.png]
#
# Called by scripts/test-windows.sh; run alone it starts its own Wine session.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zip_file="$(realpath "$1")"
screenshot="${2:+$(realpath -m "$2")}"
build="$root/build-windows"
# shellcheck source=scripts/windows-env.sh
source "$root/scripts/windows-env.sh"

fail() {
  echo "smoke test: $*" >&2
  [ -n "${work:-}" ] && [ -f "$work/wine.log" ] && sed 's/^/  wine: /' "$work/wine.log" >&2
  exit 1
}

start_wine_session "$build"
# No window manager runs on the virtual display: let Wine draw and handle the
# window frames itself, as Windows does, and draw Chinese captions with the
# CJK font the build machine has.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
for face in Tahoma "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2"; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
done

work="$(mktemp -d "$build/smoke.XXXXXX")"
terminal_pid=""
app_pid=""
cleanup_smoke() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null || true
  rm -rf "$work"
  stop_wine_session
}
trap cleanup_smoke EXIT

# shellcheck source=scripts/windows-smoke-steps.sh
source "$root/scripts/windows-smoke-steps.sh"

folder="$work/回调地址 设置工具"
mkdir -p "$folder"
unzip -q "$zip_file" -d "$folder"
app_dir="$(dirname "$(find "$folder" -name CallbackSetup.exe | head -n 1)")"
[ -f "$app_dir/CallbackSetup.exe" ] || fail "no CallbackSetup.exe in the zip"

# A loopback address of its own, so nothing else on port 8090 answers.
address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).1"
password="smoke-Pass-1"
task_url="http://127.0.0.1:9/task"
printf '[IP]\r\nIP=%s\r\n[pass]\r\n密码=%s\r\n新密码=\r\n[config]\r\n获取任务回调=%s\r\n' \
  "$address" "$password" "$task_url" >"$app_dir/config.ini"

body="pass=$password&url=$task_url"
printf 'POST /setTaskInterfaceAddress HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nHost: %s:8090\r\nAccept-Encoding: identity\r\n\r\n%s' \
  "${#body}" "$address" "$body" >"$work/expected-request"
answer='{"result":1,"success":true,"msg":"smoke test answer"}'

# The stand-in terminal: one connection, the whole request recorded, one answer.
python3 "$root/scripts/stand-in-terminal.py" "$address" "$work/request" "$answer" >"$work/terminal.log" 2>&1 &
terminal_pid=$!
for _ in $(seq 100); do
  grep -q listening "$work/terminal.log" 2>/dev/null && break
  sleep 0.1
done
grep -q listening "$work/terminal.log" || fail "the stand-in terminal did not start: $(cat "$work/terminal.log")"

(cd "$app_dir" && exec wine CallbackSetup.exe) >"$work/wine.log" 2>&1 &
app_pid=$!
window="$(find_window 60 --name '^回调地址设置工具$')" ||
  fail "no window titled 回调地址设置工具 within 60 s"
sleep 1  # the first paint

geometry() { xdotool getwindowgeometry --shell "$window" | tr '\n' ' '; }
eval "$(xdotool getwindowgeometry --shell "$window")"
# The X window holds the whole frame; the client area (592 x 544) sits at its bottom.
border=$(((WIDTH - 592) / 2))
client_x=$((X + border))
client_y=$((Y + HEIGHT - border - 544))
before="$(geometry)"

# One click on setTask (client 551,161): the exact request reaches the terminal.
xdotool mousemove --sync $((client_x + 551)) $((client_y + 161)) click 1
for _ in $(seq 200); do
  [ -f "$work/request" ] && break
  sleep 0.1
done
[ -f "$work/request" ] || fail "the click on setTask reached no terminal"
cmp -s "$work/request" "$work/expected-request" ||
  fail "request bytes differ: $(od -c "$work/request" | head -n 20)"
wait "$terminal_pid" || fail "the stand-in terminal failed: $(cat "$work/terminal.log")"
terminal_pid=""

if [ -n "$screenshot" ]; then
  sleep 1
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot"
fi

# The answer is logged: copy the log's text through the clipboard.
logged=""
for _ in $(seq 20); do
  xdotool mousemove --sync $((client_x + 294)) $((client_y + 493)) click 1 key ctrl+a ctrl+c
  sleep 0.3
  logged="$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)"
  [[ "$logged" == *"smoke test answer"* ]] && break
  sleep 0.3
done
[[ "$logged" == *"smoke test answer"* ]] || fail "the answer is not in the log: '$logged'"


# The frame: dragging an edge or a corner resizes nothing; a double click on
# the caption maximizes and a second one restores.
right=$((X + WIDTH - 2))
bottom=$((Y + HEIGHT - 2))
xdotool mousemove --sync "$right" $((Y + HEIGHT / 2)) mousedown 1 \
  mousemove $((right + 40)) $((Y + HEIGHT / 2 + 10)) mousemove $((right + 80)) $((Y + HEIGHT / 2 + 20)) mouseup 1
xdotool mousemove --sync "$right" "$bottom" mousedown 1 \
  mousemove $((right + 40)) $((bottom + 30)) mousemove $((right + 80)) $((bottom + 60)) mouseup 1
sleep 0.5
[ "$(geometry)" = "$before" ] || fail "an edge drag changed the window: $before -> $(geometry)"
caption_y=$(((Y + client_y) / 2))
xdotool mousemove --sync $((client_x + 200)) "$caption_y" click --repeat 2 --delay 80 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -ge 1280 ] || fail "a double click on the caption did not maximize: $(geometry)"
xdotool mousemove --sync 200 $((border + 8)) click --repeat 2 --delay 80 1
sleep 1
[ "$(geometry)" = "$before" ] || fail "restoring did not bring back the window: $before -> $(geometry)"

# Closing saves: config.ini beside the exe, the password protected by DPAPI.
xdotool windowfocus --sync "$window" key alt+F4
closed_at=$(date +%s%N)
timeout 30 tail -s 0.05 --pid="$app_pid" -f /dev/null || fail "the window did not close"
wait "$app_pid" || true
app_pid=""
echo "window closed in $((($(date +%s%N) - closed_at) / 1000000)) ms"
config="$app_dir/config.ini"
grep -q "^密码=enc:dpapi:" "$config" || fail "no DPAPI password in config.ini: $(cat "$config")"
grep -q "$password" "$config" && fail "the password is stored in the clear"
grep -q "^IP=$address" "$config" || fail "the IP was not saved"
grep -q "^获取任务回调=$task_url" "$config" || fail "the task address was not saved"

# The batch window: the list file named in config.ini's [Site] section, one
# run with F5, the report in reports\ beside the exe.
site_address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).2"
printf 'ip,name\r\n%s,大门\r\n' "$site_address" >"$folder/site.csv"
printf '\r\n[Site]\r\nListFile=%s\r\n' "$(winepath -w "$folder/site.csv")" >>"$config"
sed "s/Host: $address:8090/Host: $site_address:8090/" "$work/expected-request" >"$work/expected-site-request"
python3 "$root/scripts/stand-in-terminal.py" "$site_address" "$work/site-request" "$answer" >"$work/terminal.log" 2>&1 &
terminal_pid=$!
for _ in $(seq 100); do
  grep -q listening "$work/terminal.log" 2>/dev/null && break
  sleep 0.1
done
grep -q listening "$work/terminal.log" || fail "the second stand-in terminal did not start: $(cat "$work/terminal.log")"

(cd "$app_dir" && exec wine CallbackSetupSite.exe) >"$work/wine.log" 2>&1 &
app_pid=$!
window="$(find_window 60 --name '^回调地址批量设置工具 - site\.csv$')" ||
  fail "no window titled 回调地址批量设置工具 - site.csv within 60 s"
sleep 1
xdotool windowfocus --sync "$window" key F5
for _ in $(seq 200); do
  [ -f "$work/site-request" ] && break
  sleep 0.1
done
[ -f "$work/site-request" ] || fail "F5 in the batch window reached no terminal"
cmp -s "$work/site-request" "$work/expected-site-request" ||
  fail "batch request bytes differ: $(od -c "$work/site-request" | head -n 20)"
wait "$terminal_pid" || fail "the second stand-in terminal failed: $(cat "$work/terminal.log")"
terminal_pid=""
report=""
for _ in $(seq 100); do
  report="$(find "$app_dir/reports" -name '报告-*.csv' 2>/dev/null | head -n 1)"
  [ -n "$report" ] && break
  sleep 0.1
done
[ -n "$report" ] || fail "no finished report in reports\\: $(ls -R "$app_dir")"
grep -q "^$site_address,大门,task,ok," "$report" || fail "the report has no ok task row: $(cat "$report")"
if [ -n "$screenshot" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "${screenshot%.png}-site.png"
fi
xdotool windowfocus --sync "$window" key alt+F4
timeout 30 tail -s 0.05 --pid="$app_pid" -f /dev/null || fail "the batch window did not close"
wait "$app_pid" || true
app_pid=""

# The command line from the unzipped folder, as an installer types it there:
# `apply` with the report under its default name in the working folder.
run_apply_with_default_report "$app_dir" "$site_address" 3 "$folder/site.csv"

# The guide ships as one page that needs nothing beside it.
check_guide "$app_dir/guide-zh-CN.html"
echo "smoke test passed: $(basename "$zip_file") in '$(basename "$folder")'"
