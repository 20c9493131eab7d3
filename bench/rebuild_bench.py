#!/usr/bin/env python3
"""A column rebuild of a table with a million rows beside isql-fb running the
same statements (bench/run.sh calls it).

    rebuild_bench.py FBSYNC WORK_DIR [ROUNDS] [ROWS]

The target's table BIG has NAME VARCHAR(60) and QTY INTEGER, the master's
VARCHAR(20) and SMALLINT, with an index on NAME and a view on QTY; every
stored value fits, so a Firebird 3 target gets both columns rebuilt. Each
round, best of ROUNDS:
  - fbsync diff (extract, check the rows of both columns, write the script);
  - fbsync exec of that script on a fresh copy of the target beside
    isql-fb -i of the same script on another copy;
  - fbsync apply (all of it at once) on a third copy;
with the peak memory of each fbsync run (getrusage of the child). The copies
are compared with the master afterwards, and their rows with the target's.
"""
import os
import shutil
import subprocess
import sys
import time

fbsync, work = sys.argv[1], os.path.abspath(sys.argv[2])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
rows = int(sys.argv[4]) if len(sys.argv) > 4 else 1000000
env = dict(os.environ)
env.pop("ISC_PASSWORD", None)
env.setdefault("ISC_USER", "SYSDBA")
os.makedirs(work, exist_ok=True)
master, target = os.path.join(work, "master.fdb"), os.path.join(work, "target.fdb")

MASTER = """
create table big (id integer not null primary key, name varchar(20), qty smallint default 0,
  note varchar(40));
create index ix_big_name on big (name);
create view v_big (id, qty) as select id, qty from big;
"""
TARGET = """
create table big (id integer not null primary key, name varchar(60), qty integer default 0,
  note varchar(40));
create index ix_big_name on big (name);
create view v_big (id, qty) as select id, qty from big;
commit;
set term ^;
execute block as
declare i integer = 1;
begin
  while (i <= %d) do
  begin
    insert into big values (:i, iif(mod(:i, 7) = 0, null, 'name ' || :i),
      mod(:i, 30000) - 15000, 'note ' || :i);
    i = i + 1;
  end
end^
set term ;^
"""


def isql(args, text=None, out=subprocess.DEVNULL):
    p = subprocess.run(["isql-fb", "-q", "-b"] + args, input=text, text=True, env=env,
                       stdout=out, stderr=subprocess.STDOUT)
    return p.returncode


def build(path, ddl):
    tmp = path + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    isql([], "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;" % tmp)
    subprocess.run(["gfix", "-write", "async", tmp], env=env, check=True)
    with open(path + ".log", "w") as log:
        if isql(["-ch", "UTF8", tmp], ddl, log) != 0:
            sys.exit("rebuild_bench: building %s failed, see %s.log" % (path, path))
    subprocess.run(["gfix", "-write", "sync", tmp], env=env, check=True)
    os.replace(tmp, path)


if not os.path.exists(master):
    build(master, MASTER)
if not os.path.exists(target) or open(os.path.join(work, "rows")).read() != str(rows):
    build(target, TARGET % rows)
    with open(os.path.join(work, "rows"), "w") as f:
        f.write(str(rows))


def run(argv, stdout=subprocess.DEVNULL):
    """Wall seconds, peak resident KB, user+system CPU seconds, exit code."""
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL, env=env)
    _, status, ru = os.wait4(p.pid, 0)
    return time.perf_counter() - t0, ru.ru_maxrss, ru.ru_utime + ru.ru_stime, \
        os.waitstatus_to_exitcode(status)


def for_isql(text):
    """The script as isql-fb runs it statement by statement like fbsync does:
    each statement committed (isql keeps data changes in one transaction
    otherwise), without the RECONNECT lines isql does not know."""
    out, term = [], ";"
    for line in text.splitlines():
        s = line.strip()
        if s.upper() == "RECONNECT;":
            continue
        out.append(line)
        up = s.upper()
        if up.startswith("SET TERM"):
            term = s.split()[2]
        elif s and not up.startswith(("SET ", "CONNECT", "/*")) and s.endswith(term):
            out.append("COMMIT" + term)
    return "\n".join(out) + "\n"


def digest(db):
    q = ("select count(*) || ' ' || count(name) || ' ' || sum(mod(hash(id || ':' || name), "
         "1000000007)) || ' ' || sum(qty) from big;")
    p = subprocess.run(["isql-fb", "-q", "-ch", "UTF8", db], input=q, text=True, env=env,
                       capture_output=True)
    return p.stdout.split()[-4:]


want = digest(target)
script = os.path.join(work, "script.sql")
diff_runs, exec_runs, isql_runs, apply_runs = [], [], [], []
for r in range(rounds):
    a, b, c = (os.path.join(work, n) for n in ("run_a.fdb", "run_b.fdb", "run_c.fdb"))
    for p in (a, b, c):
        shutil.copyfile(target, p)
    d = run([fbsync, "diff", master, a, "-o", script])
    if d[3] != 2:
        sys.exit("rebuild_bench: fbsync diff exited %d" % d[3])
    diff_runs.append(d)
    with open(script, encoding="utf-8") as f:
        text = f.read()
    if "RB$NAME" not in text or "RB$QTY" not in text:
        sys.exit("rebuild_bench: the script rebuilds no column")
    script_b = os.path.join(work, "script_b.sql")
    with open(script_b, "w", encoding="utf-8") as f:
        f.write(for_isql(text.replace("CONNECT '%s'" % a, "CONNECT '%s'" % b)))
    with open(os.path.join(work, "exec.out"), "w") as out:
        exec_runs.append(run([fbsync, "exec", a, script], out))
    with open(os.path.join(work, "isql.out"), "w") as out:
        isql_runs.append(run(["isql-fb", "-q", "-ch", "UTF8", "-i", script_b], out))
    with open(os.path.join(work, "apply.out"), "w") as out:
        apply_runs.append(run([fbsync, "apply", master, c], out))


def best(xs):
    return min(xs, key=lambda x: x[0])


statements = sum(1 for l in open(script, encoding="utf-8") if l.rstrip().endswith((";", "^")))
bd, be, bi, ba = best(diff_runs), best(exec_runs), best(isql_runs), best(apply_runs)
print("== rebuild of two columns of a %d-row table: best of %d rounds" % (rows, rounds))
print("%-52s %9s %9s %10s" % ("", "wall s", "cpu s", "peak MB"))
for label, x in (("fbsync diff (extract, check the rows, script)", bd),
                 ("fbsync exec of the script (%d statements)" % statements, be),
                 ("isql-fb -i of the same script", bi),
                 ("fbsync apply (check and rebuild at once)", ba)):
    print("%-52s %9.2f %9.2f %10.1f" % (label, x[0], x[2], x[1] / 1024.0))
print("fbsync exec / isql-fb -i: %.2f" % (be[0] / bi[0]))
print("fbsync apply / isql-fb -i: %.2f" % (ba[0] / bi[0]), flush=True)

# Then the copies: each converged with the master and kept its rows (the first
# full read of a rebuilt table also collects the old record versions the copy
# left behind, which takes a while on a large table).
for name in ("run_a.fdb", "run_b.fdb", "run_c.fdb"):
    db = os.path.join(work, name)
    left = run([fbsync, "diff", master, db])[3]
    got = digest(db)
    if left != 0 or got != want:
        sys.exit("rebuild_bench: %s: diff exit %d, rows %s instead of %s" % (name, left, got, want))
print("every copy converged with the master and kept its rows (%s)" % " ".join(want))
