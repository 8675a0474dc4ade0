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

With --screen WxH the virtual display has that size (default 1024x768, where
the window shows the picture at 1:1); with --fullscreen the game starts full
screen (SMode=1 in its settings file), so the picture is scaled to the screen.
--fade-only leaves out the thread and memory figures and reports the fade: its
CPU time, the fade steps the engine showed of those it meant to (a step left
out means the engine fell behind), and the frames painted against the display's
refreshes, from the engine's trace. The CPU time of the X server over the fade
is shown too: with the software drawing it copies each painted frame.
--compare WxH[,WxH...] runs the fade at 1:1 and full screen at each size in turn
and prints them side by side. On a machine busy with other work, run it raised
(nice -n -10) so that the figures are the program's and not the queue's.

Usage: scripts/measure_desktop.py BUILD_DIR [--runs N] [--screen WxH] [--fullscreen]
       [--fade-only] [--compare 1920x1080,3840x2160] [--env NAME=VALUE ...] [--vrltool PATH]
BUILD_DIR holds the varnel and vrltool programs (use a Release build); --vrltool
names another vrltool when only varnel was built there.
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


def start_xvfb(screen="1024x768"):
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen + "x24", "-nolisten", "tcp"],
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


def resize_window(display, title, width, height, x=None, y=None):
    """Resizes the game's window through Xlib (and moves it when x and y are given);
    False when that is not possible."""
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
    if x is None:
        x11.XResizeWindow(d, ctypes.c_ulong(int(ids[0], 16)), width, height)
    else:
        x11.XMoveResizeWindow(d, ctypes.c_ulong(int(ids[0], 16)), x, y, width, height)
    x11.XFlush(d)
    x11.XCloseDisplay(d)
    return True


def write_fullscreen_setting(config_dir):
    """Makes the demo start full screen: SMode=1 under its MAKER_REG and GAME_ID."""
    folder = os.path.join(config_dir, "Software")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "VarnelProject.ini"), "w") as f:
        f.write("[VarnelDemo]\nSMode=1\n")


def fade_figures(trace):
    """The engine's own account of the fade, from its trace lines."""
    out = {}
    for line in trace.splitlines():
        if "cross-fade:" in line and "steps shown" in line:
            # "cross-fade: 129 of 129 steps shown in 1032 ms"
            words = line.split("cross-fade:")[1].split()
            out["fade_steps_shown"] = int(words[0])
            out["fade_steps_meant"] = int(words[2])
            out["fade_ms"] = int(words[6])
        if "desktop: cross-fade painted" in line:
            # "desktop: cross-fade painted 61 frames of 62 refreshes in 1030 ms"
            words = line.split("painted")[1].split()
            out["fade_frames_painted"] = int(words[0])
            out["fade_refreshes"] = int(words[3])
        if "desktop: drawing" in line:
            out["drawing"] = line.split("desktop: drawing")[1].strip()
    return out


def one_run(varnel, game, display, work, screen, seconds=9.0, fullscreen=False, fade_only=False, extra_env=None,
            xvfb_pid=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "QT_", "AT_SPI", "VARNEL_"))}
    runtime = tempfile.mkdtemp(dir=work)
    env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
    env.update(extra_env or {})
    if fullscreen:
        write_fullscreen_setting(runtime)
    err_path = os.path.join(runtime, "stderr")
    with open(err_path, "w") as err:
        proc = subprocess.Popen([varnel, "--trace", "--config-dir", runtime, "--save-dir", runtime, game],
                                env=env, stderr=err, stdout=subprocess.DEVNULL)
    start = time.monotonic()
    if fullscreen:
        # A virtual display has no window manager to make a full-screen window
        # cover the screen; do what one would.
        width, height = (int(n) for n in screen.split("x"))
        while time.monotonic() - start < 2.0 and not resize_window(display, "ヴァーネル デモ", width, height, 0, 0):
            time.sleep(0.05)
    samples = []  # (seconds since start, cpu ns, X server cpu ns)
    while time.monotonic() - start < seconds and proc.poll() is None:
        samples.append((time.monotonic() - start, cpu_ns(proc.pid), cpu_ns(xvfb_pid) if xvfb_pid else 0))
        time.sleep(0.01)
    fields, names = status(proc.pid)
    window = window_size(display)
    # The same at a scaled size: the picture is then drawn smooth-scaled.
    scaled_threads = None
    if not fade_only and resize_window(display, "ヴァーネル デモ", 1000, 774):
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
        before = [cpu for t, cpu, _ in samples if t <= first_paint / 1000.0]
        start_cpu = (before[-1] if before else samples[0][1]) / 1e6
    # The fade is the busiest stretch of 1.1 s; the last 3 s are idle.
    idle = [s for s in samples if s[0] >= seconds - 3.0]
    idle_rate = (idle[-1][1] - idle[0][1]) / (idle[-1][0] - idle[0][0])
    idle_x = (idle[-1][2] - idle[0][2]) / (idle[-1][0] - idle[0][0])
    busiest = 0
    busiest_x = 0
    j = 0
    for i in range(len(samples)):
        while samples[i][0] - samples[j][0] > 1.1:
            j += 1
        if samples[i][0] < 1.0:
            continue  # start-up
        used = samples[i][1] - samples[j][1] - idle_rate * (samples[i][0] - samples[j][0])
        if used > busiest:
            busiest = used
            busiest_x = samples[i][2] - samples[j][2] - idle_x * (samples[i][0] - samples[j][0])
    figures = fade_figures(trace)
    if fade_only:
        return dict({"fade_cpu_ms": busiest / 1e6, "xserver_fade_cpu_ms": busiest_x / 1e6,
                     "idle_cpu_ms_per_s": idle_rate / 1e6, "window": window}, **figures)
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
        **figures,
    }


