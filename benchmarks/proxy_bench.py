#!/usr/bin/env python3
"""What the PROXY protocol header costs a session, on loopback through
OrvaFtpServerCoreDev.

Two trees of the server run side by side: one with the PROXY protocol off,
one trusting 127.0.0.1 (the client's own address here). Short sessions
(connect, greeting, QUIT; and with --login also USER, PASS, RETR of 1 KiB)
run back to back from several client threads in three forms, interleaved
(a, b, c, c, b, a) so that the machine's drifting load weighs on each
alike:
  - off:      the tree without the protocol, no header;
  - header:   the trusting tree, each connection beginning with a PROXY v2
              header naming another client (as HAProxy's send-proxy-v2);
  - stranger: the trusting tree, from 127.0.0.2 (not trusted) without a
              header, whose first bytes the server looks at for one.
Prints the machine and its load, then for each form sessions per second
and the server's CPU milliseconds per session.

  proxy_bench.py --server build/tests/server/OrvaFtpServerCoreDev --dist dist \\
      [--seconds 5] [--threads 8] [--login]
"""

import argparse
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "server"))
import serverharness as h  # noqa: E402

PASSWORD = "b3nch-pw"


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def v2_header(port):
    block = socket.inet_aton("192.0.2.7") + socket.inet_aton("127.0.0.1") + struct.pack("!HH", 40000, port)
    return b"\r\n\r\n\x00\r\nQUIT\n\x21\x11" + struct.pack("!H", len(block)) + block


def one_session(port, source, header, login):
    lines = h.Raw(port, source)
    try:
        lines.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if header:
            lines.sock.sendall(header)
        if lines.reply()[0] != "220":
            raise RuntimeError("no greeting")
        if login:
            lines.command("USER alice")
            if lines.command("PASS " + PASSWORD)[0] != "230":
                raise RuntimeError("no login")
            lines.command("EPSV")
        lines.command("QUIT")
    finally:
        lines.close()


def measure(tree, source, header, seconds, threads, login):
    """Sessions per second and server CPU milliseconds per session."""
    count = [0]
    failures = [0]
    lock = threading.Lock()
    stop_at = time.monotonic() + seconds

    def loop():
        while time.monotonic() < stop_at:
            try:
                one_session(tree.port, source, header, login)
                with lock:
                    count[0] += 1
            except (OSError, EOFError, RuntimeError) as error:
                with lock:
                    failures[0] += 1
                    if failures[0] == 1:
                        print("  first failure: %r" % error, flush=True)

    before = cpu_seconds(tree.process.pid)
    started = time.monotonic()
    workers = [threading.Thread(target=loop) for _ in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    took = time.monotonic() - started
    used = cpu_seconds(tree.process.pid) - before
    return count[0] / took, 1000.0 * used / max(count[0], 1), failures[0]


def make_tree(options, trusted):
    # Room above the client threads: a session just ended still counts
    # until its thread has gone.
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], user_number=200)
    os.makedirs(os.path.join(tree.root, "alice"))
    values = {"passivePortFirst": "49152", "passivePortLast": "65534"}
    if trusted:
        values["proxyTrusted"] = "127.0.0.1"
    tree.write_network(values)
    return tree.start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--login", action="store_true", help="log in and EPSV in each session")
    options = parser.parse_args()
    options.server = os.path.abspath(options.server)
    options.curl = ""
    options.lftp = ""
    load = os.getloadavg()
    print("machine: %d processors; load average %.2f %.2f %.2f" % (os.cpu_count(), *load), flush=True)
    off = make_tree(options, False)
    trusting = make_tree(options, True)
    try:
        header = v2_header(trusting.port)
        forms = [("off", off, "127.0.0.1", None), ("header", trusting, "127.0.0.1", header),
                 ("stranger", trusting, "127.0.0.2", None)]
        results = {name: [] for name, _, _, _ in forms}
        for order in (forms, list(reversed(forms))):
            for name, tree, source, sent in order:
                results[name].append(measure(tree, source, sent, options.seconds, options.threads, options.login))
        print("sessions (%s), %d client threads, %.0f s each, twice:" %
              ("login, EPSV, QUIT" if options.login else "greeting, QUIT", options.threads, options.seconds))
        base = None
        for name, _, _, _ in forms:
            rate = sum(r[0] for r in results[name]) / 2
            cpu = sum(r[1] for r in results[name]) / 2
            failed = sum(r[2] for r in results[name])
            if base is None:
                base = (rate, cpu)
            print("  %-9s %9.0f sessions/s  %7.3f ms server CPU per session  (%+.1f%% CPU vs off)%s" %
                  (name, rate, cpu, 100.0 * (cpu - base[1]) / base[1], "  %d failed" % failed if failed else ""))
        load = os.getloadavg()
        print("load average after: %.2f %.2f %.2f" % load)
    finally:
        for tree in (off, trusting):
            tree.stop()
            tree.cleanup()


if __name__ == "__main__":
    main()
