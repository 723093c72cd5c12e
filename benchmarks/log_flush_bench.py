#!/usr/bin/env python3
"""How long a failed login's record survives a flood, in the log and in the
security log, at the defaults.

The server runs as installed (OrvaFtpServerCoreDev on a data tree laid out
from dist/ in a temporary folder), with the log settings of a fresh
installation: a 10 MB log with ten older files, as much security log, 50
records a second for each account (and for all sessions before their
login together), 60 sessions a minute without a login per address (per
/64 for IPv6); TLS on, not required; a connection limit of 10. For each form
of flood the benchmark starts the server afresh, makes a failed login, then
floods for --seconds and
measures what the flood wrote to each log (bytes, summed over the files,
from the start of the flood). A record leaves a log once the log's whole
size has been written after it: the survival is that size over the rate
the flood keeps up after its first minute (the bound's burst), plus that
minute; a record that left within the flood is timed directly.

Forms:
  tls       one TLS session pipelining NOOPs (500 a write);
  rotating  clients that never log in, each from a new loopback address
            (127.x.y.z), eight at a time, 51 NOOPs each until cut;
  account   eight sessions of one account pipelining NOOPs at once;
  ipv6      as rotating, from the addresses of one IPv6 /64: needs root,
            and runs in a network namespace of its own (unshare -n) where
            the /64 is routed to the loopback interface.

--records-per-second 0 (no bound) shows how it was without the bound.

  log_flush_bench.py --server build/tests/server/OrvaFtpServerCoreDev --dist dist \\
      [--seconds 90] [--forms tls,rotating,account,ipv6] [--records-per-second N]
"""

import argparse
import os
import random
import socket
import subprocess
import sys
import threading
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "server"))
import serverharness as h  # noqa: E402

USER = "alice"
PASSWORD = "fl00d-Pw"
FORMS = ("tls", "rotating", "account", "ipv6")
PREFIX = "2001:db8:46:1"
MB = 1 << 20
LOG_CAPACITY = 10 * MB * 11


def describe_machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%d processors, %s; load average %.2f %.2f %.2f" % (os.cpu_count(), model, *os.getloadavg())


def written(tree, name):
    """Bytes of the log's files together."""
    folder = os.path.join(tree.data, "log")
    return sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder) if f.startswith(name))


def holds(tree, name, marker):
    folder = os.path.join(tree.data, "log")
    for f in os.listdir(folder):
        if f.startswith(name):
            with open(os.path.join(folder, f), "rb") as file:
                if marker in file.read():
                    return True
    return False


def failed_login(tree):
    raw = h.Raw(tree.port)
    try:
        raw.reply()
        raw.command("USER " + USER)
        port = raw.sock.getsockname()[1]
        raw.command("PASS wrong")
    finally:
        raw.close()
    return ("[127.0.0.1:%d]" % port).encode()


