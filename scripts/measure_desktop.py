#!/usr/bin/env python3
"""Figures of one desktop run on a virtual X display, as a player would see them.

Builds a tiny scene (a background, one line, a pause, a one-second cross-fade,
a pause, a second line, a click wait) into a game with vrltool, starts a
virtual X display (Xvfb), runs the engine on it and samples its /proc entries:

  - the libraries the program loads (ldd PROGRAM | wc -l),
  - the first paint, from the engine's --trace line, and the CPU time used
    up to it,
  - the CPU time of the cross-fade (the busiest 1.1 s of the run, less the idle
    rate), from the per-thread schedstat counters,
  - VmRSS, VmHWM and Threads from /proc/PID/status at idle, with thread names,
    and the threads again after the window was made larger (scaled picture).

Usage: scripts/measure_desktop.py BUILD_DIR [--runs N]
BUILD_DIR holds the varnel and vrltool programs (use a Release build).
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(os.path.dirname(HERE), "demo")

SCENE = """\
*gra A_PARK,4
一行目の台詞です。
*sleep 3000
!S016=11
*gra A_NIGHT,3
*sleep 3000
二行目の台詞です。
\\
"""


def build_game(vrltool, work):
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "scripts"))
    shutil.copy(os.path.join(DEMO, "scripts", "_config.txt"), os.path.join(src, "scripts"))
    with open(os.path.join(src, "scripts", "main.txt"), "w", encoding="utf-8") as f:
        f.write(SCENE)
    shutil.copytree(os.path.join(DEMO, "pictures"), os.path.join(src, "pictures"))
    game = os.path.join(work, "game")
    subprocess.run([vrltool, "build-game", src, game], check=True, stdout=subprocess.DEVNULL)
    return game


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


def cpu_ns(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def status(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    names = []
    for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            pass
    return fields, names


def resize_window(display, title, width, height):
    """Resizes the game's window through Xlib; False when that is not possible."""
    import ctypes
    import ctypes.util
    if not shutil.which("xwininfo"):
        return False
    tree = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True, text=True).stdout
    ids = [line.split()[0] for line in tree.splitlines() if f'"{title}"' in line]
    lib = ctypes.util.find_library("X11")
    if not ids or not lib:
        return False
    x11 = ctypes.CDLL(lib)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    d = ctypes.c_void_p(x11.XOpenDisplay(display.encode()))
    x11.XResizeWindow(d, ctypes.c_ulong(int(ids[0], 16)), width, height)
    x11.XFlush(d)
    x11.XCloseDisplay(d)
    return True


def one_run(varnel, game, display, work, seconds=9.0):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "QT_", "AT_SPI"))}
    runtime = tempfile.mkdtemp(dir=work)
    env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
    err_path = os.path.join(runtime, "stderr")
    with open(err_path, "w") as err:
        proc = subprocess.Popen([varnel, "--trace", "--config-dir", runtime, "--save-dir", runtime, game],
                                env=env, stderr=err, stdout=subprocess.DEVNULL)
    start = time.monotonic()
    samples = []  # (seconds since start, cpu ns)
    while time.monotonic() - start < seconds and proc.poll() is None:
        samples.append((time.monotonic() - start, cpu_ns(proc.pid)))
        time.sleep(0.01)
    fields, names = status(proc.pid)
    # The same at a scaled size: the picture is then drawn smooth-scaled.
    scaled_threads = None
    if resize_window(display, "ヴァーネル デモ", 1000, 774):
        time.sleep(1.5)
        scaled_threads = int(status(proc.pid)[0].get("Threads", "0"))
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    with open(err_path) as f:
        trace = f.read()
    first_paint = None
    for line in trace.splitlines():
        if "first picture painted" in line:
            first_paint = int(line.split("painted")[1].split("ms")[0])
    # CPU spent up to the first paint: unlike the wall time, hardly changed by
    # other programs competing for the processor.
    start_cpu = None
    if first_paint is not None:
        before = [cpu for t, cpu in samples if t <= first_paint / 1000.0]
        start_cpu = (before[-1] if before else samples[0][1]) / 1e6
    # The fade is the busiest stretch of 1.1 s; the last 3 s are idle.
    idle = [s for s in samples if s[0] >= seconds - 3.0]
    idle_rate = (idle[-1][1] - idle[0][1]) / (idle[-1][0] - idle[0][0])
    busiest = 0
    j = 0
    for i in range(len(samples)):
        while samples[i][0] - samples[j][0] > 1.1:
            j += 1
        if samples[i][0] < 1.0:
            continue  # start-up
        busiest = max(busiest, samples[i][1] - samples[j][1] - idle_rate * (samples[i][0] - samples[j][0]))
    return {
        "first_paint_ms": first_paint,
        "cpu_to_first_paint_ms": start_cpu,
        "fade_cpu_ms": busiest / 1e6,
        "idle_cpu_ms_per_s": idle_rate / 1e6,
        "total_cpu_ms": samples[-1][1] / 1e6,
        "VmRSS": fields.get("VmRSS"),
        "VmHWM": fields.get("VmHWM"),
        "Threads": int(fields.get("Threads", "0")),
        "thread_names": names,
        "Threads_scaled_1000x750": scaled_threads,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    varnel = os.path.abspath(os.path.join(args.build, "varnel"))
    vrltool = os.path.abspath(os.path.join(args.build, "vrltool"))
    libs = subprocess.run(["ldd", varnel], capture_output=True, text=True, check=True).stdout
    print(f"ldd {varnel} | wc -l: {len(libs.splitlines())}")
    work = tempfile.mkdtemp(prefix="varnel-measure-")
    xvfb = None
    try:
        game = build_game(vrltool, work)
        xvfb, display = start_xvfb()
        runs = [one_run(varnel, game, display, work) for _ in range(args.runs)]
        for n, r in enumerate(runs, 1):
            print(f"run {n}: " + ", ".join(f"{k}={v}" for k, v in r.items()))
        for key in ("first_paint_ms", "cpu_to_first_paint_ms", "fade_cpu_ms", "idle_cpu_ms_per_s"):
            values = [r[key] for r in runs if r[key] is not None]
            if values:
                print(f"median {key}: {statistics.median(values):.1f}")
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
