#!/bin/bash
# Remakes the pictures of the batch window and of the handover report that
# README.md and docs/guide-zh-CN.md show, against 40 stand-in terminals on
# loopback addresses (scripts/stand-in-site.py; nothing leaves this computer).
#
#     scripts/docs-pictures.sh [BUILD_DIR]        (default: build)
#     scripts/docs-pictures.sh [BUILD_DIR] --wine PACKAGE_DIR
#
# --wine also takes the window's picture under Wine in a zh-CN locale, from
# the Windows package's folder (build-windows/package/CallbackSetup-<version>-win64,
# which scripts/package-windows.sh stages): docs/site-window-wine.png and
# docs/guide/site-window-wine.png (needs wine and the zh_CN.UTF-8 locale:
# localedef -i zh_CN -f UTF-8 zh_CN.UTF-8).
#
# Build first:
#     cmake --build build --target CallbackSetupSite callbacksetup-cli callbacksetup-handover-pdf
# Needs: xvfb-run, xdotool, ImageMagick (import), chromium, unshare (as root, or
# where unprivileged user namespaces are allowed), pdftoppm, pngquant, python3,
# fonts-noto-cjk.
#
# What it does:
#  1. The list: 40 terminals on 127.3.1.11-50, a site of five buildings. Most
#     take every setting; 127.3.1.15 has another password (the run's is
#     refused: 密码错误), 127.3.1.18 answers without saying whether the setting
#     took (未确认), 127.3.1.20 and 127.3.1.37 are switched off.
#  2. The window under Xvfb at 1000 x 700: the list as opened
#     (docs/guide/site-window-list.png), then 开始 (F5) and, once the report is
#     there, the details of the switched-off 127.3.1.20, found with the filter
#     (docs/guide/site-window-result.png, also docs/site-window.png for README).
#  3. The command line on the same list: apply, then 127.3.1.20 and 127.3.1.37
#     are switched on and apply --retry-failed sends again, then
#     callbacksetup-cli report makes the handover page of both reports. Its top
#     in headless Chromium, in a network namespace of its own that reaches
#     nothing (docs/guide/handover-page.png).
#  4. The same page as PDF, through the window's export code
#     (callbacksetup-handover-pdf), its first page at 60 dpi (docs/guide/handover-pdf.png).
#  5. The command line's console in Chinese: apply over five of the terminals
#     (one refuses, one is switched off), its output drawn as a console shows
#     it (docs/guide/console-apply.png).
# Every picture goes through pngquant: the guide is inlined into the Windows
# zip, whose size is tight.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build_arg=build
wine_package=""
while [ $# -gt 0 ]; do
    case "$1" in
        --wine) wine_package=$(cd "$2" && pwd); shift 2 ;;
        *) build_arg=$1; shift ;;
    esac
