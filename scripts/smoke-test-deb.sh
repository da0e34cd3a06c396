#!/usr/bin/env bash
# Installs the .deb with apt into a fresh Debian 12 root and uses it there as
# a user of that machine would, who cannot write /usr/bin: callbacksetup-cli
# tells the package's version, `set heartbeat` reaches a stand-in terminal on
# a loopback address, both windows start on a virtual X display, and the
# window keeps its settings in ~/.config/callbacksetup/config.ini. lintian
# must find no error in the package.
#
#   scripts/smoke-test-deb.sh [dist/callbacksetup_<version>_<arch>.deb]
#
# The fresh root is a copy of ${FRESH_ROOT:-/tmp/fresh-ci/root} when that
# exists, else of /tmp/deb-root, which debootstrap makes once. Needs root
# (chroot and mounts).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="$(realpath "${1:-$(ls "$root"/dist/callbacksetup_*.deb | sort -V | tail -n 1)}")"
[ "$(id -u)" = 0 ] || { echo "smoke test: run as root (chroot and mounts)" >&2; exit 2; }
"$root/scripts/install-deps.sh" debootstrap lintian xvfb xdotool python3

fail() {
  echo "smoke test: $*" >&2
  for log in "$work"/*.log; do [ -s "$log" ] && sed "s|^|  $(basename "$log" .log): |" "$log" >&2; done
  exit 1
}

# lintian: errors fail the test; its warnings are printed for the record.
lintian --tag-display-limit 0 "$deb" >"/tmp/lintian.$$" 2>&1 || true
if grep -q '^E:' "/tmp/lintian.$$"; then
  cat "/tmp/lintian.$$" >&2; rm -f "/tmp/lintian.$$"
  echo "smoke test: lintian finds errors in $(basename "$deb")" >&2; exit 1
fi
sed 's/^/lintian: /' "/tmp/lintian.$$"; rm -f "/tmp/lintian.$$"

base="${FRESH_ROOT:-/tmp/fresh-ci/root}"
if [ ! -x "$base/bin/bash" ]; then
  base=/tmp/deb-root
  if [ ! -x "$base/bin/bash" ]; then
    mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    [ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
    echo "making a Debian 12 root in $base once (a few minutes)"
    debootstrap --variant=minbase bookworm "$base.new" "$mirror" >/tmp/deb-root.log 2>&1 ||
      { rm -rf "$base.new"; echo "smoke test: debootstrap failed (/tmp/deb-root.log)" >&2; exit 1; }
    mv "$base.new" "$base"
  fi
fi

work="$(mktemp -d /tmp/deb-smoke.XXXXXX)"
fresh="$work/root"
pids=()  # each started through setsid: the group goes with it
forget() { local kept=() pid; for pid in "${pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done; pids=("${kept[@]}"); }
cleanup() {
  local pid mount
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  for mount in tmp/.X11-unix dev/pts dev proc; do
    mountpoint -q "$fresh/$mount" 2>/dev/null && umount "$fresh/$mount"
  done
  # Never remove a root that still has the machine's /dev or /proc inside.
  if findmnt -rn -o TARGET | grep -q "^$fresh/"; then
    echo "smoke test: $fresh still has mounts, left in place" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
cp -a "$base" "$fresh"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$fresh/etc/apt/sources.list.d/" && rm -f "$fresh/etc/apt/sources.list"
else
  cp /etc/apt/sources.list "$fresh/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$fresh/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$fresh/proc"
mount --bind /dev "$fresh/dev"
mount --bind /dev/pts "$fresh/dev/pts"

in_root() { chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
as_user() { in_root runuser -u tester -- env HOME=/home/tester ${display:+DISPLAY=$display} "$@"; }

# The package alone: apt must find everything it needs from its dependencies.
cp "$deb" "$fresh/tmp/" && chmod 644 "$fresh/tmp/$(basename "$deb")"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || fail "apt-get update failed"
in_root sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./$(basename "$deb")" \
  >>"$work/apt.log" 2>&1 || fail "apt install of $(basename "$deb") failed"
for program in CallbackSetup CallbackSetupSite callbacksetup-cli; do
  in_root test -x "/usr/bin/$program" || fail "no /usr/bin/$program"
  missing="$(in_root ldd "/usr/bin/$program" | grep 'not found' || true)"
  [ -z "$missing" ] || fail "/usr/bin/$program misses libraries: $missing"
done
rm -f "$work/apt.log"
in_root useradd -m tester
as_user test ! -w /usr/bin || fail "the test user can write /usr/bin"
in_root grep -q 'src="data:image/png;base64,' /usr/share/doc/callbacksetup/guide-zh-CN.html ||
  fail "no guide page with its pictures in /usr/share/doc/callbacksetup"

version="$(dpkg-deb -f "$deb" Version)"
[ "$(as_user callbacksetup-cli --version)" = "$version" ] ||
  fail "callbacksetup-cli --version says '$(as_user callbacksetup-cli --version)', the package $version"

# The stand-in terminal on a loopback address of its own: one request recorded, one answer.
address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).1"
setsid python3 "$root/scripts/stand-in-terminal.py" "$address" "$work/request" '{"result":1,"success":true}' \
  >"$work/terminal.log" 2>&1 &
terminal=$!
pids+=("$terminal")
for _ in $(seq 100); do grep -q listening "$work/terminal.log" 2>/dev/null && break; sleep 0.1; done
as_user callbacksetup-cli set heartbeat --ip "$address" --pass smoke-Pass-1 \
  --url http://127.0.0.1:9/heart --interval 30 >"$work/cli.log" 2>&1 || fail "set heartbeat failed"
wait "$terminal" || fail "the stand-in terminal got no request"
forget "$terminal"
head -n 1 "$work/request" | grep -q '^POST /setDeviceHeartBeat ' || fail "not a heartbeat request"
grep -q 'pass=smoke-Pass-1&url=http://127.0.0.1:9/heart&interval=30$' "$work/request" ||
  fail "heartbeat body differs: $(tail -n 1 "$work/request")"

# A virtual display; the root reaches it through the X socket folder.
setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(cat "$work/display")"
mkdir -p "$fresh/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$fresh/tmp/.X11-unix"

# Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW).
close_window() {
  DISPLAY="$display" python3 - "$1" <<'PY'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("padding", ctypes.c_long * 19)]
display = x11.XOpenDisplay(None)
window = int(sys.argv[1])
event = ClientMessage(type=33, window=window, format=32,  # 33: ClientMessage
                      message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x11.XFlush(display)
PY
}

# Starts a window, checks it shows and stays up for a few seconds, closes it.
run_window() {
  local program="$1" window pid
  setsid bash -c "$(declare -f in_root as_user); fresh='$fresh' display='$display' as_user $program" \
    >"$work/$program.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  window="$(DISPLAY="$display" timeout 30 xdotool search --sync --onlyvisible --class "^$program\$" | head -n 1)" ||
    fail "$program showed no window within 30 s"
  sleep 3
  kill -0 "$pid" 2>/dev/null || fail "$program ended by itself"
  close_window "$window"
  timeout 20 tail -s 0.1 --pid="$pid" -f /dev/null || fail "$program did not close"
  wait "$pid" || fail "$program exited with an error"
  forget "$pid"
  rm -f "$work/$program.log"
}

config=/home/tester/.config/callbacksetup/config.ini
in_root test ! -e "$config" || fail "$config exists before the window ran"
run_window CallbackSetup
in_root test -f "$config" || fail "closing the window saved no $config"
in_root test ! -e /usr/bin/config.ini || fail "a config.ini was written into /usr/bin"
in_root grep -q '^密码=enc:sodium:' "$config" || fail "no protected password in $config"
[ "$(in_root stat -c '%U %a' "$(dirname "$config")")" = "tester 700" ] ||
  fail "$(dirname "$config") is not the user's own: $(in_root stat -c '%U %a' "$(dirname "$config")")"
# The next start reads that file: a value put there survives the next close.
as_user sed -i "s|^IP=.*|IP=$address|" "$config"
run_window CallbackSetup
in_root grep -q "^IP=$address\$" "$config" || fail "the window did not keep the IP from $config"
run_window CallbackSetupSite
echo "smoke test passed: $(basename "$deb") in a fresh Debian 12 root"
