#!/usr/bin/env python3
"""How fast `varnel --explore` plays routes by copying them at their choices, measured
against `--replay` (every route played again from the start) in the same run.

    python3 scripts/bench_explore.py BUILD_DIR [--jobs N] [--quick] [--demo GAME_DIR]

Generates the games in a temporary folder with BUILD_DIR's vrltool, explores each both
ways with BUILD_DIR's varnel and prints, per game and way, the runs started, the wall
time, the time per run and the ratio of the replaying time to the copying time. Use a
Release build without sanitizers for figures worth comparing (`make bench` builds one).

The games:
  chain-10, chain-80   choices in a row, each of two options that rejoin: the cost of a
                       route must not grow with its depth
  tree-3x10            three levels of ten options, every branch a state of its own
                       (1,111 runs)
  long-200             200 two-option choices, each after 50 lines of text and a
                       transition (replayed only with --max-seconds, as it would take hours)
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def write_game(vrltool, folder, script):
    src = os.path.join(folder, "src")
    os.makedirs(os.path.join(src, "scripts"))
    os.makedirs(os.path.join(src, "pictures"))
    with open(os.path.join(src, "scripts", "main.txt"), "w", encoding="utf-8") as f:
        f.write(script)
    # Two plain backgrounds for the transitions: 800 x 600, 24-bit BMP.
    for name, colour in (("BG1", (40, 80, 120)), ("BG2", (120, 80, 40))):
        row = bytes(colour) * 800
        data = row * 600
        header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
        header += struct.pack("<IiiHHIIiiII", 40, 800, 600, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(os.path.join(src, "pictures", name + ".bmp"), "wb") as f:
            f.write(header + data)
    game = os.path.join(folder, "game")
    subprocess.run([vrltool, "build-game", src, game], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return game


def chain(n):
    out = "*bg BG1,1\n"
    for _ in range(n):
        out += "先へ。\n\\\n*select\n{右\n!V001=1\n{左\n!V001=1\n}\n"
    return out + "おしまい。\n\\\n"


def tree(levels, options):
    out = "*bg BG1,1\n"
    for level in range(1, levels + 1):
        out += "*select\n"
        for k in range(1, options + 1):
            out += "{道%d\n!V%03d=%d\n" % (k, level, k)
        out += "}\n"
    return out + "おしまい。\n\\\n"


def long_game(choices, lines):
    out = ""
    for i in range(choices):
        for j in range(lines):
            out += "第%d章、%d行目の文。\n\\\n" % (i + 1, j + 1)
        out += "*bg %s,%d\n" % ("BG1" if i % 2 else "BG2", 1 + i % 20)
        out += "*select\n{右\n!V001=%d\n{左\n!V001=%d\n}\n" % (i, i)
    return out + "おしまい。\n\\\n"


def explore(varnel, game, out, jobs, extra):
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    args = [varnel, "--explore", out, "--jobs", str(jobs), "--force"] + extra + [game]
    start = time.monotonic()
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    if done.returncode not in (0, 1, 3):
        sys.exit("varnel failed (%d): %s" % (done.returncode, done.stderr))
    import json
    with open(os.path.join(out, "routes.json"), encoding="utf-8") as f:
        runs = json.load(f)["stats"]["runs"]
    memory = next((line.strip() for line in done.stdout.splitlines() if line.startswith("  memory:")), "")
    return wall, runs, memory


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--quick", action="store_true", help="the chains and the demo only")
    parser.add_argument("--demo", help="a built demo game folder to time as well")
    parser.add_argument("--long-replay-seconds", type=int, default=120,
                        help="bound of the replaying run of the long game")
    a = parser.parse_args()
    varnel = os.path.join(a.build, "varnel")
    vrltool = os.path.join(a.build, "vrltool")
    work = tempfile.mkdtemp(prefix="bench-explore-")
    try:
        games = [("chain-10", chain(10), []), ("chain-80", chain(80), [])]
        if not a.quick:
            games += [("tree-3x10", tree(3, 10), []),
                      ("long-200", long_game(200, 50), ["--max-seconds", str(a.long_replay_seconds)])]
        rows = []
        for name, script, replay_bound in games:
            game = write_game(vrltool, os.path.join(work, name), script)
            rows.append((name, game, replay_bound))
        if a.demo:
            rows.append(("demo", a.demo, []))
        print("%-10s %-8s %6s %9s %9s  %s" % ("game", "way", "runs", "wall s", "ms/run", "memory"))
        per_run = {}
        for name, game, replay_bound in rows:
            results = {}
            for way, extra in (("copy", []), ("replay", ["--replay"] + replay_bound)):
                wall, runs, memory = explore(varnel, game, os.path.join(work, name + "-" + way), a.jobs, extra)
                results[way] = (wall, runs)
                print("%-10s %-8s %6d %9.2f %9.1f  %s" % (name, way, runs, wall, 1000 * wall / runs, memory))
            (cw, cr), (rw, rr) = results["copy"], results["replay"]
            per_run[name] = cw / cr
            if cr == rr:
                print("%-10s replay / copy: %.1f x (wall)" % (name, rw / cw))
            else:
                print("%-10s replay / copy: %.1f x (per run; the replay was cut short at %d runs)"
                      % (name, (rw / rr) / (cw / cr), rr))
        if "chain-10" in per_run:
            print("chain-80 / chain-10, time per run (copying): %.2f x"
                  % (per_run["chain-80"] / per_run["chain-10"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
