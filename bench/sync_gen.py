#!/usr/bin/env python3
"""Writes the isql scripts of a pair of large accounting-like databases for the
synchronisation benchmark (bench/sync_bench.sh).

    sync_gen.py OUT_DIR [TABLES] [grants]

OUT_DIR/master.sql is the newer version, OUT_DIR/target.sql the older one.
Both hold TABLES tables (2000 by default) with, in the proportions of a
desktop accounting database, domains, primary and foreign keys, unique and
check constraints, indices, generators, exceptions, views, procedures (some
calling others), triggers, roles and grants. The two versions differ in every
kind: objects added, dropped and changed. The scripts do not create the
database; each is run into a fresh one. The same arguments always give the
same scripts.

With "grants" the pair leans on what a catalogue holds per object rather than
per table: fewer views (a sixth of the tables), procedures (a quarter) and
triggers (a fifth), and about 18 privilege rows per table: SELECT to several roles and users, a role's writes, UPDATE
and REFERENCES of single columns, procedures and triggers as grantees,
EXECUTE to roles and users.
"""
import os
import random
import sys

out_dir = sys.argv[1]
n_tables = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
grants = len(sys.argv) > 3 and sys.argv[3] == "grants"
rnd = random.Random(20261212)

OLD, NEW = 0, 1
BOTH = (True, True)


def presence(p_added, p_dropped):
    """Which versions hold an object: (old, new)."""
    x = rnd.random()
    if x < p_added:
        return (False, True)
    if x < p_added + p_dropped:
        return (True, False)
    return BOTH


out = [[], []]  # statements of old, new


def emit(where, text):
    for v in (OLD, NEW):
        if where[v]:
            out[v].append(text)


def emit_v(texts):
    """texts: (old text or None, new text or None)."""
    for v in (OLD, NEW):
        if texts[v]:
            out[v].append(texts[v])


