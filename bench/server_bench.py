#!/usr/bin/env python3
"""`fbsync diff` of a generated pair on a private Firebird 4.0 or 5.0 server
beside that version's own `gbak -b -m` of both databases, and the same pair on
the private Firebird 3 server of the tests beside Debian's gbak, run side by
side (bench/run.sh BUILD ROUNDS fb4|fb5 calls it).

    server_bench.py FBSYNC SRC_DIR WORK_DIR MAJOR ROUNDS [TABLES]

The relocatable build of MAJOR comes from UPZ_FIREBIRD_BUILDS (default
SRC_DIR/../shared/firebird, fb4.sh/fb5.sh there) and is unpacked once into
WORK_DIR/fbMAJOR; its server runs on 127.0.0.1 on a free port for the length of
the run. The pair (bench/sync_gen.py, TABLES tables, 2000 by default) is built
once per server with isql-fb over the network and kept in WORK_DIR. Everything
goes through the loopback network: fbsync with the Debian 3.0 client, gbak of
the server's own version, as a client (-b -m) and through the service manager
(-se). Best of ROUNDS wall times, and the load average of the machine at the
start and end.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

fbsync, src, work = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
major, rounds = int(sys.argv[4]), int(sys.argv[5])
tables = int(sys.argv[6]) if len(sys.argv) > 6 else 2000
builds = os.environ.get("UPZ_FIREBIRD_BUILDS", os.path.join(src, "..", "shared", "firebird"))
fbsh = os.path.join(builds, "fb%d.sh" % major)
if not os.path.isfile(fbsh):
    sys.exit("server_bench: %s not found (set UPZ_FIREBIRD_BUILDS)" % fbsh)
os.makedirs(work, exist_ok=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(argv, env):
    """Wall seconds of a command that must succeed."""
    t0 = time.perf_counter()
    p = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, env=env)
    wall = time.perf_counter() - t0
    if p.returncode not in (0, 2) or (p.returncode == 2 and argv[0] != fbsync):
        sys.exit("server_bench: %s failed with exit %d: %s" % (
            os.path.basename(argv[0]), p.returncode, p.stderr.decode(errors="replace")[-2000:]))
    return wall


def build_pair(srv, isql_env, sqldir, datadir):
    """master.fdb and target.fdb of the generated scripts on a server, once."""
    os.makedirs(datadir, exist_ok=True)
    os.chmod(datadir, 0o777)
    for v in ("master", "target"):
        path = os.path.join(datadir, v + ".fdb")
        done = path + ".done"
        if os.path.exists(done):
            continue
        if os.path.exists(path):  # left by a run that was stopped
            os.unlink(path)
        name = "%s:%s" % (srv, path)
        subprocess.run(["isql-fb", "-q"], input=(
            "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" % name).encode(),
            env=isql_env, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(datadir, v + ".log"), "w") as log:
            p = subprocess.run(["isql-fb", "-q", "-b", "-ch", "UTF8", "-i",
                                os.path.join(sqldir, v + ".sql"), name],
                               env=isql_env, stdout=log, stderr=subprocess.STDOUT)
        if p.returncode:
            sys.exit("server_bench: building %s failed, see %s.log" % (path, v))
        open(done, "w").close()


def measure(label, srv, env, datadir, gbak, gbak_auth):
    m = "%s:%s" % (srv, os.path.join(datadir, "master.fdb"))
    t = "%s:%s" % (srv, os.path.join(datadir, "target.fdb"))
    out = tempfile.mkdtemp(prefix="upz-srvbench.")
    svc = srv + ":service_mgr"
    d, g, s = [], [], []
    try:
        for _ in range(rounds):
            d.append(run([fbsync, "diff", m, t, "-o", os.path.join(out, "diff.sql")], env))
            g.append(sum(run([gbak, "-b", "-m"] + gbak_auth + [db, os.path.join(out, "x.fbk")],
                             env) for db in (m, t)))
            s.append(sum(run([gbak, "-b", "-m", "-se", svc] + gbak_auth +
                             [db.split(":", 1)[1], os.path.join(out, "s%d.fbk" % i)], env)
                         for i, db in enumerate((m, t))))
            for f in os.listdir(out):
                if f.endswith(".fbk"):
                    os.unlink(os.path.join(out, f))
    finally:
        shutil.rmtree(out, ignore_errors=True)
    return label, min(d), min(g), min(s)


sqldir = os.path.join(work, "sql%d" % tables)
if not os.path.exists(os.path.join(sqldir, "target.sql")):
    subprocess.run([sys.executable, os.path.join(src, "bench", "sync_gen.py"), sqldir,
                    str(tables)], check=True)

load0 = os.getloadavg()
rows = []
# The 4.0/5.0 server: unpacked once, SYSDBA/masterkey (fbN.sh unpack), a free port.
root = os.path.join(work, "fb%d" % major)
if not os.path.exists(os.path.join(root, "bin", "firebird")):
    subprocess.run(["bash", fbsh, "unpack", root], check=True, stdout=subprocess.DEVNULL)
port = free_port()
subprocess.run(["bash", fbsh, "start", root, str(port)], check=True, stdout=subprocess.DEVNULL)
try:
    env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD="masterkey")
    srv = "127.0.0.1/%d" % port
    data = os.path.join(work, "fb%d-p%d" % (major, tables))
    build_pair(srv, env, sqldir, data)
    rows.append(measure("Firebird %d.0 (gbak %d.0)" % (major, major), srv, env, data,
                        os.path.join(root, "bin", "gbak"), []))
finally:
    subprocess.run(["bash", fbsh, "stop", root], stdout=subprocess.DEVNULL)

# The Firebird 3 server of the tests, with the same pair.
srv3 = tempfile.mkdtemp(prefix="upz-srvbench-fb3.")
try:
    subprocess.run(["bash", os.path.join(src, "tests", "fbserver.sh"), "start", srv3],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    conn = {}
    with open(os.path.join(srv3, "connection.env")) as f:
        for line in f:
            k, _, v = line.strip().partition("=")
            conn[k] = v
    env = dict(os.environ, ISC_USER=conn["FBTEST_USER"], ISC_PASSWORD=conn["FBTEST_PASSWORD"])
    srv = "%s/%s" % (conn["FBTEST_HOST"], conn["FBTEST_PORT"])
    # The 3.0 pair is built once with the embedded engine (bench/sync_pair.sh,
    # the same scripts) and copied to the server's data folder for the run.
    pair3 = os.path.join(work, "fb3-p%d" % tables)
    subprocess.run(["bash", os.path.join(src, "bench", "sync_pair.sh"), pair3, str(tables)],
                   check=True)
    for v in ("master", "target"):
        dst = os.path.join(conn["FBTEST_DATA"], v + ".fdb")
        shutil.copyfile(os.path.join(pair3, v + ".fdb"), dst)
        os.chmod(dst, 0o666)
    rows.append(measure("Firebird 3.0 (gbak 3.0)", srv, env, conn["FBTEST_DATA"], "gbak", []))
finally:
    subprocess.run(["bash", os.path.join(src, "tests", "fbserver.sh"), "stop", srv3],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(srv3, ignore_errors=True)
load1 = os.getloadavg()

print("== fbsync diff of the %d-table pair beside gbak -b -m of both databases, "
      "loopback server (best of %d)" % (tables, rounds))
print("%-26s %10s %14s %10s %16s %10s" % ("server", "diff s", "gbak -b -m s", "ratio",
                                          "gbak -se s", "ratio"))
for label, d, g, s in rows:
    print("%-26s %10.2f %14.2f %10.2f %16.2f %10.2f" % (label, d, g, d / g, s, d / s))
print("load average (1 min) at the start %.2f, at the end %.2f" % (load0[0], load1[0]))
