#!/usr/bin/env python3
"""`fbsync diff` of generated pairs beside `gbak -b -m` of both databases (the
floor of reading a catalogue), run side by side (bench/run.sh calls it).

    diff_bench.py FBSYNC SRC_DIR ROUNDS PAIR_DIR [PAIR_DIR ...]

Each PAIR_DIR holds master.fdb and target.fdb (bench/sync_pair.sh) and is
named after its table count (p2000, p8000; g2000 for the pair with many
grants, views, routines and triggers). Per pair, best of ROUNDS, on the
embedded engine: the wall and CPU time and peak memory of fbsync diff, and
gbak -b -m of the master plus gbak -b -m of the target. Then, for the first
pair and every g pair, the same diff on a private loopback server
(tests/fbserver.sh): direct, and through a proxy that holds each chunk 1, 10
and 20 ms each way, run side by side; the round trips counted by the proxy,
and charged to the statements that made them (the program's wire trace,
UPZ_WIRE_TRACE).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from delay_proxy import DelayProxy, charge_trips  # noqa: E402

# Set by main() from the command line; the timing loop (run) is also
# three_way_bench.py's.
fbsync, src, rounds, pairs, local = None, None, 0, [], {}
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


def network(pair, srv, conn):
    for v in ("master", "target"):
        dst = os.path.join(conn["FBTEST_DATA"], v + ".fdb")
        shutil.copyfile(os.path.join(pair, v + ".fdb"), dst)
        os.chmod(dst, 0o666)
    renv = dict(os.environ)
    renv["ISC_USER"] = conn["FBTEST_USER"]
    renv["ISC_PASSWORD"] = conn["FBTEST_PASSWORD"]
    out = os.path.join(srv, "diff.sql")

    def remote(port, env=renv):
        base = "%s/%s:%s/" % (conn["FBTEST_HOST"], port, conn["FBTEST_DATA"])
        return diff(base + "master.fdb", base + "target.fdb", out, env)

    # The round trips, charged to the statements that made them.
    trace = os.path.join(srv, "wire.trace")
    tenv = dict(renv)
    tenv["UPZ_WIRE_TRACE"] = trace
    with DelayProxy(int(conn["FBTEST_PORT"]), 0) as p:
        remote(p.port, tenv)
        trips = p.round_trips
        per_query = charge_trips(trace, p)
    os.unlink(trace)
    # Local, then each delay, side by side in each round; best of the rounds.
    delays = (0.001, 0.010, 0.020)
    runs = {"direct": []}
    runs.update({d: [] for d in delays})
    for _ in range(max(1, min(rounds, 2))):
        runs["direct"].append(remote(conn["FBTEST_PORT"])[0])
        for d in delays:
            with DelayProxy(int(conn["FBTEST_PORT"]), d) as p:
                runs[d].append(remote(p.port)[0])
    best = {k: min(v) for k, v in runs.items()}
    emb = local[pair][0]
    print("== the %d-table pair %s on a private loopback server" % (
        tables_of(pair), os.path.basename(pair)))
    print("%-52s %9.2f s" % ("fbsync diff, embedded engine", emb))
    print("%-52s %9.2f s" % ("fbsync diff, loopback server", best["direct"]))
    goals = {0.001: "3x", 0.010: "10x", 0.020: ""}
    for d in delays:
        print("%-52s %9.2f s  %6.2fx embedded %6.2fx loopback%s" % (
            "fbsync diff, through the proxy (%d ms each way)" % round(d * 1000), best[d],
            best[d] / emb, best[d] / best["direct"],
            "  (goal <= %s)" % goals[d] if goals[d] else ""))
    print("round trips, both databases: %d (goal <= %s)" % (
        trips, "1,000" if os.path.basename(pair).startswith("g") else "3,000"))
    print("round trips by statement (the largest):")
    for n, label in per_query[:12]:
        print("%8d  %s" % (n, label[:110]))


def main():
    global fbsync, src, rounds, pairs
    fbsync, src = sys.argv[1], os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3])
    pairs = [os.path.abspath(p) for p in sys.argv[4:]]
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

    # Over the network: the first pair and the pairs with many grants on a
    # private loopback server.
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
        for pair in [pairs[0]] + [p for p in pairs[1:] if os.path.basename(p).startswith("g")]:
            network(pair, srv, conn)
    finally:
        subprocess.run(["bash", os.path.join(src, "tests/fbserver.sh"), "stop", srv],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(srv, ignore_errors=True)


if __name__ == "__main__":
    main()
