#!/usr/bin/env python3
"""The synchronisation of a generated 2,000-table pair beside Firebird's own
tools, run side by side (bench/run.sh calls it).

    sync_bench.py FBSYNC WORK_DIR [ROUNDS]

WORK_DIR holds master.fdb and target.fdb (built from bench/sync_gen.py's
scripts). Each round, best of ROUNDS:
  - fbsync diff (extract both, parse every body, compare, write the script)
    beside isql-fb -x of each database;
  - fbsync diff with the master given as its script (master.sql, built by
    isql-fb into a private temporary database first) beside the diff of the
    two databases, and whether both write the same script;
  - fbsync exec of that script on a fresh copy of the target beside
    isql-fb -i of the same script on another copy;
and the peak memory of fbsync diff (getrusage of the child). Afterwards the
copy that fbsync changed is compared with the master again.
"""
import os
import shutil
import subprocess
import sys
import time

fbsync, work = sys.argv[1], os.path.abspath(sys.argv[2])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
master, target = os.path.join(work, "master.fdb"), os.path.join(work, "target.fdb")
env = dict(os.environ)
env.pop("ISC_PASSWORD", None)
env.setdefault("ISC_USER", "SYSDBA")


def run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
    """Wall seconds, peak resident KB, user+system CPU seconds, exit code."""
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=stdout, stderr=stderr, stdin=subprocess.DEVNULL, env=env)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    return wall, ru.ru_maxrss, ru.ru_utime + ru.ru_stime, p.returncode


def best(xs, i=0):
    return min(xs, key=lambda x: x[i])


diff_runs, x_runs, exec_runs, isql_runs, script_runs = [], [], [], [], []
master_sql = os.path.join(work, "master.sql")
same_script = None
script = os.path.join(work, "script.sql")
for r in range(rounds):
    a, b = os.path.join(work, "run_a.fdb"), os.path.join(work, "run_b.fdb")
    shutil.copyfile(target, a)
    shutil.copyfile(target, b)
    d = run([fbsync, "diff", master, a, "-o", script])
    if d[3] not in (0, 2):
        sys.exit("sync_bench: fbsync diff failed with exit %d" % d[3])
    diff_runs.append(d)
    if os.path.exists(master_sql):
        from_script = os.path.join(work, "script_from_sql.sql")
        ds = run([fbsync, "diff", master_sql, a, "-o", from_script])
        if ds[3] not in (0, 2):
            sys.exit("sync_bench: fbsync diff of the master script failed with exit %d" % ds[3])
        script_runs.append(ds)
        with open(script, encoding="utf-8") as f1, open(from_script, encoding="utf-8") as f2:
            same_script = f1.read() == f2.read()
    xm = run(["isql-fb", "-x", "-ch", "UTF8", master])
    xt = run(["isql-fb", "-x", "-ch", "UTF8", a])
    x_runs.append((xm[0] + xt[0], max(xm[1], xt[1]), xm[2] + xt[2], xm[3] or xt[3]))

    # The same script for isql, connected to the other copy.
    with open(script, encoding="utf-8") as f:
        text = f.read()
    script_b = os.path.join(work, "script_b.sql")
    with open(script_b, "w", encoding="utf-8") as f:
        f.write(text.replace("CONNECT '%s'" % a, "CONNECT '%s'" % b))
    with open(os.path.join(work, "exec.out"), "w") as out:
        exec_runs.append(run([fbsync, "exec", a, script], stdout=out, stderr=subprocess.STDOUT))
    with open(os.path.join(work, "isql.out"), "w") as out:
        isql_runs.append(run(["isql-fb", "-q", "-ch", "UTF8", "-i", script_b], stdout=out,
                             stderr=subprocess.STDOUT))

statements = sum(1 for l in open(script, encoding="utf-8") if l.rstrip().endswith((";", "^")))
failed = sum(1 for l in open(os.path.join(work, "exec.out")) if l.startswith("  FAILED: "))
isql_errors = sum(1 for l in open(os.path.join(work, "isql.out"))
                  if l.startswith("Statement failed") or "SQLSTATE" in l)
left = run([fbsync, "diff", master, os.path.join(work, "run_a.fdb")])[3]

db, bx, be, bi = best(diff_runs), best(x_runs), best(exec_runs), best(isql_runs)
print("== synchronisation of the generated pair: best of %d rounds, run side by side" % rounds)
print("%-52s %9s %9s %10s" % ("", "wall s", "cpu s", "peak MB"))
rows = [
    ("fbsync diff (extract both, parse, compare)", db),
    ("isql-fb -x master + isql-fb -x target", bx),
    ("fbsync exec (the script, %d lines ending a statement)" % statements, be),
    ("isql-fb -i (the same script)", bi),
]
if script_runs:
    rows.insert(1, ("fbsync diff master.sql target (script as master)", best(script_runs)))
for name, m in rows:
    print("%-52s %9.2f %9.2f %10.1f" % (name, m[0], m[2], m[1] / 1024.0))
print("ratio diff / isql -x (target at most 1.0):    %.2f" % (db[0] / bx[0]))
if script_runs:
    print("ratio diff of the script / diff of the databases: %.2f (same script: %s)" % (
        best(script_runs)[0] / db[0], "yes" if same_script else "NO"))
print("ratio exec / isql -i (target at most 1.1):    %.2f" % (be[0] / bi[0]))
print("peak memory of fbsync diff (target 150 MB):   %.1f MB" % (max(x[1] for x in diff_runs) / 1024.0))
print("statements failed: fbsync %d, isql %d; diff after the run: %s" % (
    failed, isql_errors, "nothing left" if left == 0 else "changes left (exit %d)" % left))
