#!/usr/bin/env python3
"""A TCP proxy on the loopback interface that holds every chunk it forwards
for a while (the kernel here has no netem) and counts round trips.

    from delay_proxy import DelayProxy
    with DelayProxy(target_port, delay_s=0.001) as p:
        ... connect to 127.0.0.1:p.port ...
    p.round_trips, p.chunks

A round trip is counted each time the client sends after the server has sent
(or the first time it sends on a connection): one request and its answer,
however many chunks each took.
"""
import socket
import threading
import time


class DelayProxy:
    def __init__(self, target_port, delay_s=0.001, target_host="127.0.0.1"):
        self.target = (target_host, target_port)
        self.delay = delay_s
        self.round_trips = 0
        self.chunks = 0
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
            state = {"last": None}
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
