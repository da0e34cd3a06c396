#!/usr/bin/python3
"""Start-up time and peak memory of the tool next to an anchor program, side by side.

Usage: measure.py PROGRAM ANCHOR [--runs N] [--rounds R] [--env NAME=VALUE ...]

Both programs start alternately under one private Xvfb (no window manager), each from its own
empty temporary folder with HOME and XDG_CONFIG_HOME pointing there, so no config.ini and no key
file is found. One run measures the time from spawn until the program's first top-level window
is mapped, and its peak resident memory (VmHWM) 400 ms after that. A round is one warm-up run of
each program and then N alternating runs; it reports the medians and the two ratios
PROGRAM / ANCHOR. With R rounds the spread of the ratios over the rounds closes the output.

On a busy machine the wall-clock time mostly measures the wait for a processor. So each run also
records the processor time the program's main thread had used when the map was seen (from
/proc/PID/schedstat), which other processes disturb far less; its ratio is printed beside the
wall-clock one.
Needs Debian's xvfb and python3-xlib.
"""
import os, shutil, signal, statistics, subprocess, sys, tempfile, time
from Xlib import X, display as xdisplay


def start_xvfb():
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                          "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    num = b""
    while not num.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        num += chunk
    os.close(r)
    return p, ":" + num.decode().strip()


def main_thread_cpu(pid):
    """Processor time in seconds that the process's main thread has run so far."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return None


def one_run(exe, disp_name, extra_env):
    d = xdisplay.Display(disp_name)
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    work = tempfile.mkdtemp(prefix="startup-")
    local = os.path.join(work, os.path.basename(exe))
    shutil.copy2(exe, local)
    env = dict(os.environ, DISPLAY=disp_name, HOME=work, XDG_CONFIG_HOME=work, **extra_env)
    env.pop("QT_QPA_PLATFORM", None)
    t0 = time.perf_counter()
    p = subprocess.Popen([local], cwd=work, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = cpu = None
    deadline = t0 + 20
    while time.perf_counter() < deadline:
        while d.pending_events():
            ev = d.next_event()
            if ev.type == X.MapNotify and mapped is None:
                mapped = time.perf_counter() - t0
                cpu = main_thread_cpu(p.pid)
        if mapped is not None:
            break
        time.sleep(0.001)
    time.sleep(0.4)
    hwm = None
    try:
        with open(f"/proc/{p.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    hwm = int(line.split()[1]) / 1024.0
    except OSError:
        pass
    p.send_signal(signal.SIGKILL)
    p.wait()
    d.close()
    shutil.rmtree(work, ignore_errors=True)
    return mapped, hwm, cpu


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def one_round(prog, anchor, disp, runs, extra_env):
    res = {prog: [], anchor: []}
    one_run(prog, disp, extra_env)
    one_run(anchor, disp, extra_env)  # warm-up: page cache, fontconfig cache
    for _ in range(runs):
        for exe in (prog, anchor):
            res[exe].append(one_run(exe, disp, extra_env))
    return [tuple(median(r[k] for r in res[exe]) for k in range(3)) for exe in (prog, anchor)]


def main():
    args = sys.argv[1:]
    runs, rounds, extra_env = 7, 1, {}
    while "--runs" in args:
        i = args.index("--runs"); runs = int(args[i + 1]); del args[i:i + 2]
    while "--rounds" in args:
        i = args.index("--rounds"); rounds = int(args[i + 1]); del args[i:i + 2]
    while "--env" in args:
        i = args.index("--env"); name, _, value = args[i + 1].partition("="); del args[i:i + 2]
        extra_env[name] = value
    if len(args) != 2:
        sys.exit(__doc__)
    prog, anchor = [os.path.abspath(a) for a in args]
    xvfb, disp = start_xvfb()
    time_ratios, memory_ratios, cpu_ratios = [], [], []
    try:
        for n in range(rounds):
            (ps, pm, pc), (as_, am, ac) = one_round(prog, anchor, disp, runs, extra_env)
            time_ratios.append(ps / as_)
            memory_ratios.append(pm / am)
            cpu_ratios.append(pc / ac)
            print(f"round {n + 1}: program {ps * 1000:.0f} ms ({pc * 1000:.0f} ms main-thread CPU) "
                  f"{pm:.1f} MiB, anchor {as_ * 1000:.0f} ms ({ac * 1000:.0f} ms CPU) {am:.1f} MiB; "
                  f"start-up ratio {ps / as_:.2f} (CPU {pc / ac:.2f}), memory ratio {pm / am:.2f}",
                  flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
    if rounds > 1:
        print(f"start-up ratio: median {statistics.median(time_ratios):.2f}, "
              f"range {min(time_ratios):.2f} to {max(time_ratios):.2f} over {rounds} rounds")
        print(f"main-thread CPU to mapped ratio: median {statistics.median(cpu_ratios):.2f}, "
              f"range {min(cpu_ratios):.2f} to {max(cpu_ratios):.2f} over {rounds} rounds")
        print(f"memory ratio: median {statistics.median(memory_ratios):.2f}, "
              f"range {min(memory_ratios):.2f} to {max(memory_ratios):.2f} over {rounds} rounds")


if __name__ == "__main__":
    main()
