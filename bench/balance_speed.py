#!/usr/bin/env python3
"""Times `rockfall --balance N` of two builds in one run, one after the other, twice each.

  bench/balance_speed.py [--runs 400] [--target 1.5] OLD_BUILD_DIR NEW_BUILD_DIR

Prints each build's best wall time, the CPU time of it and its children and its peak resident
memory, then the speed-up of the new build over the old; exits 1 when the speed-up is below the
target, or when the two builds' reports differ (their wall time and chart path aside). The
builds play the same seeds, each in a fresh temporary data directory.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def report(output):
    """The report from its blank line to the chart line, without the wall time."""
    start = output.find("\n\nbalance: ")
    end = output.find("  chart: ", start)
    return re.sub(r"\([0-9.]+ s wall for", "(for", output[start:end]) if start >= 0 else ""


def balance(build, runs):
    data = tempfile.mkdtemp(prefix="rockfall-balance-")
    cmd = [os.path.join(build, "rockfall"), "--balance", str(runs), "--seed", "1",
           "--balance-png", os.path.join(data, "chart.png")]
    t0 = time.monotonic()
    with tempfile.TemporaryFile(mode="w+") as out:
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT)
        # The rusage of this run alone: its CPU with its children's, and its largest process.
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.monotonic() - t0
        out.seek(0)
        output = out.read()
    shutil.rmtree(data, ignore_errors=True)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(cmd)} failed ({code}):\n{output[-2000:]}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, report(output)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    ap.add_argument("--runs", type=int, default=400)
    ap.add_argument("--target", type=float, default=1.5)
    ap.add_argument("old")
    ap.add_argument("new")
    o = ap.parse_args()
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")
    best, reports = {}, {}
    for _ in range(2):
        for name, build in (("old", o.old), ("new", o.new)):
            wall, cpu, peak, text = balance(build, o.runs)
            print(f"  {name} {build}: {wall:.2f} s wall, {cpu:.1f} s CPU, "
                  f"largest process {peak:.0f} MB", flush=True)
            reports.setdefault(name, text)
            if name not in best or wall < best[name][0]:
                best[name] = (wall, cpu)
    speedup = best["old"][0] / best["new"][0]
    print(f"--balance {o.runs}: old {best['old'][0]:.2f} s ({best['old'][1]:.1f} s CPU), "
          f"new {best['new'][0]:.2f} s ({best['new'][1]:.1f} s CPU): {speedup:.2f}x faster "
          f"(target >= {o.target})")
    same = reports["old"] == reports["new"] and reports["old"] != ""
    print("reports: the same" if same else
          f"reports DIFFER:\n--- old\n{reports['old']}\n--- new\n{reports['new']}")
    return 0 if speedup >= o.target and same else 1


if __name__ == "__main__":
    sys.exit(main())