done
build=$(cd "$build_arg" && pwd)
for program in site/CallbackSetupSite cli/callbacksetup-cli site/callbacksetup-handover-pdf; do
    [ -x "$build/$program" ] || { echo "missing $build/$program: build it first (see the head of $0)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/docs-pictures.XXXXXX)
stand_in=""
cleanup() {
    [ -n "$stand_in" ] && kill "$stand_in" 2>/dev/null || true
}
trap cleanup EXIT
echo "working in $work"

# The window speaks Chinese whatever the locale; the command line and the
# handover page follow LANG.
if locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then window_lang=zh_CN.UTF-8; else window_lang=C.UTF-8; fi
export HOME="$work/home"
mkdir -p "$HOME" "$work/site"

# 1. The list, the stand-ins' plans, config.ini beside a copy of the window
#    (so it reads and writes nothing of the build's).
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
doors = ["东门", "西门", "南门", "北门", "大厅", "电梯厅", "车库入口", "侧门"]
names = [f"{building}号楼{door}" for building in range(1, 6) for door in doors]
addresses = [f"127.3.1.{11 + i}" for i in range(40)]
other_password, unsure, switched_off = {4}, {7}, {9, 26}
lines = ["IP,名称"] + [f"{ip},{name}" for ip, name in zip(addresses, names)]
open(f"{work}/一号园区.csv", "w", encoding="utf-8").write("\r\n".join(lines) + "\r\n")
for plan, off in (("run", switched_off), ("retry", set())):
    with open(f"{work}/plan-{plan}.csv", "w") as out:
        for i, ip in enumerate(addresses):
            behaviour = ("password:88888888" if i in other_password else "unconfirmed" if i in unsure
                         else "off" if i in off else "password:12345678")
            out.write(f"{ip},{behaviour}\n")
EOF
cat > "$work/site/config.ini" <<EOF
[IP]
IP=
[pass]
密码=12345678
新密码=
[Base64Enable]
注册=1
识别=1
[config]
心跳回调地址=http://192.168.1.5:8888/heartbeat
获取任务回调=http://192.168.1.5:8888/task
任务结果回调=http://192.168.1.5:8888/taskResult
设备拍照回调=http://192.168.1.5:8888/photo
事件回调=http://192.168.1.5:8888/event
二维码回调=http://192.168.1.5:8888/qrcode
识别回调=http://192.168.1.5:8888/identify
人像采集回调=
[Site]
ListFile=$work/一号园区.csv
Width=1000
Height=700
EOF
cp "$build/site/CallbackSetupSite" "$work/site/"

start_stand_in() {
    python3 "$repo/scripts/stand-in-site.py" "$1" > "$work/stand-in.log" 2>&1 &
    stand_in=$!
    for _ in $(seq 50); do
        grep -q listening "$work/stand-in.log" && return
        sleep 0.2
    done
    echo "the stand-in terminals did not start:" >&2
    cat "$work/stand-in.log" >&2
    exit 1
}
stop_stand_in() {
    kill "$stand_in"
    wait "$stand_in" 2>/dev/null || true
    stand_in=""
}

quantize() {  # PNG in place
    pngquant --quality 60-85 --force --strip --output "$1.small" "$1"
    mv "$1.small" "$1"
    echo "$1: $(stat -c %s "$1") bytes"
}

# 2. The window.
start_stand_in "$work/plan-run.csv"
cat > "$work/drive-window.sh" <<'EOF'
#!/bin/bash
# Inside Xvfb: start the window, picture the list, run, open a failed row's details, picture them.
set -euo pipefail
# The window's picture: its frame cut out of the screen, so that a frame Wine
# draws itself is in it too.
picture() {
    eval "$(xdotool getwindowgeometry --shell "$id")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}
cd "$1"
shift
"$@" > window.log 2>&1 &
echo $! > window.pid
id=$(xdotool search --sync --onlyvisible --name "回调地址批量设置工具" | head -1)
sleep 2
picture list.png
xdotool windowfocus --sync "$id"
xdotool key --window "$id" F5
for _ in $(seq 120); do
    ls reports/报告-*.csv > /dev/null 2>&1 && break
    sleep 0.5
done
sleep 1
# The filter finds the switched-off terminal; Enter on its row opens its details,
# which stay on it when the filter is cleared.
xdotool key --window "$id" ctrl+f
xdotool type --window "$id" --delay 50 "127.3.1.20"
sleep 0.5
xdotool key --window "$id" Tab Down Return
sleep 0.5
xdotool key --window "$id" ctrl+f ctrl+a BackSpace
sleep 0.5
xdotool key --window "$id" Tab Right Left
sleep 1
picture result.png
kill "$(cat window.pid)"
EOF
chmod +x "$work/drive-window.sh"
LANG=$window_lang xvfb-run -a -s "-screen 0 1280x800x24" "$work/drive-window.sh" "$work/site" ./CallbackSetupSite
stop_stand_in

# 2w. The same window from the Windows package under Wine, in a zh-CN locale.
if [ -n "$wine_package" ]; then
    (
        # shellcheck source=scripts/windows-env.sh
        source "$repo/scripts/windows-env.sh"
        export LANG=zh_CN.UTF-8
        start_wine_session "$work"
        trap 'cleanup; stop_wine_session' EXIT
        # Wine draws the frames itself, as Windows does, and Chinese captions
        # with the CJK font this computer has.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        for face in Tahoma "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2"; do
            wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
                /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
        done
        mkdir -p "$work/win"
        cp -r "$wine_package"/. "$work/win/"
        sed -e "s|^ListFile=.*|ListFile=$(winepath -w "$work/一号园区.csv" | sed 's/\\/\\\\/g')|" \
            -e 's/$/\r/' "$work/site/config.ini" > "$work/win/config.ini"
        start_stand_in "$work/plan-run.csv"
        "$work/drive-window.sh" "$work/win" wine CallbackSetupSite.exe
        stop_stand_in
    )
fi

# 3. The command line and the handover page.
cli=$build/cli/callbacksetup-cli
export LANG=zh_CN.UTF-8
start_stand_in "$work/plan-run.csv"
"$cli" apply --config "$work/site/config.ini" --terminals "$work/一号园区.csv" --report "$work/run.csv" || true
stop_stand_in
start_stand_in "$work/plan-retry.csv"
"$cli" apply --config "$work/site/config.ini" --terminals "$work/一号园区.csv" --retry-failed "$work/run.csv" \
    --report "$work/retry.csv" || true
stop_stand_in
"$cli" report "$work/run.csv" "$work/retry.csv" --title "一号园区" --out "$work/handover.html"
if [ "$(id -u)" = 0 ]; then no_network=(unshare --net); else no_network=(unshare --user --map-root-user --net); fi
"${no_network[@]}" chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/chromium" \
    --window-size=1000,1000 --screenshot="$work/handover-page.png" "file://$work/handover.html" 2> "$work/chromium.log"

# 4. The PDF as the window exports it, and its first page.
QT_QPA_PLATFORM=offscreen "$build/site/callbacksetup-handover-pdf" "$work/handover.pdf" "一号园区" "$work/run.csv" "$work/retry.csv"
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/handover.pdf" "$work/handover-pdf"

# 5. The console of a small apply, in Chinese, drawn in a console's colours
#    (by Chromium, as ImageMagick's label gives up on some lines of CJK text).
mkdir -p "$work/console"
head -n 5 "$work/一号园区.csv" > "$work/console/terminals.csv"
printf '127.3.1.11,password:12345678\n127.3.1.12,password:12345678\n127.3.1.13,off\n127.3.1.14,password:88888888\n' \
    > "$work/plan-console.csv"
start_stand_in "$work/plan-console.csv"
(
    cd "$work/console"
    echo "> callbacksetup-cli apply --config config.ini --terminals terminals.csv"
    cp "$work/site/config.ini" config.ini
    status=0
    "$cli" apply --config config.ini --terminals terminals.csv 2>&1 || status=$?
    echo "> echo %errorlevel%"
    echo "$status"
) > "$work/console.txt"
stop_stand_in
python3 - "$work/console.txt" "$work/console.html" <<'PY'
import html, sys
text = open(sys.argv[1], encoding="utf-8").read()
open(sys.argv[2], "w", encoding="utf-8").write(
    '<!doctype html><meta charset="utf-8"><body style="margin:0;background:#1e1e1e">'
    '<pre style="margin:0;padding:10px;color:#d4d4d4;font:14px/1.45 \'Noto Sans Mono CJK SC\',monospace">'
    + html.escape(text) + "</pre>")
PY
lines=$(wc -l < "$work/console.txt")
"${no_network[@]}" chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/chromium" \
    --window-size=900,$((lines * 21 + 24)) --screenshot="$work/console-apply.png" "file://$work/console.html" 2>> "$work/chromium.log"
cp "$work/console-apply.png" "$repo/docs/guide/console-apply.png"

cp "$work/site/list.png" "$repo/docs/guide/site-window-list.png"
cp "$work/site/result.png" "$repo/docs/guide/site-window-result.png"
cp "$work/handover-page.png" "$repo/docs/guide/handover-page.png"
cp "$work/handover-pdf.png" "$repo/docs/guide/handover-pdf.png"
for picture in site-window-list site-window-result handover-page handover-pdf console-apply; do
    quantize "$repo/docs/guide/$picture.png"
done
cp "$repo/docs/guide/site-window-result.png" "$repo/docs/site-window.png"
if [ -n "$wine_package" ]; then
    cp "$work/win/result.png" "$repo/docs/guide/site-window-wine.png"
    quantize "$repo/docs/guide/site-window-wine.png"
    cp "$repo/docs/guide/site-window-wine.png" "$repo/docs/site-window-wine.png"
fi
echo "the run's files stay in $work"