class Flood:
    """Runs one form's clients on threads until stopped."""

    def __init__(self, tree, form, workers):
        self.tree = tree
        self.form = form
        self.stop = threading.Event()
        self.sessions = 0
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.run, args=(n,), daemon=True) for n in range(workers)]

    def start(self):
        for thread in self.threads:
            thread.start()

    def finish(self):
        self.stop.set()
        for thread in self.threads:
            thread.join(120)

    def count(self):
        with self.lock:
            self.sessions += 1
            return self.sessions

    def run(self, worker):
        try:
            if self.form in ("tls", "account"):
                self.pipeline()
            else:
                while not self.stop.is_set():
                    self.loginless(self.count())
        except Exception as error:  # noqa: BLE001 - a flood client gives up quietly
            print("  (a client ended: %s)" % error, flush=True)

    def pipeline(self):
        ftp = h.login_tls(self.tree.port, USER, PASSWORD, protect=False) if self.form == "tls" else \
            h.login(self.tree.port, USER, PASSWORD)
        try:
            while not self.stop.is_set():
                ftp.sock.sendall(b"NOOP\r\n" * 500)
                received = 0
                while received < 500:
                    chunk = ftp.sock.recv(65536)
                    if not chunk:
                        return
                    received += chunk.count(b"\n")
        finally:
            ftp.close()

    def loginless(self, number):
        if self.form == "ipv6":
            family, address = socket.AF_INET6, ("::1", self.tree.port)
            source = ("%s:%x:%x:%x:%x" % (PREFIX, random.getrandbits(16), random.getrandbits(16),
                                          random.getrandbits(16), random.getrandbits(16)), 0)
        else:
            family, address = socket.AF_INET, (h.HOST, self.tree.port)
            source = ("127.%d.%d.%d" % (1 + number // 65536 % 254, number // 256 % 256, 1 + number % 254), 0)
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.settimeout(30)
        try:
            sock.bind(source)
            sock.connect(address)
            greeting = sock.recv(4096)
            if greeting.startswith(b"220"):
                sock.sendall(b"NOOP\r\n" * 51)
                while sock.recv(65536):
                    pass
        except OSError:
            pass
        finally:
            sock.close()


def measure(tree, form, seconds, workers):
    marker = failed_login(tree)
    start_main = written(tree, "OrvaFtpServer.log")
    start_security = written(tree, "OrvaFtpSecurity.log")
    flood = Flood(tree, form, workers)
    began = time.monotonic()
    flood.start()
    samples = []
    gone = {"OrvaFtpServer.log": None, "OrvaFtpSecurity.log": None}
    while time.monotonic() - began < seconds:
        time.sleep(1.0)
        now = time.monotonic() - began
        samples.append((now, written(tree, "OrvaFtpServer.log") - start_main,
                        written(tree, "OrvaFtpSecurity.log") - start_security))
        for name in gone:
            if gone[name] is None and not holds(tree, name, marker):
                gone[name] = now
    flood.finish()
    return samples, gone, flood.sessions


def survival(samples, gone, index, name):
    if gone[name] is not None:
        return "gone after %.1f s (measured)" % gone[name]
    end, last = samples[-1][0], samples[-1][index]
    minute = [s for s in samples if s[0] >= min(60.0, end / 2)]
    first = minute[0]
    rate = (last - first[index]) / max(end - first[0], 1e-9)
    total = last
    if rate <= 0:
        return "%.2f MB in %.0f s, nothing after the first minute: survives" % (total / MB, end)
    left = max(LOG_CAPACITY - last, 0)
    return "%.2f MB in %.0f s, then %.1f KB/s: survives about %.1f h" % (
        total / MB, end, rate / 1024, (end + left / rate) / 3600)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--seconds", type=float, default=90)
    parser.add_argument("--forms", default="tls,rotating,account")
    parser.add_argument("--records-per-second", type=int, default=None,
                        help="the bound to run with (default: the installation's)")
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    forms = [f for f in arguments.forms.split(",") if f]
    if any(f not in FORMS for f in forms):
        parser.error("forms are: " + ", ".join(FORMS))
    if "ipv6" in forms and os.geteuid() != 0:
        print("ipv6: left out (it needs root, for a network namespace of its own)", flush=True)
        forms.remove("ipv6")
    if "ipv6" in forms and not arguments.in_namespace:
        # A namespace of its own, where the /64 can be routed to loopback
        # without touching the machine's network.
        command = ["unshare", "-n", sys.executable, os.path.abspath(__file__), "--in-namespace"] + sys.argv[1:]
        return subprocess.call(command)
    if arguments.in_namespace:
        subprocess.check_call(["ip", "link", "set", "lo", "up"])
        subprocess.check_call(["ip", "-6", "route", "add", "local", PREFIX + "::/64", "dev", "lo"])
        # Sources anywhere in the /64, as one host may use them.
        with open("/proc/sys/net/ipv6/ip_nonlocal_bind", "w") as f:
            f.write("1")

    print(describe_machine(), flush=True)
    h.CONTROL_TIMEOUT = 300
    options = types.SimpleNamespace(server=os.path.abspath(arguments.server), dist=os.path.abspath(arguments.dist),
                                    curl="")
    tree = h.Tree(options, [h.Account(USER, PASSWORD, "/" + USER, "")], tls={}, defender=True,
                  record_bound=True)
    try:
        os.makedirs(os.path.join(tree.root, USER))
        if arguments.records_per_second is not None:
            h.write_log_settings(tree.data, {"recordsPerSecond": arguments.records_per_second})
        for form in forms:
            # A fresh start for each form: the bound's buckets full, as a
            # flood finds them.
            tree.start()
            workers = 1 if form == "tls" else arguments.workers
            samples, gone, sessions = measure(tree, form, arguments.seconds, workers)
            tree.stop()
            what = "%d sessions" % sessions if sessions else "%d session%s" % (workers, "s" if workers > 1 else "")
            print("%s (%s; load %.1f):" % (form, what, os.getloadavg()[0]), flush=True)
            print("  log:          " + survival(samples, gone, 1, "OrvaFtpServer.log"), flush=True)
            print("  security log: " + survival(samples, gone, 2, "OrvaFtpSecurity.log"), flush=True)
        print(describe_machine(), flush=True)
    finally:
        tree.stop()
        tree.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
