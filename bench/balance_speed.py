#!/usr/bin/env python3
"""Times `rockfall --balance N` of two builds in one run, one after the other, twice each.

  bench/balance_speed.py [--runs 400] [--target 1.5] OLD_BUILD_DIR NEW_BUILD_DIR

Prints each build's best wall time and the CPU time of it and its children, then the speed-up
of the new build over the old; exits 1 when the speed-up is below the target. The builds play
the same seeds, each in a fresh temporary data directory.
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def balance(build, runs):
    data = tempfile.mkdtemp(prefix="rockfall-balance-")
    cmd = [os.path.join(build, "rockfall"), "--balance", str(runs), "--seed", "1",
           "--data-dir", data, "--balance-png", os.path.join(data, "chart.png")]
    c0, t0 = children_cpu(), time.monotonic()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    wall, cpu = time.monotonic() - t0, children_cpu() - c0
    shutil.rmtree(data, ignore_errors=True)
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({p.returncode}):\n{p.stdout[-2000:]}")
    return wall, cpu


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    ap.add_argument("--runs", type=int, default=400)
    ap.add_argument("--target", type=float, default=1.5)
    ap.add_argument("old")
    ap.add_argument("new")
    o = ap.parse_args()
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")
    best = {}
    for _ in range(2):
        for name, build in (("old", o.old), ("new", o.new)):
            wall, cpu = balance(build, o.runs)
            print(f"  {name} {build}: {wall:.2f} s wall, {cpu:.1f} s CPU", flush=True)
            if name not in best or wall < best[name][0]:
                best[name] = (wall, cpu)
    speedup = best["old"][0] / best["new"][0]
    print(f"--balance {o.runs}: old {best['old'][0]:.2f} s ({best['old'][1]:.1f} s CPU), "
          f"new {best['new'][0]:.2f} s ({best['new'][1]:.1f} s CPU): {speedup:.2f}x faster "
          f"(target >= {o.target})")
    return 0 if speedup >= o.target else 1


if __name__ == "__main__":
    sys.exit(main())