# --- domains -----------------------------------------------------------------
shapes = [
    ("BIGINT", "NUMBER"), ("INTEGER", "NUMBER"), ("SMALLINT DEFAULT 0", "NUMBER"),
    ("NUMERIC(18,2) DEFAULT 0", "NUMBER"), ("NUMERIC(15,4)", "NUMBER"),
    ("VARCHAR(20)", "TEXT"), ("VARCHAR(100)", "TEXT"), ("VARCHAR(200)", "TEXT"),
    ("DATE", "DATE"), ("TIMESTAMP", "DATE"), ("CHAR(1) DEFAULT 'N'", "TEXT"),
]
domains = []
for i in range(n_tables // 10):
    name = "D_%04d" % i
    shape, kind = shapes[i % len(shapes)]
    where = presence(0.03, 0.03)
    old = new = "CREATE DOMAIN %s AS %s;" % (name, shape)
    if where == BOTH and rnd.random() < 0.08:
        if shape.startswith("VARCHAR"):
            n = int(shape[8:shape.index(")")])
            new = "CREATE DOMAIN %s AS VARCHAR(%d);" % (name, n + 40)
        elif kind == "NUMBER":
            new = "CREATE DOMAIN %s AS %s CHECK (VALUE >= 0);" % (name, shape)
        else:
            new = "CREATE DOMAIN %s AS %s NOT NULL;" % (name, shape)
    emit_v((old if where[OLD] else None, new if where[NEW] else None))
    if where == BOTH:
        domains.append((name, kind, old == new))

# --- generators and exceptions ------------------------------------------------
gens = []
for i in range(n_tables // 20):
    where = presence(0.04, 0.04)
    emit(where, "CREATE GENERATOR G_%04d;" % i)
    if where == BOTH:
        gens.append("G_%04d" % i)
excs = []
for i in range(n_tables // 40):
    where = presence(0.04, 0.04)
    msg = "Loi nghiep vu so %d" % i
    changed = where == BOTH and rnd.random() < 0.1
    emit_v(("CREATE EXCEPTION E_%04d '%s';" % (i, msg) if where[OLD] else None,
            "CREATE EXCEPTION E_%04d '%s%s';" % (i, msg, " (moi)" if changed else "")
            if where[NEW] else None))
    if where == BOTH:
        excs.append("E_%04d" % i)

# --- tables ---------------------------------------------------------------------
tables = []  # (name, where, columns common to both, text columns)
for i in range(n_tables):
    name = "T_%04d" % i
    where = presence(0.03, 0.02)
    cols_old, cols_new = ["ID BIGINT NOT NULL"], ["ID BIGINT NOT NULL"]
    common, texts = ["ID"], []
    for c in range(6 + rnd.randrange(8)):
        cname = "C%02d" % c
        if rnd.random() < 0.6 and domains:
            d, kind, _ = domains[rnd.randrange(len(domains))]
            col = "%s %s" % (cname, d)
        else:
            kind = rnd.choice(["TEXT", "NUMBER", "DATE"])
            col = cname + {"TEXT": " VARCHAR(%d)" % rnd.choice([10, 40, 80]),
                           "NUMBER": " NUMERIC(18,2)", "DATE": " DATE"}[kind]
        cols_old.append(col)
        cols_new.append(col)
        common.append(cname)
        if kind == "TEXT":
            texts.append(cname)
    cols_old.append("PARENT_ID BIGINT")
    cols_new.append("PARENT_ID BIGINT")
    common.append("PARENT_ID")
    if where == BOTH and rnd.random() < 0.10:
        cols_old.append("C_CU VARCHAR(30)")           # dropped in the new version
        cols_new.append("C_MOI NUMERIC(15,2) DEFAULT 0")  # added
    if where == BOTH and rnd.random() < 0.05:
        cols_old.append("GHI_CHU VARCHAR(50)")
        cols_new.append("GHI_CHU VARCHAR(120)")        # widened
    body = lambda cols: "CREATE TABLE %s (%s, CONSTRAINT PK_%s PRIMARY KEY (ID));" % (
        name, ", ".join(cols), name)
    emit_v((body(cols_old) if where[OLD] else None, body(cols_new) if where[NEW] else None))
    tables.append((name, where, common, texts))

both_tables = [t for t in tables if t[1] == BOTH]

# Foreign keys to an earlier table held by both versions; unique keys; checks.
for idx, (name, where, common, texts) in enumerate(both_tables):
    if idx > 0 and rnd.random() < 0.4:
        ref = both_tables[rnd.randrange(idx)][0]
        old = "ALTER TABLE %s ADD CONSTRAINT FK_%s FOREIGN KEY (PARENT_ID) REFERENCES %s (ID);" % (
            name, name, ref)
        new = old[:-1] + " ON DELETE CASCADE;" if rnd.random() < 0.05 else old
        emit_v((old, new))
    if texts and rnd.random() < 0.15:
        emit(presence(0.03, 0.03), "ALTER TABLE %s ADD CONSTRAINT UQ_%s UNIQUE (%s);" % (
            name, name, texts[0]))
    if rnd.random() < 0.1:
        old = "ALTER TABLE %s ADD CONSTRAINT CK_%s CHECK (ID > 0);" % (name, name)
        new = old if rnd.random() > 0.1 else old.replace("ID > 0", "ID >= 1")
        emit_v((old, new))

# Indices: one or two per table, some changed.
for name, where, common, texts in both_tables:
    for k in range(1 + rnd.randrange(2)):
        col = common[1 + rnd.randrange(len(common) - 2)]
        iw = presence(0.03, 0.03)
        old = "CREATE INDEX IX_%s_%d ON %s (%s);" % (name, k, name, col)
        new = old
        if iw == BOTH and rnd.random() < 0.05:
            new = "CREATE DESCENDING INDEX IX_%s_%d ON %s (%s);" % (name, k, name, col)
        emit_v((old if iw[OLD] else None, new if iw[NEW] else None))

# --- views ------------------------------------------------------------------------
views = []
n_views = n_tables // 6 if grants else n_tables // 5
for i in range(n_views):
    t = both_tables[rnd.randrange(len(both_tables))]
    cols = t[2][: 2 + rnd.randrange(3)]
    where = presence(0.03, 0.03)
    old = "CREATE VIEW V_%04d (%s) AS SELECT %s FROM %s WHERE ID > 0;" % (
        i, ", ".join(cols), ", ".join(cols), t[0])
    new = old
    if where == BOTH and rnd.random() < 0.06:
        new = old.replace("WHERE ID > 0", "WHERE ID > 100")
    emit_v((old if where[OLD] else None, new if where[NEW] else None))
    if where == BOTH:
        views.append(("V_%04d" % i, cols))

# --- procedures and triggers (bodies) ----------------------------------------------
out[OLD].append("SET TERM ^ ;")
out[NEW].append("SET TERM ^ ;")
procs = []
n_procs = int(n_tables * (0.25 if grants else 0.3))
proc_tables = {}
for i in range(n_procs):
    t = both_tables[rnd.randrange(len(both_tables))]
    where = presence(0.03, 0.03)
    callee = procs[rnd.randrange(len(procs))] if procs and rnd.random() < 0.3 else None
    exc = excs[rnd.randrange(len(excs))] if excs and rnd.random() < 0.2 else None

    def proc(extra):
        lines = ["CREATE PROCEDURE P_%04d (PID BIGINT) RETURNS (N INTEGER) AS" % i,
                 "DECLARE VARIABLE X BIGINT;", "BEGIN",
                 "  SELECT COUNT(*) FROM %s WHERE ID = :PID INTO :N;" % t[0]]
        if callee:
            lines.append("  EXECUTE PROCEDURE %s :PID RETURNING_VALUES :X;" % callee)
        if exc:
            lines.append("  IF (N < 0) THEN EXCEPTION %s;" % exc)
        lines += extra + ["  SUSPEND;", "END^"]
        return "\n".join(lines)

    old = proc([])
    new = proc(["  N = N + 1;"]) if where == BOTH and rnd.random() < 0.06 else old
    emit_v((old if where[OLD] else None, new if where[NEW] else None))
    if where == BOTH and new == old:
        procs.append("P_%04d" % i)
    if where == BOTH:
        proc_tables["P_%04d" % i] = t[0]

trg_count = 0
trg_tables = []
for name, where, common, texts in both_tables:
    if rnd.random() >= (0.2 if grants else 0.5):
        continue
    trg_count += 1
    tw = presence(0.03, 0.03)
    gen = gens[rnd.randrange(len(gens))]

    def trg(pos, body):
        return ("CREATE TRIGGER TR_%s_BI FOR %s ACTIVE BEFORE INSERT POSITION %d AS\n"
                "BEGIN\n  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(%s, 1);\n%sEND^") % (
                    name, name, pos, gen, body)

    old = trg(0, "")
    new = old
    x = rnd.random()
    if tw == BOTH and x < 0.04:
        new = trg(0, "  IF (NEW.ID < 0) THEN NEW.ID = -NEW.ID;\n")
    elif tw == BOTH and x < 0.06:
        new = trg(5, "")
    emit_v((old if tw[OLD] else None, new if tw[NEW] else None))
    if tw == BOTH:
        trg_tables.append(name)
out[OLD].append("SET TERM ; ^")
out[NEW].append("SET TERM ; ^")

# --- roles and grants ------------------------------------------------------------------
roles = []
for i in range(12):
    where = presence(0.1, 0.1)
    emit(where, "CREATE ROLE R_%02d;" % i)
    if where == BOTH:
        roles.append("R_%02d" % i)
for name, where, common, texts in both_tables:
    if rnd.random() < 0.7:
        role = roles[rnd.randrange(len(roles))]
        old = "GRANT SELECT ON %s TO %s;" % (name, role)
        new = old if rnd.random() > 0.05 else "GRANT SELECT, UPDATE ON %s TO %s;" % (name, role)
        emit_v((old, new))
for v, cols in views:
    if rnd.random() < 0.3:
        emit(presence(0.05, 0.05), "GRANT SELECT ON %s TO %s;" % (v, roles[0]))
for p in procs:
    if rnd.random() < 0.3:
        emit(presence(0.05, 0.05), "GRANT EXECUTE ON PROCEDURE %s TO %s;" % (p, roles[1]))

if grants:
    users = ["U_%02d" % i for i in range(20)]
    # Every table: SELECT to two roles and a user, a role's writes, UPDATE of
    # two columns and REFERENCES of one to users; some rows differ.
    for name, where, common, texts in both_tables:
        for r in rnd.sample(roles, 2):
            emit(presence(0.02, 0.02), "GRANT SELECT ON %s TO %s;" % (name, r))
        emit(presence(0.02, 0.02), "GRANT SELECT ON %s TO USER %s;" % (
            name, users[rnd.randrange(len(users))]))
        writes = "INSERT, UPDATE, DELETE" if rnd.random() > 0.05 else "INSERT, UPDATE"
        emit_v(("GRANT INSERT, UPDATE, DELETE ON %s TO %s;" % (name, roles[2]),
                "GRANT %s ON %s TO %s;" % (writes, name, roles[2])))
        user = users[rnd.randrange(len(users))]
        cols = common[1:3] if rnd.random() > 0.05 else common[1:4]
        emit_v(("GRANT UPDATE (%s) ON %s TO USER %s;" % (", ".join(common[1:3]), name, user),
                "GRANT UPDATE (%s) ON %s TO USER %s;" % (", ".join(cols), name, user)))
        emit(presence(0.03, 0.03), "GRANT REFERENCES (ID) ON %s TO USER %s WITH GRANT OPTION;" % (
            name, users[rnd.randrange(len(users))]))
    # Views: SELECT to two roles and a user.
    for v, cols in views:
        for r in rnd.sample(roles, 2):
            emit(presence(0.03, 0.03), "GRANT SELECT ON %s TO %s;" % (v, r))
        emit(presence(0.03, 0.03), "GRANT SELECT ON %s TO USER %s;" % (
            v, users[rnd.randrange(len(users))]))
    # Procedures: EXECUTE to a role and a user; each reads its table.
    for p, t in proc_tables.items():
        emit(presence(0.03, 0.03), "GRANT EXECUTE ON PROCEDURE %s TO %s;" % (p, roles[3]))
        emit(presence(0.03, 0.03), "GRANT EXECUTE ON PROCEDURE %s TO USER %s;" % (
            p, users[rnd.randrange(len(users))]))
        emit(presence(0.03, 0.03), "GRANT SELECT ON %s TO PROCEDURE %s;" % (t, p))
    # Triggers write their table's neighbours.
    for i, t in enumerate(trg_tables):
        other = both_tables[rnd.randrange(len(both_tables))][0]
        emit(presence(0.03, 0.03), "GRANT INSERT, UPDATE ON %s TO TRIGGER TR_%s_BI;" % (other, t))

os.makedirs(out_dir, exist_ok=True)
for v, fname in ((OLD, "target.sql"), (NEW, "master.sql")):
    with open(os.path.join(out_dir, fname), "w") as f:
        f.write("SET AUTODDL ON;\n")
        f.write("\n".join(out[v]))
        f.write("\nCOMMIT;\n")
print("sync_gen: %d tables, %d domains, %d views, %d procedures, %d triggers, %d statements "
      "(target) / %d (master)" % (n_tables, n_tables // 10, n_views, n_procs,
                                  trg_count, len(out[OLD]), len(out[NEW])))
