#!/usr/bin/env python3
"""Benchmark of the stand-in community service (not a test; run by hand).

1. A full catalogue listing (1,000 records) with 1,000 stored presets of
   1 MB each against the same with presets of 1 KB: listings read catalogue
   rows only, so the ratio should stay under 2. Both services run at once
   and are asked in turns.
2. The profile request (/api/me) alone and while 8 clients list the catalogue
   without pause: its 99th percentile should stay within 3x of alone. The
   two are measured in turns (a stretch alone, a stretch under the listings,
   and so on), so that both meet the same machine: on a shared, busy machine
   the load of everything else comes and goes within seconds.
3. The profile request alone and while 50 clients each open a connection
   per request, a pause of 0 to 200 ms between their requests (a crowd of
   plug-ins signing in and browsing): its 99th percentile should
   stay within 3x of alone, and the kernel's listen-queue overflow counters
   must not rise (an overflow drops the attempt, which is tried again only
   a second or more later). The same crowd connecting to a bare listener
   that only accepts and closes gives the machine's own floor, in turns with
   the service. The crowd's processes are started, and make a first request
   each, before the turns: a crowd of processes starting at once took the
   machine's cores for hundreds of milliseconds, and their first requests'
   times were their own start-up, not the service's. `--only crowd` runs
   this part alone, on a small catalogue.

The service runs as its own process on 127.0.0.1; the listing clients are
processes too, so that the figures measure the service, not this script.
Bounded: a fixed number of requests per figure and at most TIME_LIMIT seconds
in all; the databases (about 1 GB) live in a temporary folder removed at the end.
"""

import http.client
import multiprocessing
import os
import random
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "server", "halvik_server.py")
sys.path.insert(0, os.path.dirname(SERVER))

import halvik_server  # noqa: E402

PRESETS = 1000
LISTINGS = 40
PROFILE_REQUESTS = 1000
# Turns of alone / under listings the profile requests are spread over.
TURNS = 10
LISTING_CLIENTS = 8
TIME_LIMIT = 900.0
LIST_PATH = "/api/community/presets?sort=newest&limit=1000&offset=0"
CROWD_CLIENTS = 50
CROWD_REQUESTS = 20  # per client and turn
CROWD_PAUSE = 0.2  # longest pause of a crowd client between requests, seconds
CROWD_TURNS = 5
ALONE_REQUESTS = 100  # per turn
SERVICE, BARE, STOP = 0, 1, 2  # what the crowd asks in a turn


