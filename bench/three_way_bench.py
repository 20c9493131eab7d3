#!/usr/bin/env python3
"""`fbsync diff --base` beside the two-way `fbsync diff` of the same pair, run
one after the other in each round (bench/run.sh calls it).

    three_way_bench.py FBSYNC ROUNDS PAIR_DIR [PAIR_DIR ...]

Each PAIR_DIR holds master.fdb and target.fdb (bench/sync_pair.sh). BASE is a
copy of the target made once in the folder (base.fdb): every difference is
then the vendor's, so the three-way run places every object and writes the
two-way run's whole script. Then the same with a copy of MASTER as the target
(converged.fdb): nothing to change, so both runs end with the catalogue
check. Best of ROUNDS, on the embedded engine: the wall and CPU seconds of
each, and the ratio (goal <= 1.5).
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from diff_bench import run as timed_run  # noqa: E402

fbsync = sys.argv[1]
rounds = int(sys.argv[2])
pairs = [os.path.abspath(p) for p in sys.argv[3:]]


def run(argv):
    """Wall seconds, user+system CPU seconds (diff_bench's timing loop)."""
    wall, _, cpu, code, err = timed_run(argv)
    if code not in (0, 2):
        sys.exit("three_way_bench: %s failed with exit %d: %s" %
                 (" ".join(argv[:3]), code, err.decode(errors="replace")[-2000:]))
    return wall, cpu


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
    # The converged pair: a copy of MASTER as the target, so that both runs
    # find nothing to change and run the catalogue check (the three-way one
    # against MASTER as placed).
    same = os.path.join(pair, "converged.fdb")
    if not os.path.exists(same):
        shutil.copyfile(master, same + ".tmp")
        os.replace(same + ".tmp", same)
    out = os.path.join(pair, "diff.sql")
    for label, tgt in ((os.path.basename(pair), target), ("converged", same)):
        two, three = [], []
        for _ in range(rounds):
            two.append(run([fbsync, "diff", master, tgt, "-o", out]))
            three.append(run([fbsync, "diff", "--base", base, master, tgt, "-o", out]))
        t2, t3 = min(two), min(three)
        print("%10s %10.2f %9.2f %12.2f %9.2f %8.2f %8s" % (
            label, t2[0], t2[1], t3[0], t3[1], t3[0] / t2[0], "<= 1.50"))
