#!/usr/bin/env python3
"""The PostgreSQL store against the files, with OrvaFtpServer --service as
installed (a tree laid out from dist/ in a temporary folder) and a
PostgreSQL that the benchmark starts itself (initdb in a temporary folder,
a UNIX socket). Measures and prints:
  - logins a second (connect, USER, PASS, QUIT) with 100 concurrent clients,
    on a server whose accounts are in the files and on one whose accounts are
    in the store, interleaved (files, store, store, files);
  - the time from an admin change made through one server (the admin command
    has committed it) to its effect on another: an added account read by the
    other server, and a session of a disabled account cut there.

Usually run as `cmake --build build --target store_bench`; directly:
  store_bench.py --server build/tests/server/OrvaFtpServerCoreDev \\
      --program build/programs/OrvaFtpServer/OrvaFtpServer \\
      --admin build/programs/OrvaFtpAdmin/orva-ftpd-admin --dist dist
"""

import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "service"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "store"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from pgharness import Postgres  # noqa: E402
from store_nodes import drain, set_store  # noqa: E402

CLIENTS = 100
SECONDS = 15
PASSWORD = "b3nch-pw"
CHANGES = 10


def logins_per_second(port):
    done = [0]
    failed = [0]
    lock = threading.Lock()
    end = time.monotonic() + SECONDS

    def client():
        while time.monotonic() < end:
            try:
                ftp = h.login(port, "bench", PASSWORD)
                ftp.quit()
                with lock:
                    done[0] += 1
            except Exception:  # noqa: BLE001 - counted
                with lock:
                    failed[0] += 1
    threads = [threading.Thread(target=client) for _ in range(CLIENTS)]
    started = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return done[0] / (time.monotonic() - started), failed[0]


def serve(tree, services):
    notify = s.NotifySocket(tree.base)
    service = s.Service(tree, notify)
    drain(service)
    notify.wait_for("READY=1")
    services.append((service, notify))


def wait_count(tree, code, count, step=0.002):
    while s.log_count(tree, code) < count:
        time.sleep(step)
    return time.monotonic()


def main():
    options = s.parse_arguments()
    pg = Postgres()
    trees = []
    services = []
    try:
        files = h.Tree(options, [h.Account("bench", PASSWORD, "/")], user_number=CLIENTS + 20)
        stored = h.Tree(options, [h.Account("bench", PASSWORD, "/")], user_number=CLIENTS + 20)
        other = h.Tree(options, [], user_number=CLIENTS + 20)
        trees = [files, stored, other]
        for tree in trees:
            s.install_programs(tree, options)
            tree.write_config()
        for tree in (stored, other):
            os.makedirs(os.path.join(tree.root, "u"))
            set_store(tree, pg)
        s.admin(stored, "store", "init")
        s.admin(stored, "store", "import")
        for tree in trees:
            serve(tree, services)
        for tree in (stored, other):
            s.wait_log(tree, 2000090, 1)

        rates = {"files": [], "store": []}
        for kind in ("files", "store", "store", "files"):
            tree = files if kind == "files" else stored
            rate, failed = logins_per_second(tree.port)
            rates[kind].append(rate)
            print("logins/s %-5s %8.1f  (%d failed)" % (kind, rate, failed), flush=True)
        mean = {kind: statistics.mean(values) for kind, values in rates.items()}
        print("logins/s at %d clients: files %.1f, store %.1f, ratio %.2f" %
              (CLIENTS, mean["files"], mean["store"], mean["store"] / mean["files"]), flush=True)

        added = []
        cut = []
        for number in range(CHANGES):
            name = "u%d" % number
            reads = s.log_count(other, 2000090)
            s.admin(stored, "account", "add", name, "--dir", "/u", "--password-stdin", password=PASSWORD + "\n")
            committed = time.monotonic()
            added.append(wait_count(other, 2000090, reads + 1) - committed)
            session = h.login(other.port, name, PASSWORD)
            cuts = s.log_count(other, 2000092)
            s.admin(stored, "account", "disable", name)
            committed = time.monotonic()
            cut.append(wait_count(other, 2000092, cuts + 1) - committed)
            session.close()
        print("change to effect on the other server over %d changes (s): added median %.3f max %.3f; "
              "disabled and cut median %.3f max %.3f" %
              (CHANGES, statistics.median(added), max(added), statistics.median(cut), max(cut)), flush=True)
        print("machine: %d processors, load average %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]))
    finally:
        for service, notify in services:
            service.stop()
            notify.close()
        for tree in trees:
            tree.cleanup()
        pg.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
