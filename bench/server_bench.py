#!/usr/bin/env python3
"""`fbsync diff` of a generated pair on a private Firebird 4.0 or 5.0 server
beside that version's own `gbak -b -m` of both databases, and the same pair on
the private Firebird 3 server of the tests beside Debian's gbak, run side by
side (bench/run.sh BUILD ROUNDS fb4|fb5 calls it).

    server_bench.py FBSYNC SRC_DIR WORK_DIR MAJOR ROUNDS [TABLES]

The relocatable build of MAJOR comes from UPZ_FIREBIRD_BUILDS (default
SRC_DIR/../shared/firebird, fb4.sh/fb5.sh there) and is unpacked once into
WORK_DIR/fbMAJOR; its server runs on 127.0.0.1 on a free port for the length of
the run. The pair (bench/sync_pair.sh, TABLES tables, 2000 by default) is
built once with the embedded engine and, for the 4.0/5.0 server, restored
there from a backup by that server's own gbak; both are kept in WORK_DIR.
Everything goes through the loopback network: fbsync with the Debian 3.0
client, gbak of the server's own version, as a client (-b -m) and through the
service manager (-se). Best of ROUNDS wall times, with the processor seconds
of that round spent by the client programs and by the server process: on a
busy machine wall times follow the scheduler, processor seconds the work.
The load average of the machine at the start and end.
"""
import os
import resource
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


def server_cpu(pidfile):
    """Processor seconds (user + system) the server process has used so far."""
    with open(pidfile) as f:
        pid = f.read().strip()
    with open("/proc/%s/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def client_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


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


def build_pair(srv, env, pair3, datadir, gbak):
    """master.fdb and target.fdb on a server, once: the embedded 3.0 pair backed
    up with Debian's gbak and restored by the server's own gbak (a restore
    takes a minute where isql-fb's DDL over the network took eight)."""
    os.makedirs(datadir, exist_ok=True)
    os.chmod(datadir, 0o777)
    for v in ("master", "target"):
        path = os.path.join(datadir, v + ".fdb")
        done = path + ".done"
        if os.path.exists(done):
            continue
        if os.path.exists(path):  # left by a run that was stopped
            os.unlink(path)
        fbk = os.path.join(datadir, v + ".fbk")
        subprocess.run(["gbak", "-b", "-g", os.path.join(pair3, v + ".fdb"), fbk], check=True)
        with open(os.path.join(datadir, v + ".log"), "w") as log:
            p = subprocess.run([gbak, "-c", fbk, "%s:%s" % (srv, path)], env=env,
                               stdout=log, stderr=subprocess.STDOUT)
        os.unlink(fbk)
        if p.returncode:
            sys.exit("server_bench: restoring %s failed, see %s.log" % (path, v))
        open(done, "w").close()


def timed(argv, env, pidfile, cpu):
    """Wall seconds of a command; adds its client and server processor seconds to cpu."""
    c0, s0 = client_cpu(), server_cpu(pidfile)
    wall = run(argv, env)
    cpu[0] += client_cpu() - c0
    cpu[1] += server_cpu(pidfile) - s0
    return wall


def measure(label, srv, env, datadir, gbak, gbak_auth, pidfile):
    m = "%s:%s" % (srv, os.path.join(datadir, "master.fdb"))
    t = "%s:%s" % (srv, os.path.join(datadir, "target.fdb"))
    out = tempfile.mkdtemp(prefix="upz-srvbench.")
    svc = srv + ":service_mgr"
    d, g, s = [], [], []
    try:
        for _ in range(rounds):
            # (wall, [client cpu, server cpu]) of each round; the best round by wall.
            cpu = [0.0, 0.0]
            d.append((timed([fbsync, "diff", m, t, "-o", os.path.join(out, "diff.sql")], env,
                            pidfile, cpu), cpu))
            cpu = [0.0, 0.0]
            g.append((sum(timed([gbak, "-b", "-m"] + gbak_auth + [db, os.path.join(out, "x.fbk")],
                                env, pidfile, cpu) for db in (m, t)), cpu))
            cpu = [0.0, 0.0]
            s.append((sum(timed([gbak, "-b", "-m", "-se", svc] + gbak_auth +
                                [db.split(":", 1)[1], os.path.join(out, "s%d.fbk" % i)], env,
                                pidfile, cpu)
                          for i, db in enumerate((m, t))), cpu))
            for f in os.listdir(out):
                if f.endswith(".fbk"):
                    os.unlink(os.path.join(out, f))
    finally:
        shutil.rmtree(out, ignore_errors=True)
    return label, min(d), min(g), min(s)


# The pair is built once with the embedded engine (bench/sync_pair.sh).
pair3 = os.path.join(work, "fb3-p%d" % tables)
subprocess.run(["bash", os.path.join(src, "bench", "sync_pair.sh"), pair3, str(tables)],
               check=True)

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
    build_pair(srv, env, pair3, data, os.path.join(root, "bin", "gbak"))
    rows.append(measure("Firebird %d.0 (gbak %d.0)" % (major, major), srv, env, data,
                        os.path.join(root, "bin", "gbak"), [],
                        os.path.join(root, "run", "firebird.pid")))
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
    # The embedded pair, copied to the server's data folder for the run.
    for v in ("master", "target"):
        dst = os.path.join(conn["FBTEST_DATA"], v + ".fdb")
        shutil.copyfile(os.path.join(pair3, v + ".fdb"), dst)
        os.chmod(dst, 0o666)
    rows.append(measure("Firebird 3.0 (gbak 3.0)", srv, env, conn["FBTEST_DATA"], "gbak", [],
                        os.path.join(srv3, "firebird.pid")))
finally:
    subprocess.run(["bash", os.path.join(src, "tests", "fbserver.sh"), "stop", srv3],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(srv3, ignore_errors=True)
load1 = os.getloadavg()

print("== fbsync diff of the %d-table pair beside gbak -b -m of both databases, "
      "loopback server (best of %d by wall time; processor seconds of that round, "
      "client + server)" % (tables, rounds))
print("%-26s %18s %18s %7s %18s %7s" % ("server", "diff s (cpu)", "gbak -b -m s (cpu)",
                                        "ratio", "gbak -se s (cpu)", "ratio"))


def cell(m):
    return "%6.2f (%.2f+%.2f)" % (m[0], m[1][0], m[1][1])


for label, d, g, s in rows:
    print("%-26s %18s %18s %7.2f %18s %7.2f" % (label, cell(d), cell(g), d[0] / g[0], cell(s),
                                                d[0] / s[0]))
print("load average (1 min) at the start %.2f, at the end %.2f" % (load0[0], load1[0]))
