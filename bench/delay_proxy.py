#!/usr/bin/env python3
"""A TCP proxy on the loopback interface that holds every chunk it forwards
for a while (the kernel here has no netem) and counts round trips.

    from delay_proxy import DelayProxy
    with DelayProxy(target_port, delay_s=0.001) as p:
        ... connect to 127.0.0.1:p.port ...
    p.round_trips, p.chunks, p.trip_times

A round trip is counted each time the client sends after the server has sent
(or the first time it sends on a connection): one request and its answer,
however many chunks each took. trip_times holds, per round trip, the
CLOCK_MONOTONIC time of its request in nanoseconds and the number of its
connection; first_chunks the first bytes each connection sent (Firebird's
connect packet names the database in clear). charge_trips() charges the round
trips to the statements of a wire trace (UPZ_WIRE_TRACE, see
platform/FbWireTrace.h).
"""
import bisect
import socket
import threading
import time


def charge_trips(trace_path, proxy):
    """Round trips per statement label: a connection belongs to the thread
    that marked its attachment last before the connection's first request,
    and each round trip goes to the label that thread marked last before the
    request reached the proxy. Returns a list of (trips, label), most first."""
    marks = {}  # thread -> [(ns, label)]
    with open(trace_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            t, thread, label = line.rstrip("\n").split(" ", 2)
            marks.setdefault(thread, []).append((int(t), label))
    for m in marks.values():
        m.sort()
    owner = {}  # connection -> thread
    first_trip = {}
    for t, conn in proxy.trip_times:
        first_trip.setdefault(conn, t)
    for conn, t0 in first_trip.items():
        head = proxy.first_chunks.get(conn, b"")
        best = None
        for thread, m in marks.items():
            for t, label in m:
                if t > t0:
                    break
                if label.startswith("(attach ") and \
                        label[8:-1].encode().rsplit(b"/", 1)[-1] in head:
                    if best is None or t > best[0]:
                        best = (t, thread)
        if best:
            owner[conn] = best[1]
    counts = {}
    for t, conn in proxy.trip_times:
        m = marks.get(owner.get(conn), [])
        i = bisect.bisect_right(m, (t, "\uffff")) - 1
        label = m[i][1] if i >= 0 else "(not traced)"
        counts[label] = counts.get(label, 0) + 1
    return sorted(((n, label) for label, n in counts.items()), reverse=True)


class DelayProxy:
    def __init__(self, target_port, delay_s=0.001, target_host="127.0.0.1"):
        self.target = (target_host, target_port)
        self.delay = delay_s
        self.round_trips = 0
        self.chunks = 0
        self.trip_times = []
        self.first_chunks = {}
        self._connections = 0
        self._lock = threading.Lock()
        self._stop = False
        self._srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._srv.bind(("127.0.0.1", 0))
        self._srv.listen(16)
        self.port = self._srv.getsockname()[1]
        self._threads = []

    def __enter__(self):
        t = threading.Thread(target=self._accept, daemon=True)
        t.start()
        self._threads.append(t)
        return self

    def __exit__(self, *exc):
        self._stop = True
        try:
            self._srv.close()
        except OSError:
            pass

    def reset(self):
        with self._lock:
            self.round_trips = 0
            self.chunks = 0
            self.trip_times = []
            self.first_chunks = {}

    def _accept(self):
        while not self._stop:
            try:
                c, _ = self._srv.accept()
            except OSError:
                return
            try:
                s = socket.create_connection(self.target)
            except OSError:
                c.close()
                continue
            for x in (c, s):
                x.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self._lock:
                self._connections += 1
                state = {"last": None, "conn": self._connections}
            for src, dst, up in ((c, s, True), (s, c, False)):
                t = threading.Thread(target=self._pump, args=(src, dst, up, state), daemon=True)
                t.start()

    def _pump(self, src, dst, up, state):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                with self._lock:
                    self.chunks += 1
                    if up and state["last"] is not True:
                        self.round_trips += 1
                        self.trip_times.append((time.monotonic_ns(), state["conn"]))
                    if up:
                        self.first_chunks.setdefault(state["conn"], data[:1024])
                    state["last"] = up
                if self.delay:
                    time.sleep(self.delay)
                dst.sendall(data)
        except OSError:
            pass
        finally:
            for x in (src, dst):
                try:
                    x.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
