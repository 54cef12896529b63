#!/usr/bin/env python3
"""The window's figures of one or more builds of the game, measured in one run under Xvfb.

  bench/window/figures.py [--display :57] [--only menu,paused,...] BUILD_DIR [BUILD_DIR...]

Each BUILD_DIR holds a `rockfall` and a `libwindow_probe.so` (bench/window/probe.cpp; a build
without one uses the first given). For 30 and 60 fps it plays the idle start menu, the paused
screen, the game-over panel and a run (the bot playing), and prints the game process's CPU (%
of one core) on each, the peak resident memory, the start menu's delay after the splash's show
time and the worst frame after the first second of the first ten. Exits 1 when the last build
misses a target.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SPLASH_SHOW_TIME = 0.8  # the boot scene's showTime
TARGETS_30 = {"menu": 10, "paused": 5, "gameover": 5, "run": 25}
SCENES = {
    # name: (extra arguments, seconds to wait before measuring, what to do first)
    "menu": ([], 5, None),
    "paused": (["--play"], 5, "Escape"),
    "gameover": (["--play"], 40, None),
    "run": (["--play", "--autoplay"], 6, None),
}
MEASURE_SECONDS = 5


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0


def verbose_flag(build):
    h = subprocess.run([os.path.join(build, "rockfall"), "--help"], capture_output=True, text=True)
    return "--verbose" in h.stdout


def play(build, probe, display, scene, fps):
    args, wait, key = SCENES[scene]
    data = tempfile.mkdtemp(prefix="rockfall-window-")
    with open(os.path.join(data, "consent.json"), "w") as f:
        f.write('{"answer": "accepted"}\n')
    out = os.path.join(data, "probe.txt")
    env = dict(os.environ, DISPLAY=display, LD_PRELOAD=probe, ROCKFALL_PROBE_OUT=out)
    cmd = [os.path.join(build, "rockfall"), "--data-dir", data, "--seed", "1", "--attract", "0",
           "--fps", str(fps), "--window", "1280x720"] + args
    if verbose_flag(build):
        cmd.append("--verbose")  # newer builds say when a scene goes live only then
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True)
    lines = []

    def read():
        for line in p.stderr:
            lines.append((time.monotonic(), line))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    time.sleep(wait)
    if key:
        subprocess.run(["xdotool", "search", "--name", "Rockfall", "windowfocus", "--sync",
                        "key", key], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        time.sleep(1)
    c0, t0 = cpu_seconds(p.pid), time.monotonic()
    time.sleep(MEASURE_SECONDS)
    cpu = (cpu_seconds(p.pid) - c0) / (time.monotonic() - t0) * 100
    rss = peak_rss_mb(p.pid)
    p.send_signal(signal.SIGTERM)
    p.wait(timeout=20)
    reader.join(timeout=5)
    r = {"cpu": cpu, "rss": rss}
    if os.path.exists(out):
        loaded, frames, presents = 0.0, [], []
        with open(out) as f:
            for line in f:
                kind, t = line.split()
                if kind == "loaded":
                    loaded = float(t)
                elif kind == "frame":
                    frames.append(float(t))
                else:
                    presents.append(float(t))
        live = [t for t, line in lines if "scene 'demo'" in line and "is live" in line]
        if presents:
            r["first_frame_ms"] = (presents[0] - loaded) * 1000
        if live and presents:
            shown = [t for t in presents if t > live[0]]
            if shown:
                # The splash shows from the first frame on.
                r["menu_after_splash_ms"] = (shown[0] - presents[0] - SPLASH_SHOW_TIME) * 1000
        gaps = [b - a for a, b in zip(frames, frames[1:]) if loaded + 1 <= a <= loaded + 10]
        if gaps:
            r["worst_frame_ms"] = max(gaps) * 1000
    shutil.rmtree(data, ignore_errors=True)
    return r


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    ap.add_argument("--display", default=":57")
    ap.add_argument("--only", default=",".join(SCENES))
    ap.add_argument("builds", nargs="+")
    o = ap.parse_args()
    scenes = o.only.split(",")
    probe = None
    for b in o.builds:
        if os.path.exists(os.path.join(b, "libwindow_probe.so")):
            probe = os.path.abspath(os.path.join(b, "libwindow_probe.so"))
            break
    if not probe:
        sys.exit("no libwindow_probe.so in any build directory")
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")
    missed = []
    for i, b in enumerate(o.builds):
        last = i == len(o.builds) - 1
        own = os.path.join(b, "libwindow_probe.so")
        pr = os.path.abspath(own) if os.path.exists(own) else probe
        print(f"\n== {b}")
        peak = 0
        for fps in (30, 60):
            for s in scenes:
                r = play(b, pr, o.display, s, fps)
                peak = max(peak, r["rss"])
                target = TARGETS_30[s] * (1 if fps == 30 else 2)
                extra = ""
                if s == "menu":
                    d, w = r.get("menu_after_splash_ms"), r.get("worst_frame_ms")
                    extra = (f"; first frame {r.get('first_frame_ms', 0):.0f} ms, start menu "
                             f"{d:.0f} ms after the splash's show time (<= 100)"
                             if d is not None else "; start menu not seen")
                    extra += (f"; worst frame after 1 s {w:.0f} ms (<= {2000 / fps:.0f})"
                              if w is not None else "")
                    if last and (d is None or d > 100 or (w or 0) > 2000 / fps):
                        missed.append(f"start-up at {fps} fps")
                ok = r["cpu"] <= target
                if last and not ok:
                    missed.append(f"{s} at {fps} fps")
                print(f"  {fps} fps {s:9s} CPU {r['cpu']:5.1f} % (<= {target}) "
                      f"peak RSS {r['rss']:.0f} MB{extra}", flush=True)
        print(f"  peak resident memory {peak:.0f} MB (<= 120)")
        if last and peak > 120:
            missed.append("memory")
    if missed:
        print("\nmissed: " + ", ".join(missed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
