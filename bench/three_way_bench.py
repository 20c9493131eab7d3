#!/usr/bin/env python3
"""`fbsync diff --base` beside the two-way `fbsync diff` of the same pair, run
one after the other in each round (bench/run.sh calls it).

    three_way_bench.py FBSYNC ROUNDS PAIR_DIR [PAIR_DIR ...]

Each PAIR_DIR holds master.fdb and target.fdb (bench/sync_pair.sh). BASE is a
copy of the target made once in the folder (base.fdb): every difference is
then the vendor's, so the three-way run places every object and writes the
two-way run's whole script. Best of ROUNDS, on the embedded engine: the wall
and CPU seconds of each, and the ratio (goal <= 1.5).
"""
import os
import shutil
import subprocess
import sys
import time

fbsync = sys.argv[1]
rounds = int(sys.argv[2])
pairs = [os.path.abspath(p) for p in sys.argv[3:]]
env = dict(os.environ)
env.pop("ISC_PASSWORD", None)
env.setdefault("ISC_USER", "SYSDBA")


def run(argv):
    """Wall seconds, user+system CPU seconds."""
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, env=env)
    err = p.stderr.read()
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 2):
        sys.exit("three_way_bench: %s failed with exit %d: %s" %
                 (" ".join(argv[:3]), code, err.decode(errors="replace")[-2000:]))
    return wall, ru.ru_utime + ru.ru_stime


print("== fbsync diff --base beside fbsync diff of the same pair, embedded engine (best of %d)"
      % rounds)
print("%10s %10s %9s %12s %9s %8s %8s" % ("pair", "2-way s", "cpu s", "3-way s", "cpu s",
                                          "ratio", "goal"))
for pair in pairs:
    master, target = os.path.join(pair, "master.fdb"), os.path.join(pair, "target.fdb")
    base = os.path.join(pair, "base.fdb")
    if not os.path.exists(base):
        shutil.copyfile(target, base + ".tmp")
        os.replace(base + ".tmp", base)
    out = os.path.join(pair, "diff.sql")
    two, three = [], []
    for _ in range(rounds):
        two.append(run([fbsync, "diff", master, target, "-o", out]))
        three.append(run([fbsync, "diff", "--base", base, master, target, "-o", out]))
    t2, t3 = min(two), min(three)
    print("%10s %10.2f %9.2f %12.2f %9.2f %8.2f %8s" % (
        os.path.basename(pair), t2[0], t2[1], t3[0], t3[1], t3[0] / t2[0], "<= 1.50"))
