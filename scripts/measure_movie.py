#!/usr/bin/env python3
"""CPU of a movie played by the engine, against mpv playing the same file.

Makes a ten-second 800 x 600 H.264 movie at 30 frames a second with ffmpeg
(a moving test pattern, no sound, so no sound device is needed), builds a game
whose main script plays it, and on one virtual X display (Xvfb) runs in turn:

  - the engine, which draws the movie through its module into its own frame,
  - mpv --vo=x11, the player on its own, at the same size.

Each is sampled from its /proc entries between the 2nd and the 8th second (the
start-up left out) and the CPU per second of playing is reported, with the
ratio engine / mpv. Runs alternate, so a load that comes and goes hits both.

With --after GAME_DIR it reports instead what a movie leaves behind: the game
(the demo: build/game) runs on the virtual display, and 12 seconds after its start
(its opening movie long ended) VmRSS and Threads are read from /proc/PID/status,
with whether libmpv is mapped into the engine and how many child processes it has;
then the same for a copy of the game without its opening.mp4, which plays no movie.

Usage: scripts/measure_movie.py BUILD_DIR [--runs N] [--after GAME_DIR]
BUILD_DIR holds the varnel and vrltool programs and the movie module (use a
Release build).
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
from measure_desktop import DEMO, cpu_ns, start_xvfb, status  # noqa: E402

FROM_S, TO_S = 2.0, 8.0


def make_movie(path):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=800x600:rate=30:duration=10", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                    "-preset", "medium", "-g", "30", path], check=True)


def build_game(vrltool, work, movie):
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "scripts"))
    shutil.copy(os.path.join(DEMO, "scripts", "_config.txt"), os.path.join(src, "scripts"))
    with open(os.path.join(src, "scripts", "main.txt"), "w", encoding="utf-8") as f:
        f.write("*movie test.mp4\n\\\n")
    game = os.path.join(work, "game")
    # Its warning that the game cannot be saved does not matter here.
    subprocess.run([vrltool, "build-game", src, game], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    shutil.copy(movie, os.path.join(game, "test.mp4"))
    return game


def cpu_per_second(command, display, work):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "QT_", "AT_SPI"))}
    runtime = tempfile.mkdtemp(dir=work)
    env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen(command, env=env, cwd=runtime, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    first = last = None
    while time.monotonic() - start < TO_S and proc.poll() is None:
        now = time.monotonic() - start
        if now >= FROM_S:
            sample = (now, cpu_ns(proc.pid))
            first = first or sample
            last = sample
        time.sleep(0.05)
    ended_early = proc.poll() is not None
    proc.kill()
    proc.wait()
    if ended_early or not first or last[0] - first[0] < 1.0:
        raise RuntimeError(f"{command[0]} ended before the measurement did")
    return (last[1] - first[1]) / 1e6 / (last[0] - first[0])


AFTER_S = 12.0


def child_processes(pid):
    count = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                count += len(f.read().split())
        except FileNotFoundError:
            pass
    return count


def after_run(varnel, game, display, work):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "QT_", "AT_SPI"))}
    runtime = tempfile.mkdtemp(dir=work)
    env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([varnel, "--config-dir", os.path.join(runtime, "config"), "--save-dir",
                             os.path.join(runtime, "save"), game], env=env, cwd=runtime,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak_threads = peak_children = 0
    start = time.monotonic()
    while time.monotonic() - start < AFTER_S and proc.poll() is None:
        fields, _ = status(proc.pid)
        peak_threads = max(peak_threads, int(fields["Threads"]))
        peak_children = max(peak_children, child_processes(proc.pid))
        time.sleep(0.1)
    if proc.poll() is not None:
        raise RuntimeError("the engine ended before the measurement did")
    fields, _ = status(proc.pid)
    with open(f"/proc/{proc.pid}/maps") as f:
        mpv = "libmpv" in f.read()
    children = child_processes(proc.pid)
    proc.kill()
    proc.wait()
    return {"rss": int(fields["VmRSS"].split()[0]) / 1024, "threads": int(fields["Threads"]),
            "peak_threads": peak_threads, "mpv": mpv, "children": children, "peak_children": peak_children}


def after(varnel, game, runs):
    work = tempfile.mkdtemp(prefix="varnel-movie-after-")
    xvfb = None
    try:
        plain = os.path.join(work, "no-movie")
        shutil.copytree(game, plain)
        os.remove(os.path.join(plain, "opening.mp4"))
        xvfb, display = start_xvfb()
        results = {"movie": [], "none": []}
        for n in range(runs):
            for name, folder in (("movie", game), ("none", plain)):
                r = after_run(varnel, folder, display, work)
                results[name].append(r)
                print(f"run {n + 1} {'opening movie' if name == 'movie' else 'no movie':13}: VmRSS {r['rss']:.1f} MB, "
                      f"Threads {r['threads']} (at most {r['peak_threads']}), libmpv mapped: {r['mpv']}, "
                      f"child processes {r['children']} (at most {r['peak_children']})", flush=True)
        rss = {k: statistics.median(r["rss"] for r in v) for k, v in results.items()}
        threads = {k: statistics.median(r["threads"] for r in v) for k, v in results.items()}
        print(f"median: after the movie VmRSS {rss['movie']:.1f} MB, Threads {threads['movie']:g}; "
              f"without a movie {rss['none']:.1f} MB, Threads {threads['none']:g}; "
              f"ratio {rss['movie'] / rss['none']:.3f}")
    finally:
        if xvfb:
            xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--after")
    args = parser.parse_args()
    varnel = os.path.abspath(os.path.join(args.build, "varnel"))
    if args.after:
        after(varnel, os.path.abspath(args.after), args.runs)
        return
    vrltool = os.path.abspath(os.path.join(args.build, "vrltool"))
    work = tempfile.mkdtemp(prefix="varnel-movie-measure-")
    xvfb = None
    try:
        movie = os.path.join(work, "test.mp4")
        make_movie(movie)
        game = build_game(vrltool, work, movie)
        xvfb, display = start_xvfb()
        engine_cmd = [varnel, "--config-dir", os.path.join(work, "config"), "--save-dir", os.path.join(work, "save"),
                      game]
        mpv_cmd = ["mpv", "--no-config", "--vo=x11", "--ao=null", "--really-quiet", "--geometry=800x600",
                   "--no-osc", "--osd-level=0", movie]
        engine, player = [], []
        for n in range(args.runs):
            engine.append(cpu_per_second(engine_cmd, display, work))
            player.append(cpu_per_second(mpv_cmd, display, work))
            print(f"run {n + 1}: engine {engine[-1]:.0f} ms/s, mpv --vo=x11 {player[-1]:.0f} ms/s, "
                  f"load {os.getloadavg()[0]:.2f}")
        e, m = statistics.median(engine), statistics.median(player)
        print(f"median: engine {e:.0f} ms of CPU a second, mpv --vo=x11 {m:.0f} ms, ratio {e / m:.2f}")
    finally:
        if xvfb:
            xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
