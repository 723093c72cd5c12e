#!/usr/bin/env python3
"""A whole site on this machine (tests/cluster/clustersite: PostgreSQL,
HAProxy with send-proxy-v2, N services on one FTP root and the store)
with 1, 2 and 3 nodes, measured through HAProxy:
  - sessions per second: connect, greeting, USER, PASS, QUIT, back to back
    from several client threads;
  - 1 KiB RETR per second: the same threads, each on one logged-in session;
  - the rate of one 512 MiB download;
and for each, each node's CPU seconds per second (from /proc). Then the
PROXY protocol header's cost on one node, straight to it: sessions from
the trusted balancer's address each beginning with a v2 header against
sessions from an untrusted address without one, interleaved, the node's
CPU per session of each.

On one machine the nodes share its processors with HAProxy, PostgreSQL
and the clients: the total is bound by them; per node cost is what one
more machine would carry.

  cluster_bench.py --server build/tests/server/OrvaFtpServerCoreDev \\
      --program build/programs/OrvaFtpServer/OrvaFtpServer \\
      --admin build/programs/OrvaFtpAdmin/orva-ftpd-admin --dist dist \\
      [--nodes 1,2,3] [--seconds 5] [--threads 8] [--big-mib 512]
"""

import ftplib
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "cluster"))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from proxy_bench import cpu_seconds  # noqa: E402

STRANGER = "127.0.0.99"


def node_cpu(site):
    return [cpu_seconds(node.service.process.pid) for node in site.nodes]


def measured(site, seconds, threads, work):
    """Runs work(stop) on threads for seconds: (operations/s, [node CPU s/s])."""
    counts = [0] * threads
    stop = threading.Event()

    def run(index):
        while not stop.is_set():
            counts[index] += work(stop)
    started = time.monotonic()
    cpu_before = node_cpu(site)
    workers = [threading.Thread(target=lambda i=i: run(i)) for i in range(threads)]
    for worker in workers:
        worker.start()
    time.sleep(seconds)  # the measuring window itself, not a wait for an event
    stop.set()
    for worker in workers:
        worker.join()
    took = time.monotonic() - started
    cpu = [(after - before) / took for before, after in zip(cpu_before, node_cpu(site))]
    return sum(counts) / took, cpu


def login(site):
    ftp = ftplib.FTP()
    ftp.connect(b.SITE_ADDRESS, site.front, timeout=h.IO_TIMEOUT)
    ftp.login(c.ACCOUNT, site.password)
    return ftp


def sessions(site, seconds, threads):
    def work(stop):
        ftp = login(site)
        ftp.quit()
        return 1
    return measured(site, seconds, threads, work)


def small_retrs(site, seconds, threads):
    def work(stop):
        ftp = login(site)
        ftp.voidcmd("TYPE I")
        done = 0
        while not stop.is_set():
            ftp.retrbinary("RETR small.bin", lambda chunk: None)
            done += 1
        ftp.quit()
        return done
    return measured(site, seconds, threads, work)


def big_download(site, size):
    ftp = login(site)
    ftp.voidcmd("TYPE I")
    got = [0]

    def take(chunk):
        got[0] += len(chunk)
    started = time.monotonic()
    cpu_before = node_cpu(site)
    ftp.retrbinary("RETR big.bin", take, blocksize=1 << 20)
    took = time.monotonic() - started
    cpu = [(after - before) / took for before, after in zip(cpu_before, node_cpu(site))]
    ftp.quit()
    if got[0] != size:
        raise RuntimeError("the download brought %d bytes of %d" % (got[0], size))
    return size / took / (1 << 20), cpu


def v2_header(node):
    block = socket.inet_aton("192.0.2.7") + socket.inet_aton(node.address) + struct.pack(
        "!HH", 40000, node.tree.fixed_port)
    return b"\r\n\r\n\x00\r\nQUIT\n\x21\x11" + struct.pack("!H", len(block)) + block


