#!/usr/bin/env python3
"""`fbsync diff` of generated pairs beside `gbak -b -m` of both databases (the
floor of reading a catalogue), run side by side (bench/run.sh calls it).

    diff_bench.py FBSYNC SRC_DIR ROUNDS PAIR_DIR [PAIR_DIR ...]

Each PAIR_DIR holds master.fdb and target.fdb (bench/sync_pair.sh) and is
named after its table count (p2000, p8000). Per pair, best of ROUNDS, on the
embedded engine: the wall and CPU time and peak memory of fbsync diff, and
gbak -b -m of the master plus gbak -b -m of the target. Then, for the first
pair, the same diff on a private loopback server (tests/fbserver.sh): direct,
and through a proxy that holds each chunk 1 ms (a link of 2 ms round trip),
with the round trips counted by the proxy.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from delay_proxy import DelayProxy  # noqa: E402

fbsync, src = sys.argv[1], os.path.abspath(sys.argv[2])
rounds = int(sys.argv[3])
pairs = [os.path.abspath(p) for p in sys.argv[4:]]
env = dict(os.environ)
env.pop("ISC_PASSWORD", None)
env.setdefault("ISC_USER", "SYSDBA")


def run(argv, env=env):
    """Wall seconds, peak resident KB, user+system CPU seconds, exit code."""
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, env=env)
    err = p.stderr.read()
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    return wall, ru.ru_maxrss, ru.ru_utime + ru.ru_stime, code, err


def diff(master, target, out, env=env):
    r = run([fbsync, "diff", master, target, "-o", out], env)
    if r[3] not in (0, 2):
        sys.exit("diff_bench: fbsync diff failed with exit %d: %s" %
                 (r[3], r[4].decode(errors="replace")[-2000:]))
    return r


def tables_of(pair):
    m = re.search(r"(\d+)$", os.path.basename(pair))
    return int(m.group(1)) if m else 0


rows = []
local = {}
for pair in pairs:
    master, target = os.path.join(pair, "master.fdb"), os.path.join(pair, "target.fdb")
    out = os.path.join(pair, "diff.sql")
    d_runs, g_runs = [], []
    for _ in range(rounds):
        d_runs.append(diff(master, target, out))
        gm = run(["gbak", "-b", "-m", master, os.path.join(pair, "master.fbk")])
        gt = run(["gbak", "-b", "-m", target, os.path.join(pair, "target.fbk")])
        if gm[3] or gt[3]:
            sys.exit("diff_bench: gbak failed: %s" % (gm[4] or gt[4]).decode(errors="replace"))
        g_runs.append((gm[0] + gt[0], max(gm[1], gt[1]), gm[2] + gt[2]))
    d = min(d_runs, key=lambda x: x[0])
    g = min(g_runs, key=lambda x: x[0])
    local[pair] = d
    rows.append((tables_of(pair), d, g, max(x[1] for x in d_runs)))

print("== fbsync diff beside gbak -b -m of both databases, embedded engine (best of %d)"
      % rounds)
print("%8s %10s %9s %10s %12s %10s %10s" % ("tables", "diff s", "cpu s", "peak MB",
                                              "gbak x2 s", "ratio", "goal"))
for t, d, g, peak in rows:
    print("%8d %10.2f %9.2f %10.1f %12.2f %10.2f %10s" % (
        t, d[0], d[2], peak / 1024.0, g[0], d[0] / g[0], "<= 1.00"))
if len(rows) > 1:
    (t0, d0, _, _), (t1, d1, _, _) = rows[0], rows[-1]
    print("growth of fbsync diff from %d to %d tables: %.2fx for %.1fx the tables (goal <= 4.4x)"
          % (t0, t1, d1[0] / d0[0], t1 / t0))
print("peak memory goals: <= 100 MB at 2,000 tables, <= 300 MB at 8,000 tables")

# Over the network: the first pair on a private loopback server.
pair = pairs[0]
srv = tempfile.mkdtemp(prefix="upz-diffbench-srv.")
try:
    if subprocess.run(["bash", os.path.join(src, "tests/fbserver.sh"), "start", srv],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        print("diff_bench: the private Firebird server did not start; network figures skipped")
        sys.exit(0)
    conn = {}
    with open(os.path.join(srv, "connection.env")) as f:
        for line in f:
            k, _, v = line.strip().partition("=")
            conn[k] = v
    for v in ("master", "target"):
        dst = os.path.join(conn["FBTEST_DATA"], v + ".fdb")
        shutil.copyfile(os.path.join(pair, v + ".fdb"), dst)
        os.chmod(dst, 0o666)
    renv = dict(os.environ)
    renv["ISC_USER"] = conn["FBTEST_USER"]
    renv["ISC_PASSWORD"] = conn["FBTEST_PASSWORD"]
    out = os.path.join(srv, "diff.sql")

    def remote(port):
        base = "%s/%s:%s/" % (conn["FBTEST_HOST"], port, conn["FBTEST_DATA"])
        return diff(base + "master.fdb", base + "target.fdb", out, renv)

    direct = min((remote(conn["FBTEST_PORT"]) for _ in range(min(rounds, 2))),
                 key=lambda x: x[0])
    with DelayProxy(int(conn["FBTEST_PORT"]), 0) as p:
        remote(p.port)
        trips = p.round_trips
    with DelayProxy(int(conn["FBTEST_PORT"]), 0.001) as p:
        delayed = remote(p.port)
    emb = local[pair][0]
    print("== the %d-table pair on a private loopback server" % tables_of(pair))
    print("%-52s %9.2f s" % ("fbsync diff, embedded engine", emb))
    print("%-52s %9.2f s" % ("fbsync diff, loopback server", direct[0]))
    print("%-52s %9.2f s" % ("fbsync diff, through the proxy (1 ms each way)", delayed[0]))
    print("round trips, both databases: %d (goal <= 3,000)" % trips)
    print("delayed / loopback: %.2fx; delayed / embedded: %.2fx (goal <= 8x)" % (
        delayed[0] / direct[0], delayed[0] / emb))
finally:
    subprocess.run(["bash", os.path.join(src, "tests/fbserver.sh"), "stop", srv],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(srv, ignore_errors=True)
