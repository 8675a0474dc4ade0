#!/usr/bin/env python3
"""CPU of the engine idling at a click wait, on a virtual X display and on Wayland.

Builds the tiny scene of measure_desktop.py (it ends at a click wait, where only
the click-wait marker moves), runs the engine on a virtual X display (Xvfb) and,
when weston is installed, on a headless Weston compositor with Qt's Wayland plugin,
lets it reach the wait, then counts the CPU time the engine and the display server
use over the measured seconds. Prints each as a share of one core.

Usage: scripts/measure_idle.py BUILD_DIR [--seconds N] [--runs N] [--env NAME=VALUE ...] [--self-voicing]
BUILD_DIR holds the varnel and vrltool programs (use a Release build). With
--self-voicing each display is measured twice, with self-voicing off and on (the
setting SELF_VOICE=1 in the game's settings file), side by side.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_desktop import build_game, cpu_ns, start_xvfb  # noqa: E402

# The scene's last line waits for a click some seven seconds after the start.
SETTLE_SECONDS = 9.0


def start_weston(runtime):
    socket = "varnel-idle"
    proc = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0",
                             "--width=1024", "--height=768"],
                            env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(os.path.join(runtime, socket)):
            return proc, socket
        time.sleep(0.05)
    proc.terminate()
    raise RuntimeError("weston did not start")


def idle_share(varnel, game, work, env, server, seconds, self_voicing=False):
    """(engine, server) CPU at the click wait, each in per cent of one core."""
    config = tempfile.mkdtemp(dir=work)
    if self_voicing:
        # The demo's MAKER_REG and GAME_ID.
        os.makedirs(os.path.join(config, "Software"), exist_ok=True)
        with open(os.path.join(config, "Software", "VarnelProject.ini"), "w") as f:
            f.write("[VarnelDemo]\nSELF_VOICE=1\n")
    proc = subprocess.Popen([varnel, "--config-dir", config, "--save-dir", config, game], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(SETTLE_SECONDS)
        if proc.poll() is not None:
            raise RuntimeError("the engine ended early")
        e0, s0, t0 = cpu_ns(proc.pid), cpu_ns(server.pid), time.monotonic()
        time.sleep(seconds)
        e1, s1, t1 = cpu_ns(proc.pid), cpu_ns(server.pid), time.monotonic()
    finally:
        proc.terminate()
        proc.wait()
    wall = (t1 - t0) * 1e9
    return 100.0 * (e1 - e0) / wall, 100.0 * (s1 - s0) / wall


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--self-voicing", action="store_true", help="measure with self-voicing off and on")
    args = parser.parse_args()
    voicings = [False, True] if args.self_voicing else [False]

    def label(name, voicing):
        if not args.self_voicing:
            return name
        return name + (", self-voicing on" if voicing else ", self-voicing off")

    varnel = os.path.join(args.build_dir, "varnel")
    vrltool = os.path.join(args.build_dir, "vrltool")
    extra = dict(item.split("=", 1) for item in args.env)
    with tempfile.TemporaryDirectory() as work:
        game = build_game(vrltool, work)
        runtime = tempfile.mkdtemp(dir=work)
        os.chmod(runtime, 0o700)
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        base.update(extra, XDG_RUNTIME_DIR=runtime, ASAN_OPTIONS="detect_leaks=0")

        results = []
        xvfb, display = start_xvfb()
        try:
            for voicing in voicings:
                runs = [idle_share(varnel, game, work, dict(base, DISPLAY=display), xvfb, args.seconds, voicing)
                        for _ in range(args.runs)]
                results.append((label("X11 (Xvfb)", voicing), runs))
        finally:
            xvfb.terminate()
            xvfb.wait()
        if shutil.which("weston"):
            weston, socket = start_weston(runtime)
            try:
                env = dict(base, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
                for voicing in voicings:
                    runs = [idle_share(varnel, game, work, env, weston, args.seconds, voicing)
                            for _ in range(args.runs)]
                    results.append((label("Wayland (headless Weston)", voicing), runs))
            finally:
                weston.terminate()
                weston.wait()
        else:
            print("weston is not installed: Wayland not measured")
        print(f"idle at a click wait, {args.seconds:.0f} s, median of {args.runs} runs (% of one core):")
        for name, runs in results:
            engine = statistics.median(r[0] for r in runs)
            server = statistics.median(r[1] for r in runs)
            print(f"  {name:{46 if args.self_voicing else 26}s} engine {engine:5.2f} %   display server {server:5.2f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