def header_cost(site, seconds, threads):
    """(form, sessions/s, node CPU ms a session) straight to node 1."""
    node = site.nodes[0]

    def session(source, header):
        def work(stop):
            sock = socket.create_connection((node.address, node.tree.fixed_port), timeout=h.IO_TIMEOUT,
                                            source_address=(source, 0))
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if header:
                sock.sendall(header)
            lines = h.Raw.__new__(h.Raw)
            lines.sock = sock
            lines.buffer = b""
            if lines.reply()[0] != "220":
                raise RuntimeError("no greeting")
            lines.command("USER " + c.ACCOUNT)
            if lines.command("PASS " + site.password)[0] != "230":
                raise RuntimeError("no login")
            lines.command("QUIT")
            sock.close()
            return 1
        return work
    forms = {"header": session(b.BALANCER_SOURCE, v2_header(node)), "no header": session(STRANGER, b"")}
    totals = {name: [0.0, 0.0, 0.0] for name in forms}  # sessions, seconds, cpu
    for name in ("header", "no header", "no header", "header"):
        started = time.monotonic()
        rate, cpu = measured(site, seconds / 2, threads, forms[name])
        took = time.monotonic() - started
        totals[name][0] += rate * took
        totals[name][1] += took
        totals[name][2] += cpu[0] * took
    return [(name, t[0] / t[1], 1000.0 * t[2] / t[0]) for name, t in totals.items()]


def one_site(options, count, arguments, haproxy_program, big):
    site = c.Site(options, count, drain_seconds=0, user_number=500)
    try:
        site.start(haproxy_program)
        folder = os.path.join(site.root, c.ACCOUNT)
        h.write_file(os.path.join(folder, "small.bin"), os.urandom(1024))
        os.link(big, os.path.join(folder, "big.bin"))
        # Each node's first login of the account pays the full password hash;
        # later ones its verified digest, as a running site would.
        for _ in range(2 * count):
            login(site).quit()
        rate, cpu = sessions(site, arguments.seconds, arguments.threads)
        print("%d node(s): %.0f sessions/s, node CPU %s" % (count, rate, cpu_text(cpu, rate)), flush=True)
        rate, cpu = small_retrs(site, arguments.seconds, arguments.threads)
        print("%d node(s): %.0f 1 KiB RETR/s, node CPU %s" % (count, rate, cpu_text(cpu, rate)), flush=True)
        rate, cpu = big_download(site, arguments.big_mib << 20)
        print("%d node(s): one %d MiB download at %.0f MiB/s, node CPU %s" % (
            count, arguments.big_mib, rate, " ".join("%.2f" % v for v in cpu)), flush=True)
        if count == 1:
            for name, rate, per in header_cost(site, arguments.seconds, arguments.threads):
                print("PROXY header, straight to a node: %-9s %.0f sessions/s, %.3f ms node CPU a session" % (
                    name, rate, per), flush=True)
    finally:
        site.stop()


def cpu_text(cpu, rate):
    per = sum(cpu) / rate * 1000 if rate else 0
    return "%s s/s (%.3f ms a operation, all nodes)" % (" ".join("%.2f" % v for v in cpu), per)


def main():
    extra = {}
    for name, default in (("--nodes", "1,2,3"), ("--seconds", "5"), ("--threads", "8"), ("--big-mib", "512")):
        value = default
        if name in sys.argv:
            at = sys.argv.index(name)
            value = sys.argv[at + 1]
            del sys.argv[at:at + 2]
        extra[name] = value

    class Arguments:
        pass
    arguments = Arguments()
    arguments.seconds = float(extra["--seconds"])
    arguments.threads = int(extra["--threads"])
    arguments.big_mib = int(extra["--big-mib"])
    options = s.parse_arguments()
    haproxy_program = b.find_haproxy()
    if haproxy_program is None:
        print("haproxy not found (scripts/deps installs it)")
        return 1
    print("machine: %d processors, load average %s" % (os.cpu_count(), " ".join(
        "%.1f" % v for v in os.getloadavg())), flush=True)
    holder = c.tempfile.TemporaryDirectory(prefix="orvabench-")
    big = os.path.join(holder.name, "big.bin")
    block = os.urandom(1 << 20)
    with open(big, "wb") as f:
        for _ in range(arguments.big_mib):
            f.write(block)
    try:
        for count in (int(n) for n in extra["--nodes"].split(",")):
            one_site(options, count, arguments, haproxy_program, big)
            print("load average now %s" % " ".join("%.1f" % v for v in os.getloadavg()), flush=True)
    finally:
        holder.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