def uncached_list_path(n):
    """The same full listing under a query the service has not answered yet
    (a "since" long before every record), so that it is worked out afresh."""
    return LIST_PATH + "&since=2000-01-01T%02d:%02d:%02dZ" % (n // 3600 % 24, n // 60 % 60, n % 60)


def seed(path, size):
    store = halvik_server.Store(path)
    block = os.urandom(size)
    for i in range(PRESETS):
        # Distinct bytes per preset, made cheaply.
        content = i.to_bytes(4, "little") + block[4:]
        store.add_preset("Preset %d" % i, "A preset for the benchmark", ["bench", "warm"], "bench", "curve",
                         "p%04d.tfunc" % i, content, slug="p%04d" % i)
    started, user = store.start_device("bench", None)
    store.decide_device(user, True, "bench")
    token = store.poll_device(started)[1]["accessToken"]
    store.db.close()
    return token


class Service:
    def __init__(self, db):
        port_file = db + ".port"
        if os.path.exists(port_file):
            os.remove(port_file)
        self.process = subprocess.Popen([sys.executable, SERVER, "--db", db, "--port", "0", "--port-file", port_file],
                                        stdout=subprocess.DEVNULL)
        deadline = time.time() + 30
        while not os.path.exists(port_file):
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("the service did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def timed(connection, path, headers=None):
    start = time.perf_counter()
    connection.request("GET", path, headers=headers or {})
    answer = connection.getresponse()
    answer.read()
    if answer.status != 200:
        raise RuntimeError("%s answered %d" % (path, answer.status))
    return time.perf_counter() - start


def listing_times(ports):
    """Listing times per service, asked in turns so that every service meets
    the same machine load."""
    connections = [http.client.HTTPConnection("127.0.0.1", port, timeout=60) for port in ports]
    for connection in connections:
        timed(connection, uncached_list_path(0))  # warm-up
    times = [[] for _ in ports]
    for n in range(LISTINGS):
        for connection, kept in zip(connections, times):
            kept.append(timed(connection, uncached_list_path(n + 1)))
    for connection in connections:
        connection.close()
    return times


def profile_times(port, token, count=PROFILE_REQUESTS):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    headers = {"Authorization": "Bearer " + token}
    for _ in range(20):
        timed(connection, "/api/me", headers)
    times = [timed(connection, "/api/me", headers) for _ in range(count)]
    connection.close()
    return times


def keep_listing(port, stop, go, busy, started, fresh, client):
    """Lists without pause while `go` is set; `busy` counts the clients with
    a listing under way."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    timed(connection, LIST_PATH)
    started.release()
    n = 0
    while not stop.is_set():
        if not go.wait(0.05):
            continue
        with busy.get_lock():
            busy.value += 1
        n += 1
        try:
            timed(connection, uncached_list_path(100000 * (client + 1) + n) if fresh else LIST_PATH)
        finally:
            with busy.get_lock():
                busy.value -= 1
    connection.close()


def profile_alone_and_loaded(port, token, fresh):
    """(/api/me times alone, /api/me times under the listing clients), taken in turns."""
    stop, go = multiprocessing.Event(), multiprocessing.Event()
    busy = multiprocessing.Value("i", 0)
    started = multiprocessing.Semaphore(0)
    clients = [multiprocessing.Process(target=keep_listing, args=(port, stop, go, busy, started, fresh, i))
               for i in range(LISTING_CLIENTS)]
    for client in clients:
        client.start()
    alone, loaded = [], []
    try:
        for _ in clients:
            started.acquire(timeout=60)
        for _ in range(TURNS):
            deadline = time.time() + 30
            while busy.value > 0 and time.time() < deadline:
                time.sleep(0.01)
            alone += profile_times(port, token, PROFILE_REQUESTS // TURNS)
            go.set()
            deadline = time.time() + 30
            while busy.value < LISTING_CLIENTS and time.time() < deadline:
                time.sleep(0.01)
            loaded += profile_times(port, token, PROFILE_REQUESTS // TURNS)
            go.clear()
    finally:
        stop.set()
        for client in clients:
            client.join(60)
    return alone, loaded


def p99(times):
    return sorted(times)[int(len(times) * 0.99) - 1]


def listen_overflows():
    """The kernel's counters of connection attempts dropped at a full listen
    queue (all sockets of the machine)."""
    with open("/proc/net/netstat") as f:
        lines = f.read().splitlines()
    for names, values in zip(lines[::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            table = dict(zip(names.split()[1:], map(int, values.split()[1:])))
            return table.get("ListenOverflows", 0) + table.get("ListenDrops", 0)
    return 0


def profile_on_new_connections(port, token, count, pause=0.0):
    """/api/me times, each on a connection of its own (connecting included),
    with a random pause of up to `pause` seconds before each."""
    headers = {"Authorization": "Bearer " + token}
    times = []
    for _ in range(count):
        if pause:
            time.sleep(random.uniform(0, pause))
        start = time.perf_counter()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        try:
            timed(connection, "/api/me", headers)
        finally:
            connection.close()
        times.append(time.perf_counter() - start)
    return times


def connect_times(port, count, pause):
    times = []
    for _ in range(count):
        time.sleep(random.uniform(0, pause))
        start = time.perf_counter()
        socket.create_connection(("127.0.0.1", port), timeout=60).close()
        times.append(time.perf_counter() - start)
    return times


class BareListener:
    """A listener that does nothing but accept and close, with the same
    listen queue as the service: the machine's own floor for connecting."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(halvik_server.LISTEN_BACKLOG)
        self.port = self.socket.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                self.socket.accept()[0].close()
            except OSError:
                return

    def close(self):
        self.socket.close()


def crowd_client(port, bare_port, token, ready, turns, target, results):
    """One client of the crowd, for every turn: 20 requests, each on a new
    connection, a random pause before each; to the service, or only
    connecting to the bare listener. A process's first request also pays
    for the process's own start (its memory copied on first touch, a crowd
    of processes starting at once): that one is made before the turns and
    not counted."""
    random.seed()
    profile_on_new_connections(port, token, 1)
    connect_times(bare_port, 1, 0)
    ready.release()
    for go in turns:
        if not go.wait(600) or target.value == STOP:
            return
        if target.value == BARE:
            results.put(connect_times(bare_port, CROWD_REQUESTS, CROWD_PAUSE))
        else:
            results.put(profile_on_new_connections(port, token, CROWD_REQUESTS, CROWD_PAUSE))


def profile_alone_and_crowded(port, token):
    """(/api/me alone, /api/me of 50 clients at once, listen overflows during
    those crowds, connect times of the same crowd to a bare listener), every
    request on a new connection, taken in turns: alone, crowd on the
    service, crowd on the bare listener."""
    bare = BareListener()
    ready, target, results = multiprocessing.Semaphore(0), multiprocessing.Value("b", SERVICE), multiprocessing.Queue()
    turns = [multiprocessing.Event() for _ in range(2 * CROWD_TURNS)]
    clients = [multiprocessing.Process(target=crowd_client,
                                       args=(port, bare.port, token, ready, turns, target, results))
               for _ in range(CROWD_CLIENTS)]
    alone, crowded, bare_times, overflows = [], [], [], 0
    try:
        for client in clients:
            client.start()
        for _ in clients:
            if not ready.acquire(timeout=300):
                raise RuntimeError("the crowd did not start")
        profile_on_new_connections(port, token, 20)  # warm-up
        for turn in range(CROWD_TURNS):
            alone += profile_on_new_connections(port, token, ALONE_REQUESTS)
            for kept, go in ((crowded, turns[2 * turn]), (bare_times, turns[2 * turn + 1])):
                target.value = BARE if kept is bare_times else SERVICE
                before = listen_overflows()
                go.set()
                for _ in clients:
                    kept += results.get(timeout=300)
                if kept is crowded:
                    overflows += listen_overflows() - before
    finally:
        target.value = STOP
        for go in turns:
            go.set()  # a client still waiting for a turn ends
        for client in clients:
            client.join(60)
        bare.close()
    return alone, crowded, overflows, bare_times


def crowd(folder):
    db = os.path.join(folder, "service-crowd.sqlite")
    store = halvik_server.Store(db)
    started, user = store.start_device("bench", None)
    store.decide_device(user, True, "bench")
    token = store.poll_device(started)[1]["accessToken"]
    store.db.close()
    service = Service(db)
    try:
        alone, crowded, overflows, bare = profile_alone_and_crowded(service.port, token)
    finally:
        service.close()
    print("/api/me on a new connection each, alone: p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
          "%d clients at once: p50 %.2f ms, p99 %.2f ms, max %.2f ms; p99 ratio %.2f (target under 3); "
          "listen-queue overflows %d (target 0); machine load %.1f"
          % (statistics.median(alone) * 1000, p99(alone) * 1000, max(alone) * 1000, CROWD_CLIENTS,
             statistics.median(crowded) * 1000, p99(crowded) * 1000, max(crowded) * 1000,
             p99(crowded) / p99(alone), overflows, os.getloadavg()[0]), flush=True)
    print("the same crowd connecting to a bare listener: p50 %.2f ms, p99 %.2f ms, max %.2f ms "
          "(the machine's floor); machine load %.1f"
          % (statistics.median(bare) * 1000, p99(bare) * 1000, max(bare) * 1000, os.getloadavg()[0]), flush=True)


def main():
    if sys.argv[1:] == ["--only", "crowd"]:
        with tempfile.TemporaryDirectory(prefix="qvx-server-bench-") as folder:
            crowd(folder)
        return 0
    began = time.time()
    sizes = (1024, 1024 * 1024)
    with tempfile.TemporaryDirectory(prefix="qvx-server-bench-") as folder:
        tokens, services = {}, {}
        try:
            for size in sizes:
                db = os.path.join(folder, "service-%d.sqlite" % size)
                print("seeding %d presets of %d bytes..." % (PRESETS, size), flush=True)
                tokens[size] = seed(db, size)
                if time.time() - began > TIME_LIMIT:
                    print("time limit reached")
                    return 1
                services[size] = Service(db)
            medians = {size: statistics.median(times)
                       for size, times in zip(sizes, listing_times([services[size].port for size in sizes]))}
            for size in sizes:
                print("listing of %d records, presets of %7d bytes: median %.2f ms"
                      % (PRESETS, size, medians[size] * 1000), flush=True)
            print("listing ratio (1 MB / 1 KB presets): %.2f (target under 2)" % (medians[sizes[1]] / medians[sizes[0]]),
                  flush=True)

            service, token = services[sizes[1]], tokens[sizes[1]]
            for fresh in (False, True):
                alone, loaded = profile_alone_and_loaded(service.port, token, fresh)
                kind = "listings worked out afresh" if fresh else "listings of the same catalogue"
                print("/api/me alone: p50 %.2f ms, p99 %.2f ms; under %d %s: p50 %.2f ms, p99 %.2f ms; "
                      "p99 ratio %.2f (target under 3); machine load %.1f"
                      % (statistics.median(alone) * 1000, p99(alone) * 1000, LISTING_CLIENTS, kind,
                         statistics.median(loaded) * 1000, p99(loaded) * 1000, p99(loaded) / p99(alone),
                         os.getloadavg()[0]), flush=True)
            crowd(folder)
        finally:
            for service in services.values():
                service.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