def window_size(display):
    """The size of the game's window as the X server has it, "WxH"; None when unknown."""
    if not shutil.which("xwininfo"):
        return None
    tree = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"ヴァーネル デモ"' in line:
            geometry = line.split(")")[-1].split()
            if geometry:
                return geometry[0].split("+")[0]
    return None


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


FADE_KEYS = ("fade_cpu_ms", "xserver_fade_cpu_ms", "fade_steps_shown", "fade_steps_meant", "fade_frames_painted",
             "fade_refreshes")


def measure(varnel, game, work, screen, fullscreen, runs, fade_only, extra_env):
    xvfb, display = start_xvfb(screen)
    try:
        return [one_run(varnel, game, display, work, screen, fullscreen=fullscreen, fade_only=fade_only,
                        extra_env=extra_env, xvfb_pid=xvfb.pid) for _ in range(runs)]
    finally:
        xvfb.terminate()
        xvfb.wait()


def median_of(runs, key):
    values = [r[key] for r in runs if r.get(key) is not None]
    return statistics.median(values) if values else None


def compare(varnel, game, work, sizes, runs, extra_env):
    """The fade at 1:1 and full screen at each size, side by side."""
    cases = [("1:1 window", "1024x768", False)] + [(f"full screen {s}", s, True) for s in sizes]
    rows = []
    for name, screen, fullscreen in cases:
        load = load_average()
        result = measure(varnel, game, work, screen, fullscreen, runs, True, extra_env)
        for n, r in enumerate(result, 1):
            print(f"{name} run {n}: " + ", ".join(f"{k}={v}" for k, v in r.items()), flush=True)
        rows.append((name, result, load))
    base = median_of(rows[0][1], "fade_cpu_ms")
    print()
    # CPU per painted frame does not depend on how many frames a busy machine
    # let through; the fade's figure at every refresh painted is that times the refreshes.
    print(f"{'case':<24}{'CPU ms':>8}{'x 1:1':>7}{'ms/frame':>9}{'X srv ms':>10}{'steps':>10}{'painted':>10}"
          "  drawing; load")
    for name, result, load in rows:
        cpu = median_of(result, "fade_cpu_ms")
        ratio = f"{cpu / base:.2f}" if cpu is not None and base else "-"
        xs = median_of(result, "xserver_fade_cpu_ms")
        steps = f"{median_of(result, 'fade_steps_shown')}/{median_of(result, 'fade_steps_meant')}"
        painted = f"{median_of(result, 'fade_frames_painted')}/{median_of(result, 'fade_refreshes')}"
        drawing = result[0].get("drawing", "?")
        frames = median_of(result, "fade_frames_painted")
        per_frame = f"{cpu / frames:.2f}" if cpu is not None and frames else "-"
        print(f"{name:<24}{cpu or 0:>8.0f}{ratio:>7}{per_frame:>9}{xs or 0:>10.0f}{steps:>10}{painted:>10}"
              f"  {drawing}; {load}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--screen", default="1024x768", help="size of the virtual display, WxH")
    parser.add_argument("--fullscreen", action="store_true", help="start the game full screen")
    parser.add_argument("--fade-only", action="store_true", help="only the figures of the cross-fade")
    parser.add_argument("--compare", metavar="WxH[,WxH...]",
                        help="the fade at 1:1 and full screen on displays of these sizes, side by side")
    parser.add_argument("--vrltool", help="the vrltool program, when BUILD_DIR has none")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the engine (repeatable)")
    args = parser.parse_args()
    extra_env = dict(e.split("=", 1) for e in args.env)
    varnel = os.path.abspath(os.path.join(args.build, "varnel"))
    vrltool = os.path.abspath(args.vrltool or os.path.join(args.build, "vrltool"))
    libs = subprocess.run(["ldd", varnel], capture_output=True, text=True, check=True).stdout
    print(f"ldd {varnel} | wc -l: {len(libs.splitlines())}")
    work = tempfile.mkdtemp(prefix="varnel-measure-")
    try:
        game = build_game(vrltool, work)
        if args.compare:
            compare(varnel, game, work, args.compare.split(","), args.runs, extra_env)
            return 0
        print(f"load average: {load_average()}")
        runs = measure(varnel, game, work, args.screen, args.fullscreen, args.runs, args.fade_only, extra_env)
        for n, r in enumerate(runs, 1):
            print(f"run {n}: " + ", ".join(f"{k}={v}" for k, v in r.items()))
        keys = ("first_paint_ms", "cpu_to_first_paint_ms", "idle_cpu_ms_per_s") + FADE_KEYS
        for key in keys:
            value = median_of(runs, key)
            if value is not None:
                print(f"median {key}: {value:.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
