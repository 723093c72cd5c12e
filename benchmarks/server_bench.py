#!/usr/bin/env python3
"""Loopback benchmark of the server core, run through OrvaFtpServerCoreDev.

The server runs as installed: a data tree laid out from dist/ in a temporary
folder, one account, the numbered log written at its ordinary level (the
tree's OrvaLogLevel.txt). Python's ftplib (and plain sockets where the
client must not be the bottleneck) is the client. Measures and prints, with
the server's CPU per operation where it tells something:
  - 1 KiB downloads and uploads one after another on one session (passive);
  - NOOP and SIZE round trips on one session, in clear and under TLS;
    in clear beside a reply reference (reply_reference: a fixed reply to
    each line on the servers' processor, no FTP server's work), which shows
    how much of a round trip is the client's and the loopback's alone;
  - LIST of a folder of 1,000 entries on one session;
  - one large download and one large upload (512 MiB): the rate, and the
    server's CPU seconds; both under TLS too (AUTH TLS, PROT P);
  - one download of 64 MiB, beside a sendfile reference (a plain TCP
    sender of the same file in one blocking sendfile, no FTP, on the
    servers' processor): the rate and the server's CPU seconds;
  - 32 downloads of 64 MiB at once, each on a session of its own logged
    in before: the rate of all together and the server's CPU seconds;
  - LIST of a folder of 100,000 entries: how much the server's memory
    grows (its peak resident memory against before), how soon the first
    byte of the listing comes and how long the whole takes;
  - logins per second with 100 concurrent clients, first-time (each login
    an account that has not logged in before) and repeated (one account
    again and again);
  - the server's memory per session with many idle logged-in sessions, and
    the CPU it spends while they wait;
  - sessions per second (log in, PWD, LIST, RETR of 1 KiB, QUIT) with many
    concurrent clients, and the failures among them (the peers on SHA-512
    crypt);
  - a long loop of 1 KiB downloads on one session (60 s): the rate of its
    first and of its last 10 s, so a server that slows with uptime shows;
  - with "--only policy": NOOP round trips and 1 KiB downloads of the same
    account without and with a policy (operations denied, folder rules, a
    quota), interleaved, so that what a policy costs a command shows.

The defender runs at its defaults (--defender on), or scores every client
(scored: loopback off its allow list, no per-address limit, so that every
session goes through its counts), or is off: the sessions a second with
each show what it costs.

With --compare, the common FTP servers of Debian's packages (pure-ftpd,
vsftpd, proftpd; see bench_peers.py for how they are fetched and run) run
beside it on loopback with the same files and accounts: every measure runs
on each, interleaved (ours, theirs..., then backwards, so that a drift of
the machine's load weighs on all alike; --rounds more), with the same
client, and each line shows every figure and the ratio of ours to the best
peer's. A second instance of each, with TLS on (a self-signed certificate
made with openssl), is the peer of the TLS measures. The peers' logins are
measured on the same salted yescrypt hash as ours and on SHA-512 crypt,
which they also take. A peer's server CPU is that of all its processes.
--server-cpu and --client-cpu pin the servers and the client to
processors of their own (taskset); with --compare they are pinned by
default, to the last two processors this process may use.
Run as root, each server (ours, each peer) also schedules as a CPU group
of its own (a cgroup of the cpu controller), so that on a processor that
other work wants too each server gets one share, as it would as a service
of its own, and not the kernel's autogroups' share: one per session, which
gives a peer that makes each client's process a session leader a share
per client, and ours, the benchmark's child, one shared with its client.

With --counters, the per-operation measures (NOOP, SIZE, 1 KiB RETR and
STOR, the 32 downloads) also count, with `perf stat` attached to each
server's processes, what a busy machine does not move: the instructions
run in user space and in the kernel (where the processor's counters are
there to read; a virtual machine may have none), the system calls, and
the task clock; each per operation.

"--only instructions" counts, on a machine without such counters too, the
instructions our server runs in user space per NOOP, SIZE, 1 KiB RETR
(with its TYPE and PASV, as ftplib sends them), 1 KiB STOR, NOOP
inside TLS and LIST of a folder of 1,000 entries (with its PASV): a
second tree of ours runs under valgrind's callgrind, and
each kind of operation is counted alone on a logged-in session (the
counts zeroed before, taken after). Load does not move these counts; the peers are not measured so.
Given --admin (the build's targets pass it), it counts them again on a
server with hooks on events none of them emits (login, mkdir), so that
what hooks cost the events they do not take shows.

"--only load" measures with a load client in C (load_client, built with the
benchmarks) in place of ftplib, whose round trip bounds every server's
rate on one connection: N connections (--load-connections, 1, 8 and 64),
each logged in and looping one command at a time (NOOP, SIZE, 1 KiB RETR
and 1 KiB STOR over PASV) for a run's time, from --load-processes
processes of one thread each (epoll), on the client's processors. For
each command and N it prints every server's requests a second, its CPU
per request (its processes' and their children's, read from /proc by the
client) and the client's share of its processor; a figure where the
client's processor passed 70 % is marked, as the client's. NOOP and SIZE
run beside the reply reference too (serving every connection from one
thread with epoll). The peers' connections log in on their SHA-512
account: the logins are not measured.

Usually run as `cmake --build build --target server_bench` (it passes
--compare), which builds OrvaFtpServerCoreDev first; directly:
  server_bench.py --server build/tests/server/OrvaFtpServerCoreDev --dist dist [--compare]
"""

import argparse
import ftplib
import io
import itertools
import multiprocessing
import os
import shutil
import signal
import socket
import ssl
import tempfile
import statistics
import subprocess
import sys
import threading
import time
import types
import warnings
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_peers  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "server"))
import serverharness as h  # noqa: E402

USER = "bench"
USER_SHA512 = "bench6"
PASSWORD = "b3nch-pw"
SMALL = 1024
LISTED = 1000
HUGE_LISTED = 100000
MIB = 1 << 20
TIMEOUT = 60.0
PARALLEL = 32
PARALLEL_MIB = 64
LOGIN_CLIENTS = 100
# The measures --only chooses among, in the order they run; those of
# EXTRA_MEASURES run only when named.
MEASURES = ("small", "trips", "tls-trips", "large", "upload", "single", "parallel", "list", "nlst", "mlsd",
            "biglist", "tls-large", "tls-upload", "logins", "idle", "sessions", "loop", "policy", "instructions", "load")
EXTRA_MEASURES = ("nlst", "mlsd", "policy", "instructions", "load")
# The load client's commands, and the share of its processor above which
# the client, not the server, sets a run's pace.
LOAD_COMMANDS = ("noop", "size", "retr", "stor")
CLIENT_BOUND = 0.70
POLICIED = "policied"
UPLOAD_NUMBERS = itertools.count()


def stat_fields(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    """User and system seconds the process has used so far (all threads)."""
    fields = stat_fields(pid)
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def tree_cpu_seconds(pid):
    """CPU seconds of a process, every live process below it and those it reaped."""
    fields = stat_fields(pid)
    ticks = os.sysconf("SC_CLK_TCK")
    total = sum(int(fields[i]) for i in (11, 12, 13, 14)) / ticks
    for child in bench_peers.descendants(pid):
        try:
            total += cpu_seconds(child)
        except (OSError, IndexError, ValueError):
            pass
    return total


def status_value(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Server:
    """One server under measure: its name, port and how to read its CPU.
    processes() answers the processes that may serve a session (ours: the
    one; a peer: its master and every process below it)."""

    def __init__(self, name, pid, port, cpu, processes, login=USER):
        self.name = name
        self.pid = pid
        self.port = port
        self.cpu = cpu
        self.processes = processes
        self.login = login


def policy_trips(port, seconds, user):
    """NOOP round trips and 1 KiB downloads of one account's session."""
    ftp = ftplib.FTP()
    ftp.connect(h.HOST, port, timeout=h.IO_TIMEOUT)
    ftp.login(user, PASSWORD)
    noop = rate(seconds, lambda: ftp.sendcmd("NOOP"))
    downloads = rate(seconds, lambda: ftp.retrbinary("RETR small.bin", lambda block: None))
    ftp.quit()
    return noop, downloads


def give_policy(tree, name):
    """The account's policy as account.xml holds it: rename and delete
    denied, two folder rules, a quota."""
    root = h.parse_xml(tree.account_path)
    for account in root.iter("account"):
        if account.findtext("name") != name:
            continue
        account.find("permission").text = str(32 | 64)
        for element, text in (("folderRules", "/in=upload,list\n/pub=download,list"),
                              ("quotaBytes", str(1 << 30)), ("quotaFiles", "100000")):
            import xml.etree.ElementTree as ET
            ET.SubElement(account, element).text = text
    h.write_xml(tree.account_path, root)


def session(port, tls=False, user=USER):
    if tls:
        ftp = h.login_tls(port, user, PASSWORD)
    else:
        ftp = ftplib.FTP()
        ftp.connect(h.HOST, port, timeout=TIMEOUT)
        ftp.login(user, PASSWORD)
    ftp.voidcmd("TYPE I")
    return ftp


class Counters:
    """perf stat attached to a server's processes (and what they start)
    while a measure runs: the counts of EVENTS, kept per operation by
    around and shown by show."""
    EVENTS = ("instructions:u", "instructions:k", "raw_syscalls:sys_enter", "task-clock")
    # (label, server name) -> [per-operation counts of each round]
    taken = {}
    enabled = False

    def __init__(self, server):
        self.output = tempfile.NamedTemporaryFile(prefix="orva-bench-perf-", suffix=".csv", delete=False)
        self.output.close()
        pids = ",".join(str(p) for p in server.processes())
        self.process = subprocess.Popen(["perf", "stat", "-x", ",", "-o", self.output.name, "-e",
                                         ",".join(self.EVENTS), "-p", pids],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # perf prints nothing when it has attached: give it time to.
        time.sleep(0.3)

    def stop(self):
        """The counts of each event; None for one the machine has not."""
        self.process.send_signal(signal.SIGINT)
        self.process.wait()
        counts = {}
        with open(self.output.name) as f:
            for line in f:
                fields = line.strip().split(",")
                if len(fields) < 3 or line.startswith("#"):
                    continue
                try:
                    counts[fields[2]] = float(fields[0])
                except ValueError:
                    counts[fields[2]] = None
        os.unlink(self.output.name)
        return [counts.get(event) for event in self.EVENTS]

    @classmethod
    def around(cls, label, server, operations, work):
        """work(), counted when counting is on and label names the
        operation; the counts per operation are kept under label."""
        if not cls.enabled or label is None:
            return work()
        counters = cls(server)
        try:
            result = work()
        finally:
            counts = counters.stop()
        count = operations() if callable(operations) else operations
        cls.taken.setdefault((label, server.name), []).append(
            [c / count if c is not None and count else None for c in counts])
        return result

    @classmethod
    def show(cls, label, servers):
        """The lines of label's counts: the median of each server's rounds."""
        rows = [cls.taken.get((label, s.name)) for s in servers]
        if not cls.enabled or not any(rows):
            return
        names = ("user-space instructions per %s", "kernel instructions per %s", "system calls per %s",
                 "task clock per %s")
        for index, name in enumerate(names):
            values = []
            for row in rows:
                column = [r[index] for r in row or [] if r[index] is not None]
                values.append(statistics.median(column) if column else 0)
            if not any(values):
                print("  %-36s (not counted on this machine)" % ((name % label) + ":"), flush=True)
                continue
            if index == 3:
                # perf gives the task clock in milliseconds.
                show("  " + name % label, "us", [v * 1e3 for v in values], False, "%8.1f")
            else:
                show("  " + name % label, "", values, False, "%8.0f" if index < 2 else "%8.1f")


# Hooks on events that none of the counted operations emits (the login's
# comes before the counts are zeroed): what they cost those operations.
OTHER_EVENT_HOOKS = (("--events", "login", "--command", "/bin/true"),
                     ("--events", "mkdir", "--command", "/bin/true"))


def callgrind_instructions(options, accounts, count, hooks=(), keep=""):
    """Instructions our server runs in user space per operation of each
    kind, under callgrind: {kind: instructions}. hooks: the words of
    `orva-ftpd-admin hooks add` of each hook the server runs with. keep:
    a folder the dumps are copied to (callgrind.KIND), for
    callgrind_annotate to tell where the instructions go."""
    tree = h.Tree(options, accounts, user_number=10, tls={})
    for words in hooks:
        subprocess.run([options.admin, "--data-dir", tree.data, "hooks", "add"] + list(words), check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=h.PROCESS_TIMEOUT)
    wrapper = os.path.join(tree.base, "callgrind-server")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec valgrind -q --tool=callgrind --callgrind-out-file=%s/callgrind.%%p.out %s \"$@\"\n"
                % (tree.base, options.server))
    os.chmod(wrapper, 0o755)
    tree.options = types.SimpleNamespace(server=wrapper, dist=options.dist, curl="")
    home = os.path.join(tree.root, USER)
    os.makedirs(home)
    h.write_file(os.path.join(home, "small.bin"), os.urandom(SMALL))
    many = os.path.join(home, "many")
    os.makedirs(many)
    for index in range(LISTED):
        h.write_file(os.path.join(many, "entry-%04d.txt" % index), b"x" * (index % 100))
    payload = os.urandom(SMALL)
    kinds = (("NOOP", lambda ftp: ftp.sendcmd("NOOP")),
             ("SIZE", lambda ftp: ftp.sendcmd("SIZE small.bin")),
             ("RETR", lambda ftp: ftp.retrbinary("RETR small.bin", lambda block: None)),
             ("STOR", lambda ftp: ftp.storbinary("STOR up.bin", io.BytesIO(payload))),
             ("TLS-NOOP", lambda ftp: ftp.sendcmd("NOOP")),
             ("LIST", lambda ftp: ftp.retrlines("LIST many", lambda line: None)))
    counted = {}
    try:
        tree.start()
        pid = str(tree.process.pid)
        plain = session(tree.port)
        secure = session(tree.port, tls=True)
        for kind, step in kinds:
            ftp = secure if kind.startswith("TLS") else plain
            # Once first: what a kind's first operation does once is no part of its cost.
            step(ftp)
            subprocess.run(["callgrind_control", "--zero", pid], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            for _ in range(count):
                step(ftp)
            subprocess.run(["callgrind_control", "--dump=" + kind, pid], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        for ftp in (plain, secure):
            try:
                ftp.quit()
            except (EOFError, OSError, ftplib.Error):
                pass  # its idle time-out ended it while the other kinds were counted: the counts stand
        for name in sorted(os.listdir(tree.base)):
            if not name.startswith("callgrind.") or name.endswith(".out"):
                continue
            kind, total = None, None
            with open(os.path.join(tree.base, name), errors="replace") as f:
                for line in f:
                    # "desc: Trigger: dump KIND"
                    if line.startswith("desc: Trigger:"):
                        kind = line.split()[-1]
                    elif line.startswith("summary:") or line.startswith("totals:"):
                        total = int(line.split()[1])
            if kind in dict(kinds) and total is not None:
                counted[kind] = total / count
                if keep:
                    os.makedirs(keep, exist_ok=True)
                    shutil.copyfile(os.path.join(tree.base, name), os.path.join(keep, "callgrind." + kind))
        tree.stop()
    finally:
        tree.cleanup()
    return counted


def rate(server, seconds, step, label=None):
    """Calls step in a loop for about seconds: calls per second and the
    server's CPU microseconds per call. With counting on, the counts of
    the loop are kept under label (see Counters)."""
    count = [0]

    def loop():
        before = server.cpu()
        start = time.monotonic()
        deadline = start + seconds
        while time.monotonic() < deadline:
            for _ in range(20):
                step()
            count[0] += 20
        return time.monotonic() - start, server.cpu() - before
    elapsed, used = Counters.around(label, server, lambda: count[0], loop)
    return count[0] / elapsed, used * 1e6 / count[0]


def small_transfers(server, seconds, upload_name="up.bin"):
    ftp = session(server.port)
    sink = []
    downloads = rate(server, seconds, lambda: ftp.retrbinary("RETR small.bin", sink.append), "RETR")
    payload = os.urandom(SMALL)
    uploads = rate(server, seconds, lambda: ftp.storbinary("STOR " + upload_name, io.BytesIO(payload)),
                   "STOR")
    ftp.quit()
    return downloads + uploads


def round_trips(server, seconds, tls=False):
    ftp = session(server.port, tls)
    noop = rate(server, seconds, lambda: ftp.sendcmd("NOOP"), "TLS NOOP" if tls else "NOOP")
    size = rate(server, seconds, lambda: ftp.sendcmd("SIZE small.bin"), "TLS SIZE" if tls else "SIZE")
    ftp.quit()
    return noop + size


def listings(server, seconds, folder, command="LIST"):
    """LIST (or NLST, MLSD) of a folder, one session: listings per second."""
    ftp = session(server.port)
    lines = []
    per_second = rate(server, seconds, lambda: ftp.retrlines(command + " " + folder, lines.append))
    ftp.quit()
    return per_second


def large_download(server, size, tls=False):
    """MiB/s of one download and the server's CPU seconds for it. The client
    reads into one buffer of its own (receive_all), as in the other
    downloads: ftplib's retrbinary makes a new MiB-sized object for each
    piece it reads, which, as the allocator's state goes, costs the client
    from a fraction of the transfer's time to ten times the server's work
    (512 MiB under TLS at 110 or 900 MiB/s from one run to the next)."""
    ftp = session(server.port, tls)
    before = server.cpu()
    start = time.monotonic()
    receive_all(ftp.transfercmd("RETR large.bin"), size)
    ftp.voidresp()
    elapsed = time.monotonic() - start
    used = server.cpu() - before
    ftp.quit()
    return size / MIB / elapsed, used


def large_upload(server, mib, tls=False):
    """MiB/s of one upload of mib MiB and the server's CPU seconds for it
    (tls: inside TLS, the data connection protected too).
    Each upload makes a new file, deleted after the measure: writing over
    the last round's file would make the measure the file system's (a
    server that empties the old file first waits for its pages still being
    written out; one that writes over them in place does not), and the
    deleted file leaves no dirty pages behind to slow the next server."""
    ftp = session(server.port, tls)
    block = memoryview(os.urandom(MIB))
    name = "up-large-%s-%d.bin" % (server.name.replace(" ", "-"), next(UPLOAD_NUMBERS))
    before = server.cpu()
    start = time.monotonic()
    connection = ftp.transfercmd("STOR " + name)
    for _ in range(mib):
        connection.sendall(block)
    if tls:
        # The TLS close alert tells the server the upload ended whole.
        connection = connection.unwrap()
    connection.close()
    ftp.voidresp()
    elapsed = time.monotonic() - start
    used = server.cpu() - before
    ftp.delete(name)
    ftp.quit()
    return mib / elapsed, used


def sendfile_reference(path, listener, cpu):
    """The reference of one download: each connection gets the file in
    blocking sendfile calls and is closed, no FTP around it."""
    if cpu is not None:
        os.sched_setaffinity(0, {cpu})
    while True:
        connection, _ = listener.accept()
        with open(path, "rb") as f:
            size = os.fstat(f.fileno()).st_size
            offset = 0
            while offset < size:
                sent = os.sendfile(connection.fileno(), f.fileno(), offset, size - offset)
                if sent == 0:
                    break
                offset += sent
        connection.close()


class ReplyReference(Server):
    """The reply reference (reply_reference.cpp) as a process of its own,
    on the servers' processor: measured as a server is. many: it serves
    every connection at once (one thread, epoll), as the load client needs."""

    def __init__(self, program, cpu, many=False):
        command = ((["taskset", "-c", str(cpu)] if cpu is not None else []) + [program, "0"] +
                   (["--many"] if many else []))
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        port = int(self.process.stdout.readline())
        pid = self.process.pid
        super().__init__("reply reference", pid, port, lambda: cpu_seconds(pid), lambda: [pid])

    def stop(self):
        self.process.kill()
        self.process.wait()


class Reference:
    """The sendfile reference as a process of its own: its port and CPU."""

    def __init__(self, path, cpu):
        self.name = "sendfile reference"
        self.listener = socket.socket()
        self.listener.bind((h.HOST, 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.process = multiprocessing.Process(target=sendfile_reference, args=(path, self.listener, cpu),
                                               daemon=True)
        self.process.start()

    def cpu(self):
        return cpu_seconds(self.process.pid)

    def stop(self):
        self.process.terminate()
        self.process.join()
        self.listener.close()


def receive_all(connection, size=None):
    """Reads a data connection to its end and closes it; the bytes it
    held (which must be size, when given)."""
    buffer = bytearray(MIB)
    total = 0
    while True:
        got = connection.recv_into(buffer)
        if not got:
            break
        total += got
    if isinstance(connection, ssl.SSLSocket):
        # As ftplib does: the end of a protected transfer is TLS's own.
        connection.unwrap()
    connection.close()
    if size is not None and total != size:
        raise RuntimeError("received %d of %d bytes" % (total, size))
    return total


def single_download(server, size):
    """MiB/s of one download of the 64 MiB file and the server's CPU
    seconds for it: over FTP, or from the reference."""
    if isinstance(server, Reference):
        before = server.cpu()
        start = time.monotonic()
        receive_all(socket.create_connection((h.HOST, server.port), timeout=TIMEOUT), size)
        elapsed = time.monotonic() - start
        return size / MIB / elapsed, server.cpu() - before
    ftp = session(server.port)
    before = server.cpu()
    start = time.monotonic()
    receive_all(ftp.transfercmd("RETR parallel.bin"), size)
    ftp.voidresp()
    elapsed = time.monotonic() - start
    used = server.cpu() - before
    ftp.quit()
    return size / MIB / elapsed, used


def download_worker(port, count, name, ready, go, measured, results):
    """count downloads of name at once on sessions of their own, from one
    client process: the sessions log in first (ready gets one token each),
    the downloads begin together once go is set; puts the bytes each
    received on results. The sessions end once measured is set: a peer's
    session process that ends takes its CPU out of the count."""
    sessions = [session(port) for _ in range(count)]
    for _ in sessions:
        ready.put(1)

    def one(index, ftp, out):
        go.wait()
        total = receive_all(ftp.transfercmd("RETR " + name))
        ftp.voidresp()
        out[index] = total

    received = [0] * count
    threads = [threading.Thread(target=one, args=(i, ftp, received)) for i, ftp in enumerate(sessions)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results.put(sum(received))
    measured.wait()
    for ftp in sessions:
        ftp.quit()


def parallel_downloads(server, count, mib, processes):
    """count downloads of mib MiB at once: MiB/s of all together and the
    server's CPU seconds for them. The sessions are logged in before the
    measure begins: their logins (a slow hash each, where none has ended
    before the others begin) are the login measure's, and would otherwise
    be most of this one's CPU."""
    results = multiprocessing.Queue()
    ready = multiprocessing.Queue()
    go = multiprocessing.Event()
    measured = multiprocessing.Event()
    shares = [count // processes + (1 if i < count % processes else 0) for i in range(processes)]
    workers = [multiprocessing.Process(target=download_worker,
                                       args=(server.port, share, "parallel.bin", ready, go, measured, results))
               for share in shares if share > 0]
    for worker in workers:
        worker.start()
    for _ in range(count):
        ready.get(timeout=10 * TIMEOUT)

    def downloads():
        before = server.cpu()
        start = time.monotonic()
        go.set()
        total = sum(results.get(timeout=10 * TIMEOUT) for _ in workers)
        return total, time.monotonic() - start, server.cpu() - before
    try:
        total, elapsed, used = Counters.around("download of the %d" % count, server, count, downloads)
    finally:
        measured.set()
    for worker in workers:
        worker.join()
    if total != count * mib * MIB:
        raise RuntimeError("received %d of %d bytes" % (total, count * mib * MIB))
    return total / MIB / elapsed, used


def resident_kib(pids):
    total = 0
    for pid in pids:
        try:
            total += status_value(pid, "VmRSS")
        except OSError:
            pass
    return total


def peak_kib(pids):
    total = 0
    for pid in pids:
        try:
            total += status_value(pid, "VmHWM")
        except OSError:
            pass
    return total


def big_listing(server, folder):
    """LIST of a large folder on a logged-in session: how much the peak
    resident memory of the processes that serve it grows (KiB), seconds to
    the listing's first byte and to its end."""
    ftp = session(server.port)
    ftp.voidcmd("NOOP")
    pids = server.processes()
    # The peak so far is set back to what each holds now (clear_refs 5),
    # so that the peak after the listing is the listing's.
    for pid in pids:
        try:
            with open("/proc/%d/clear_refs" % pid, "w") as f:
                f.write("5")
        except OSError:
            pass
    before = resident_kib(pids)
    start = time.monotonic()
    connection = ftp.transfercmd("LIST " + folder)
    first = None
    total = 0
    while True:
        block = connection.recv(1 << 16)
        if not block:
            break
        if first is None:
            first = time.monotonic() - start
        total += len(block)
    connection.close()
    ftp.voidresp()
    elapsed = time.monotonic() - start
    grown = peak_kib(pids) - before
    ftp.quit()
    return grown, first or elapsed, elapsed


def run_threads_from(start_at, clients, loop):
    """loop(index) on clients threads, all let go at start_at. They wait on
    one event, not by looking at the clock: hundreds of threads that poll
    the clock on one processor keep the interpreter's lock so busy that the
    rest of them are not even made by the time the measure ends."""
    go = threading.Event()

    def begin(index):
        go.wait()
        loop(index)

    threads = [threading.Thread(target=begin, args=(i,)) for i in range(clients)]
    for thread in threads:
        thread.start()
    time.sleep(max(0.0, start_at - time.time()))
    go.set()
    for thread in threads:
        thread.join()


def login_worker(port, clients, seconds, start_at, user, done, failures):
    """clients threads, each logging in as user and out again, again and
    again; none begins a login after seconds, and every login that ends
    counts (on a slow hash a login of 100 at once may take longer than the
    measure)."""
    stop_at = start_at + seconds
    counts = [0] * clients
    errors = [0] * clients

    def loop(index):
        while time.time() < stop_at:
            try:
                raw = h.Raw(port, timeout=TIMEOUT)
                try:
                    if raw.reply()[0] != "220":
                        raise OSError("no greeting")
                    raw.command("USER " + user)
                    if raw.command("PASS " + PASSWORD)[0] != "230":
                        raise OSError("login refused")
                    raw.command("QUIT")
                    counts[index] += 1
                finally:
                    raw.close()
            except (OSError, EOFError):
                errors[index] += 1

    run_threads_from(start_at, clients, loop)
    with done.get_lock():
        done.value += sum(counts)
    with failures.get_lock():
        failures.value += sum(errors)


def login_rate(server, clients, seconds, processes):
    """Logins per second with clients concurrent clients (log in, QUIT),
    the server's CPU milliseconds per login, and the failures; the time
    and the CPU are those until the last login has ended."""
    done = multiprocessing.Value("l", 0)
    failures = multiprocessing.Value("l", 0)
    start_at = time.time() + 1.0
    shares = [clients // processes + (1 if i < clients % processes else 0) for i in range(processes)]
    workers = [multiprocessing.Process(target=login_worker,
                                       args=(server.port, share, seconds, start_at, server.login, done,
                                             failures))
               for share in shares if share > 0]
    for worker in workers:
        worker.start()
    while time.time() < start_at:
        time.sleep(0.001)
    before = server.cpu()
    for worker in workers:
        worker.join(seconds + 3 * TIMEOUT)
    elapsed = time.time() - start_at
    used = server.cpu() - before
    return done.value / elapsed, used * 1e3 / max(1, done.value), failures.value


def idle_sessions(pid, port, count):
    """KiB of resident memory per idle logged-in session, the threads the
    server runs while they wait, and its CPU seconds over 10 s of it."""
    time.sleep(1)
    before = status_value(pid, "VmRSS")
    clients = []
    try:
        for _ in range(count):
            raw = h.Raw(port, timeout=TIMEOUT)
            clients.append(raw)
            raw.reply()
            raw.command("USER " + USER)
            if raw.command("PASS " + PASSWORD)[0] != "230":
                raise RuntimeError("login refused")
        time.sleep(1)
        after = status_value(pid, "VmRSS")
        threads = status_value(pid, "Threads")
        used = cpu_seconds(pid)
        time.sleep(10)
        used = cpu_seconds(pid) - used
    finally:
        for raw in clients:
            raw.close()
    return (after - before) / count, threads, used


def client_process(port, clients, seconds, start_at, done, failures, user=USER):
    """clients threads, each running whole sessions back to back as user."""
    stop_at = start_at + seconds
    counts = [0] * clients
    errors = [0] * clients

    def loop(index):
        while time.time() < stop_at:
            try:
                ftp = ftplib.FTP()
                ftp.connect(h.HOST, port, timeout=TIMEOUT)
                try:
                    ftp.login(user, PASSWORD)
                    ftp.pwd()
                    ftp.retrlines("LIST", lambda line: None)
                    ftp.retrbinary("RETR small.bin", lambda block: None)
                    ftp.quit()
                    if time.time() <= stop_at:
                        counts[index] += 1
                finally:
                    ftp.close()
            except (OSError, EOFError, ftplib.Error):
                errors[index] += 1

    run_threads_from(start_at, clients, loop)
    with done.get_lock():
        done.value += sum(counts)
    with failures.get_lock():
        failures.value += sum(errors)


def session_rate(port, clients, seconds, processes, user=USER):
    """Whole sessions per second with clients concurrent clients, spread over
    a few client processes so that the client is not the bottleneck."""
    done = multiprocessing.Value("l", 0)
    failures = multiprocessing.Value("l", 0)
    start_at = time.time() + 1.0 + clients / 200.0
    shares = [clients // processes + (1 if i < clients % processes else 0)
              for i in range(processes)]
    workers = [multiprocessing.Process(target=client_process,
                                       args=(port, share, seconds, start_at, done, failures, user))
               for share in shares if share > 0]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(seconds + 3 * TIMEOUT)
    return done.value / seconds, done.value, failures.value


def download_loop(port, seconds, window):
    """1 KiB downloads back to back on one session for seconds: the rates of
    the first and of the last window seconds."""
    ftp = session(port)
    sink = []
    stamps = []
    start = time.monotonic()
    deadline = start + seconds
    while time.monotonic() < deadline:
        ftp.retrbinary("RETR small.bin", sink.append)
        sink.clear()
        stamps.append(time.monotonic())
    ftp.quit()
    end = stamps[-1] if stamps else start
    first = sum(1 for t in stamps if t - start <= window) / window
    last = sum(1 for t in stamps if end - t < window) / window
    return first, last


def load_fields(output):
    """The NAME=VALUE fields of the load client's line."""
    line = [text for text in output.splitlines() if text.startswith("load ")][-1]
    return dict(field.split("=", 1) for field in line.split()[1:])


def load_run(server, load_client, command, connections, seconds, processes, cpus):
    """One run of the load client against server: requests a second, the
    server's CPU microseconds per request, the client's highest share of
    one processor, and the errors."""
    line = [load_client, "--host", h.HOST, "--port", str(server.port), "--user", server.login,
            "--password", PASSWORD, "--command", command, "--connections", str(connections),
            "--processes", str(processes), "--seconds", "%.3f" % seconds, "--file", "small.bin",
            "--size", str(SMALL), "--upload-prefix", "load-%s-" % server.name.replace(" ", "-"),
            "--server-pid", str(server.pid)]
    if cpus and len(cpus) > 1:
        line += ["--cpus", ",".join(str(cpu) for cpu in cpus)]
    done = subprocess.run(line, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=seconds + 10 * TIMEOUT)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip() or "load_client ended with %d" % done.returncode)
    fields = load_fields(done.stdout)
    return (float(fields["rate"]), float(fields["server_cpu_us"]), float(fields["client_processor_share"]),
            int(fields["errors"]))


def load_table(servers, reference, arguments, seconds, rounds):
    """The load client's table: for each command and number of connections,
    each server's requests a second, its CPU per request and the client's
    share of its processor (the highest of the rounds), interleaved as the
    other measures are; NOOP and SIZE beside the reply reference. A figure
    marked * is the client's: its processor passed CLIENT_BOUND."""
    commands = [c for c in arguments.load_commands.split(",") if c]
    counts = [int(n) for n in arguments.load_connections.split(",") if n]
    names = [s.name for s in servers] + (["reference"] if reference else [])
    print("load client: %d process%s a run, %.1f s, %d round%s (the median); columns: %s"
          % (arguments.load_processes, "" if arguments.load_processes == 1 else "es", seconds, rounds,
             "" if rounds == 1 else "s", ", ".join(names)), flush=True)
    print("  /s: requests a second; CPU us: the server's CPU per request; client %%: the client's share of its "
          "processor;\n  ratio = ours / the best peer's; * the client's processor above %d %%: that figure is the "
          "client's" % (CLIENT_BOUND * 100), flush=True)
    print("%-30s" % "" + "".join("%12s" % name[:11] for name in names), flush=True)
    for command in commands:
        for count in counts:
            group = servers + ([reference] if reference and command in ("noop", "size") else [])
            # Per server: the client's highest share of its processor in
            # any round, and the errors of all rounds.
            worst = {s.name: [0.0, 0] for s in group}

            def one(server):
                per_second, cpu, share, errors = load_run(server, arguments.load_client, command, count, seconds,
                                                          min(arguments.load_processes, count),
                                                          arguments.client_cpu)
                seen = worst[server.name]
                seen[0] = max(seen[0], share)
                seen[1] += errors
                return per_second, cpu
            label = "%s, %d connection%s" % (command.upper(), count, "" if count == 1 else "s")
            try:
                figures = interleaved(group, one, rounds)
            except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
                print("%-30s failed: %s" % (label, error), flush=True)
                continue
            marks = ["*" if worst[s.name][0] > CLIENT_BOUND else " " for s in group]
            rows = (("/s", [f[0] for f in figures], "%11.0f", True),
                    ("CPU us", [f[1] for f in figures], "%11.1f", False),
                    ("client %", [worst[s.name][0] * 100 for s in group], "%11.0f", None))
            for index, (unit, values, form, better_high) in enumerate(rows):
                text = "%-20s%10s" % (label if index == 0 else "", unit)
                text += "".join(form % value + mark for value, mark in zip(values, marks))
                text += "%12s" % "-" * (len(names) - len(values))
                peers = [v for v in values[1:len(servers)] if v]
                if better_high is not None and peers and values[0]:
                    text += "   ratio %.2f" % (values[0] / (max(peers) if better_high else min(peers)))
                print(text, flush=True)
            errors = [worst[s.name][1] for s in group]
            if any(errors):
                print("%30s" % "errors" + "".join("%12d" % e for e in errors), flush=True)


def interleaved(servers, measure, rounds=2):
    """measure(server) on each server, rounds times, every other round in
    the opposite order (A B C, C B A, ...), so that a drift of the machine's
    load weighs on all alike; for each server in the order of servers, the
    median of its rounds of each figure (the mean of two). measure answers
    a tuple."""
    results = {}
    for index in range(rounds if len(servers) > 1 else 1):
        for server in servers if index % 2 == 0 else servers[::-1]:
            results.setdefault(server.name, []).append(measure(server))
    figures = []
    for server in servers:
        columns = list(zip(*results[server.name]))
        figures.append(tuple(statistics.median(column) for column in columns))
    return figures


def show(label, unit, values, better_high=True, form="%8.0f"):
    """One line: the figure of each server and, with peers, the ratio of
    ours to the best peer's (the highest, or the lowest where lower is
    better)."""
    text = "%-38s" % (label + ":")
    text += "  ".join((form % v) + " " + unit for v in values)
    peers = [v for v in values[1:] if v]
    if peers and values[0]:
        best = max(peers) if better_high else min(peers)
        text += "   ratio %.2f" % (values[0] / best)
    print(text, flush=True)


def describe_machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = os.getloadavg()
    return "%d processors, %s; load average %.2f %.2f %.2f" % (os.cpu_count(), model, *load)


def write_files(home, arguments, wanted):
    h.write_file(os.path.join(home, "small.bin"), os.urandom(SMALL))
    # Real bytes: a sparse file would be read as zero-filled holes,
    # which costs the kernel more than copying cached data.
    block = os.urandom(MIB)
    with open(os.path.join(home, "large.bin"), "wb") as f:
        for _ in range(arguments.large_mib if wanted("large") or wanted("tls-large") else 0):
            f.write(block)
    with open(os.path.join(home, "parallel.bin"), "wb") as f:
        for _ in range(PARALLEL_MIB if wanted("parallel") or wanted("single") else 0):
            f.write(block)
    for index in range(20):
        h.write_file(os.path.join(home, "listed-%02d.txt" % index), b"x" * index)
    many = os.path.join(home, "many")
    os.makedirs(many)
    for index in range(LISTED):
        h.write_file(os.path.join(many, "entry-%04d.txt" % index), b"x" * (index % 100))
    if wanted("biglist"):
        huge = os.path.join(home, "huge")
        os.makedirs(huge)
        for index in range(HUGE_LISTED):
            with open(os.path.join(huge, "entry-%06d.txt" % index), "wb") as f:
                f.write(b"x" * (index % 100))


def processor_list(text):
    """A --client-cpu value: processor numbers, comma-separated."""
    return [int(number) for number in text.split(",") if number]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="path of OrvaFtpServerCoreDev")
    parser.add_argument("--dist", required=True, help="the repository's dist folder")
    parser.add_argument("--admin", default="",
                        help="path of orva-ftpd-admin: --only instructions then counts again with hooks "
                             "on other events")
    parser.add_argument("--seconds", type=float, default=5, help="length of each rate measure")
    parser.add_argument("--large-mib", type=int, default=512)
    parser.add_argument("--idle-sessions", type=int, default=500)
    parser.add_argument("--clients", default="100,500",
                        help="comma-separated numbers of concurrent clients")
    parser.add_argument("--client-processes", type=int, default=4)
    parser.add_argument("--loop-seconds", type=float, default=60,
                        help="length of the long 1 KiB download loop (0: none)")
    parser.add_argument("--compare", action="store_true",
                        help="measure the peers beside it, interleaved")
    parser.add_argument("--peers", default="pure-ftpd,vsftpd,proftpd",
                        help="comma-separated peers for --compare, of: " + ", ".join(bench_peers.KINDS))
    parser.add_argument("--peers-dir", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "orva-bench", "peers"),
        help="where the peers' packages are fetched and unpacked")
    parser.add_argument("--rounds", type=int, default=2,
                        help="rounds of each measure on each server (median; the mean of two)")
    parser.add_argument("--server-cpu", type=int, default=None, help="pin the servers to this processor")
    parser.add_argument("--client-cpu", type=processor_list, default=None,
                        help="pin the client to this processor (or these, comma-separated: the load "
                             "client's processes go to them in turn)")
    parser.add_argument("--instructions-count", type=int, default=2000,
                        help="operations of each kind counted by --only instructions")
    parser.add_argument("--instructions-keep", default="",
                        help="folder that keeps --only instructions' callgrind dumps, one a kind "
                             "(callgrind.NOOP, ...; without hooks)")
    parser.add_argument("--reply-reference", default=None,
                        help="the reply_reference program (default: benchmarks/reply_reference of "
                             "the server's build, when there)")
    parser.add_argument("--load-client", default=None,
                        help="the load_client program (default: benchmarks/load_client of the server's "
                             "build, when there)")
    parser.add_argument("--load-connections", default="1,8,64",
                        help="comma-separated numbers of connections of --only load")
    parser.add_argument("--load-commands", default=",".join(LOAD_COMMANDS),
                        help="comma-separated commands of --only load, of: " + ", ".join(LOAD_COMMANDS))
    parser.add_argument("--load-processes", type=int, default=1,
                        help="client processes of each --only load run (at most one a connection)")
    parser.add_argument("--counters", action="store_true",
                        help="count instructions, system calls and the task clock per operation (perf stat)")
    parser.add_argument("--defender", choices=("on", "scored", "off"), default="on",
                        help="the defender at its defaults (on: loopback is on its allow list), "
                             "scoring every client (scored: no allow list, no per-address limit), or off")
    parser.add_argument("--only", default="",
                        help="comma-separated measures to run, of: " + ", ".join(MEASURES) +
                        " (default: all but " + ", ".join(EXTRA_MEASURES) + ")")
    arguments = parser.parse_args()
    only = [n for n in arguments.only.split(",") if n]
    unknown = [n for n in only if n not in MEASURES]
    if unknown:
        parser.error("unknown measure: %s" % ", ".join(unknown))
    unknown = [c for c in arguments.load_commands.split(",") if c and c not in LOAD_COMMANDS]
    if unknown:
        parser.error("unknown load command: %s" % ", ".join(unknown))

    def wanted(measure):
        return measure in only if only or measure in EXTRA_MEASURES else True
    Counters.enabled = arguments.counters
    if arguments.reply_reference is None:
        built = os.path.join(os.path.dirname(os.path.abspath(arguments.server)), "..", "..", "benchmarks",
                             "reply_reference")
        arguments.reply_reference = built if os.access(built, os.X_OK) else ""
    if arguments.load_client is None:
        built = os.path.join(os.path.dirname(os.path.abspath(arguments.server)), "..", "..", "benchmarks",
                             "load_client")
        arguments.load_client = built if os.access(built, os.X_OK) else ""
    if wanted("load") and not arguments.load_client:
        parser.error("--only load needs the load client: build it (target load_client) or name it "
                     "with --load-client")
    began = time.monotonic()
    client_counts = [int(n) for n in arguments.clients.split(",") if n]
    most = max(client_counts + [arguments.idle_sessions, PARALLEL, LOGIN_CLIENTS])
    if arguments.compare and arguments.server_cpu is None and arguments.client_cpu is None:
        # Side by side the servers and the client never share a processor.
        allowed = sorted(os.sched_getaffinity(0))
        if len(allowed) >= 2:
            arguments.server_cpu, arguments.client_cpu = allowed[-2], [allowed[-1]]
    if arguments.client_cpu is not None:
        os.sched_setaffinity(0, set(arguments.client_cpu))

    # Time-outs far above anything a measure waits for.
    h.CONTROL_TIMEOUT = 300
    h.DATA_TIMEOUT = 120
    options = types.SimpleNamespace(server=os.path.abspath(arguments.server),
                                    dist=os.path.abspath(arguments.dist), curl="",
                                    admin=os.path.abspath(arguments.admin) if arguments.admin else "")
    accounts = [h.Account(USER, PASSWORD, "/" + USER, ""), h.Account(POLICIED, PASSWORD, "/" + USER, "")]
    defender = arguments.defender != "off"
    tree = h.Tree(options, accounts, user_number=most + 50, tls={}, defender=defender)
    give_policy(tree, POLICIED)
    # First-time logins: a second server of ours whose verified-password
    # cache is off, so that every login checks the hash, as a first one does.
    uncached = None
    if wanted("logins"):
        uncached = h.Tree(options, accounts, user_number=most + 50, defender=defender)
        h.write_log_settings(uncached.data, {"verifiedPasswords": 0})
    if arguments.defender == "scored":
        for each in (tree, uncached):
            if each is not None:
                h.write_defender_settings(each.data, {"allowList": "", "perAddressLimit": 0})
    print("the defender: %s" % arguments.defender, flush=True)
    for each in (tree, uncached):
        if each is not None and arguments.server_cpu is not None:
            # The server and every thread it makes run on that processor.
            wrapper = os.path.join(each.base, "pinned-server")
            with open(wrapper, "w") as f:
                f.write("#!/bin/sh\nexec taskset -c %d %s \"$@\"\n" % (arguments.server_cpu, options.server))
            os.chmod(wrapper, 0o755)
            each.options = types.SimpleNamespace(server=wrapper, dist=options.dist, curl="")
    peers = []
    tls_peers = []
    # Each server schedules as a group of its own (see own_cpu_group).
    groups = []
    try:
        home = os.path.join(tree.root, USER)
        os.makedirs(home)
        write_files(home, arguments, wanted)
        # The files' pages go to the disk before any measure: written out
        # meanwhile, they would slow the first measures (a server that
        # empties the file it stores over waits for the disk) and not the
        # others.
        os.sync()
        tree.start()
        groups.append(bench_peers.own_cpu_group(tree.process.pid, "ours"))
        ours = Server("ours", tree.process.pid, tree.port, lambda: cpu_seconds(tree.process.pid),
                      lambda: [tree.process.pid])
        servers = [ours]
        tls_servers = [ours]
        sha512_servers = []
        if arguments.compare:
            if os.geteuid() == 0:
                # The peers serve no root account: the files go to a system user.
                uid, gid = bench_peers.file_owner()
                # ... who must reach the home through the tree's folders.
                for folder in (tree.base, tree.root):
                    os.chmod(folder, 0o755)
                for folder, names, files in os.walk(home):
                    for name in [folder] + [os.path.join(folder, n) for n in files]:
                        os.chown(name, uid, gid)
            yescrypt = bench_peers.crypt_hash(PASSWORD, "$y$")
            sha512 = bench_peers.crypt_hash(PASSWORD, "$6$")
            peer_accounts = [(USER, yescrypt), (USER_SHA512, sha512)]
            os.makedirs(arguments.peers_dir, exist_ok=True)
            for name in [n for n in arguments.peers.split(",") if n]:
                root = bench_peers.unpack(name, arguments.peers_dir)
                if root is None:
                    continue
                kind = bench_peers.KINDS[name]
                try:
                    peer = kind(root, h.HOST, home, peer_accounts, most + 50, pin=arguments.server_cpu,
                                free_port=h.free_port)
                except (RuntimeError, OSError, subprocess.CalledProcessError) as error:
                    print("%s: left out (%s)" % (name, error), flush=True)
                    continue
                peers.append(peer)
                servers.append(Server(name, peer.pid(), peer.port, lambda p=peer: tree_cpu_seconds(p.pid()),
                                      lambda p=peer: [p.pid()] + bench_peers.descendants(p.pid())))
                sha512_servers.append(Server(name + " SHA-512", peer.pid(), peer.port,
                                             lambda p=peer: tree_cpu_seconds(p.pid()),
                                             lambda p=peer: [p.pid()] + bench_peers.descendants(p.pid()),
                                             login=USER_SHA512))
                if wanted("tls-large") or wanted("tls-trips") or wanted("tls-upload"):
                    try:
                        secure = kind(root, h.HOST, home, peer_accounts, most + 50, tls=True,
                                      pin=arguments.server_cpu, free_port=h.free_port)
                    except (RuntimeError, OSError, subprocess.CalledProcessError) as error:
                        print("%s TLS: left out (%s)" % (name, error), flush=True)
                        continue
                    tls_peers.append(secure)
                    tls_servers.append(Server(name + " TLS", secure.pid(), secure.port,
                                              lambda p=secure: tree_cpu_seconds(p.pid()),
                                              lambda p=secure: [p.pid()] + bench_peers.descendants(p.pid())))
        print("machine: %s" % describe_machine(), flush=True)
        grouped = all(g is not None for g in groups + [p.group for p in peers + tls_peers])
        print("scheduling: %s" % ("each server in a CPU group of its own" if grouped else
                                  "the kernel's autogroups (no CPU group could be made for every server)"),
              flush=True)
        pinned = "" if arguments.server_cpu is None else "; servers on processor %d, client on %s" % (
            arguments.server_cpu, ",".join(str(c) for c in arguments.client_cpu or []) or "any")
        print("servers: %s (ports %s); the log at the tree's level%s"
              % (", ".join(s.name for s in servers), ", ".join(str(s.port) for s in servers), pinned),
              flush=True)
        if len(servers) > 1:
            print("figures: %s; ratio = ours / the best peer's" % ", ".join(s.name for s in servers),
                  flush=True)
        rounds = arguments.rounds
        part = arguments.seconds / rounds if len(servers) > 1 else arguments.seconds

        def measure(group, function):
            return interleaved(group, function, rounds)

        if wanted("instructions"):
            forms = [("", ())]
            if options.admin:
                forms.append((", hooks on login and mkdir", OTHER_EVENT_HOOKS))
            for label, hooks in forms:
                counted = callgrind_instructions(options, accounts[:1], arguments.instructions_count, hooks,
                                                 arguments.instructions_keep if not hooks else "")
                for kind in ("NOOP", "SIZE", "RETR", "STOR", "TLS-NOOP", "LIST"):
                    print("user-space instructions per %s (ours, callgrind%s): %s" % (
                        kind, label, "%.0f" % counted[kind] if kind in counted else "not counted"), flush=True)
        if wanted("small"):
            transfers = measure(servers, lambda s: small_transfers(s, part, "up-%s.bin" % s.name))
            show("1 KiB downloads, one session", "/s", [t[0] for t in transfers])
            show("  server CPU per download", "us", [t[1] for t in transfers], False, "%8.1f")
            show("1 KiB uploads, one session", "/s", [t[2] for t in transfers])
            show("  server CPU per upload", "us", [t[3] for t in transfers], False, "%8.1f")
            Counters.show("RETR", servers)
            Counters.show("STOR", servers)
        if wanted("trips"):
            # The reply reference takes its turns among the servers', so
            # that the bound is of the same minutes.
            reference = (ReplyReference(arguments.reply_reference, arguments.server_cpu)
                         if arguments.reply_reference else None)
            try:
                trips = measure(servers + ([reference] if reference else []), lambda s: round_trips(s, part))
            finally:
                if reference:
                    reference.stop()
            if reference:
                bound = trips.pop()
            show("NOOP round trips, one session", "/s", [t[0] for t in trips])
            show("  server CPU per NOOP", "us", [t[1] for t in trips], False, "%8.1f")
            show("SIZE round trips, one session", "/s", [t[2] for t in trips])
            show("  server CPU per SIZE", "us", [t[3] for t in trips], False, "%8.1f")
            if reference:
                best = [max(t[i] for t in trips[1:]) if len(trips) > 1 else 0 for i in (0, 2)]
                print("  the reply reference: NOOP %.0f /s, CPU %.1f us; SIZE %.0f /s, CPU %.1f us;"
                      % bound + " ours / reference %.2f, %.2f" % (trips[0][0] / bound[0], trips[0][2] / bound[2])
                      + ("; best peer / reference %.2f, %.2f" % (best[0] / bound[0], best[1] / bound[2])
                         if len(trips) > 1 else ""), flush=True)
            Counters.show("NOOP", servers)
            Counters.show("SIZE", servers)
        if len(tls_servers) > 1 and (wanted("tls-trips") or wanted("tls-large") or wanted("tls-upload")):
            print("TLS figures: %s" % ", ".join(s.name for s in tls_servers), flush=True)
        if wanted("tls-trips"):
            secure_trips = measure(tls_servers, lambda s: round_trips(s, part, tls=True))
            show("TLS NOOP round trips, one session", "/s", [t[0] for t in secure_trips])
            show("  server CPU per TLS NOOP", "us", [t[1] for t in secure_trips], False, "%8.1f")
            show("TLS SIZE round trips, one session", "/s", [t[2] for t in secure_trips])
            show("  server CPU per TLS SIZE", "us", [t[3] for t in secure_trips], False, "%8.1f")
            Counters.show("TLS NOOP", tls_servers)
            Counters.show("TLS SIZE", tls_servers)
        if wanted("large"):
            large = measure(servers, lambda s: large_download(s, arguments.large_mib * MIB))
            show("download of %d MiB" % arguments.large_mib, "MiB/s", [t[0] for t in large], form="%8.1f")
            show("  server CPU for it", "s", [t[1] for t in large], False, "%8.2f")
        if wanted("upload"):
            uploads = measure(servers, lambda s: large_upload(s, arguments.large_mib))
            show("upload of %d MiB" % arguments.large_mib, "MiB/s", [t[0] for t in uploads], form="%8.1f")
            show("  server CPU for it", "s", [t[1] for t in uploads], False, "%8.2f")
        if wanted("single"):
            size = PARALLEL_MIB * MIB
            single = measure(servers, lambda s: single_download(s, size))
            show("one download of %d MiB" % PARALLEL_MIB, "MiB/s", [t[0] for t in single], form="%8.1f")
            show("  server CPU for it", "s", [t[1] for t in single], False, "%8.2f")
            reference = Reference(os.path.join(home, "parallel.bin"), arguments.server_cpu)
            try:
                sent = interleaved([reference], lambda r: single_download(r, size), rounds)
            finally:
                reference.stop()
            print("  the sendfile reference: %.1f MiB/s, CPU %.2f s; ours / reference %.2f"
                  % (sent[0][0], sent[0][1], single[0][0] / sent[0][0] if sent[0][0] else 0), flush=True)
        if wanted("parallel"):
            parallel = measure(servers, lambda s: parallel_downloads(s, PARALLEL, PARALLEL_MIB,
                                                                     arguments.client_processes))
            show("%d downloads of %d MiB at once" % (PARALLEL, PARALLEL_MIB), "MiB/s", [t[0] for t in parallel],
                 form="%8.1f")
            show("  server CPU for them", "s", [t[1] for t in parallel], False, "%8.2f")
            Counters.show("download of the %d" % PARALLEL, servers)
        if wanted("list"):
            listed = measure(servers, lambda s: listings(s, part, "many"))
            show("LIST of %d entries, one session" % LISTED, "/s", [t[0] for t in listed], form="%8.1f")
            show("  server CPU per LIST", "ms", [t[1] / 1e3 for t in listed], False, "%8.2f")
        for command in ("NLST", "MLSD"):
            if wanted(command.lower()):
                listed = measure(servers, lambda s: listings(s, part, "many", command))
                show("%s of %d entries, one session" % (command, LISTED), "/s", [t[0] for t in listed],
                     form="%8.1f")
        if wanted("biglist"):
            huge = measure(servers, lambda s: big_listing(s, "huge"))
            show("LIST of %d entries: memory grown" % HUGE_LISTED, "KiB", [t[0] for t in huge], False)
            show("  its first byte after", "s", [t[1] for t in huge], False, "%8.3f")
            show("  all of it after", "s", [t[2] for t in huge], False, "%8.3f")
        if wanted("tls-large"):
            secure = measure(tls_servers, lambda s: large_download(s, arguments.large_mib * MIB, tls=True))
            show("TLS download of %d MiB" % arguments.large_mib, "MiB/s", [t[0] for t in secure], form="%8.1f")
            show("  server CPU for it", "s", [t[1] for t in secure], False, "%8.2f")
        if wanted("tls-upload"):
            secure = measure(tls_servers, lambda s: large_upload(s, arguments.large_mib, tls=True))
            show("TLS upload of %d MiB" % arguments.large_mib, "MiB/s", [t[0] for t in secure], form="%8.1f")
            show("  server CPU for it", "s", [t[1] for t in secure], False, "%8.2f")
        if wanted("logins"):
            # The peers keep no verified passwords: each of their logins is
            # a first-time one, measured again beside ours' repeat logins.
            os.makedirs(os.path.join(uncached.root, USER), exist_ok=True)
            uncached.start()
            groups.append(bench_peers.own_cpu_group(uncached.process.pid, "ours first-time"))
            first_ours = Server("ours", uncached.process.pid, uncached.port,
                                lambda: cpu_seconds(uncached.process.pid), lambda: [uncached.process.pid])
            hashes = [("yescrypt", servers[1:]), ("SHA-512", sha512_servers)]
            for hashed, group in hashes if len(servers) > 1 else [("yescrypt", [])]:
                if group:
                    print("logins: %s (the peers on %s crypt)" % (", ".join(s.name for s in [ours] + group), hashed),
                          flush=True)
                first = measure([first_ours] + group, lambda s: login_rate(
                    s, LOGIN_CLIENTS, arguments.seconds, arguments.client_processes))
                show("first-time logins, %d clients" % LOGIN_CLIENTS, "/s", [t[0] for t in first], form="%8.1f")
                show("  server CPU per login", "ms", [t[1] for t in first], False, "%8.2f")
                repeat = measure([ours] + group, lambda s: login_rate(
                    s, LOGIN_CLIENTS, arguments.seconds, arguments.client_processes))
                show("repeat logins, %d clients" % LOGIN_CLIENTS, "/s", [t[0] for t in repeat], form="%8.1f")
                show("  server CPU per login", "ms", [t[1] for t in repeat], False, "%8.2f")
                print("  failures: %s" % ", ".join("%d, %d" % (f[2], r[2]) for f, r in zip(first, repeat)),
                      flush=True)
            uncached.stop()
        if wanted("idle"):
            per_session, threads, idle_cpu = idle_sessions(ours.pid, ours.port, arguments.idle_sessions)
            print("%d idle sessions (ours): %.0f KiB per session, %d server threads, server CPU "
                  "%.2f s per 10 s" % (arguments.idle_sessions, per_session, threads, idle_cpu),
                  flush=True)
        # Every session logs in: the peers on their cheaper hash, or on
        # yescrypt every one of a hundred concurrent sessions would hash on
        # the one processor at once and all end after the measure.
        session_servers = [ours] + sha512_servers if sha512_servers else servers
        if wanted("sessions") and sha512_servers:
            print("sessions: %s (the peers on SHA-512 crypt)" % ", ".join(s.name for s in session_servers),
                  flush=True)
        for clients in client_counts if wanted("sessions") else []:
            rates = measure(session_servers, lambda s: session_rate(s.port, clients, arguments.seconds,
                                                                    arguments.client_processes, s.login))
            show("sessions, %d concurrent clients" % clients, "/s", [r[0] for r in rates], form="%8.1f")
            print("  failures: %s" % ", ".join("%d of %d" % (r[2], r[1] + r[2]) for r in rates), flush=True)
        if wanted("policy"):
            accounts = [types.SimpleNamespace(name=n) for n in (USER, POLICIED)]
            policy = measure(accounts, lambda a: policy_trips(ours.port, arguments.seconds, a.name))
            print("figures: the account without, then with a policy (ours)", flush=True)
            show("NOOP round trips, one session", "/s", [t[0] for t in policy])
            show("1 KiB downloads, one session", "/s", [t[1] for t in policy])
        if arguments.loop_seconds > 0 and wanted("loop"):
            window = min(10.0, arguments.loop_seconds / 2)
            first, last = download_loop(ours.port, arguments.loop_seconds, window)
            print("1 KiB downloads for %.0f s (ours): first %.0f s %.0f /s, last %.0f s %.0f /s, "
                  "last / first %.2f" % (arguments.loop_seconds, window, first, window, last,
                                         last / first if first else 0), flush=True)
        if wanted("load"):
            # The peers' connections log in on their cheaper hash: 64 at
            # once on yescrypt would take each peer seconds a run, and the
            # logins are not measured. The reply reference takes its turns
            # among the servers', as in the round trips.
            load_servers = [ours] + [Server(s.name, s.pid, s.port, s.cpu, s.processes, USER_SHA512)
                                     for s in servers[1:]]
            reference = (ReplyReference(arguments.reply_reference, arguments.server_cpu, many=True)
                         if arguments.reply_reference else None)
            try:
                load_table(load_servers, reference, arguments, part, rounds if len(servers) > 1 else 1)
            finally:
                if reference:
                    reference.stop()
        print("the whole run: %.0f s" % (time.monotonic() - began), flush=True)
        code = tree.stop()
        if code != 0:
            print("server ended with %r" % code, flush=True)
            return 1
    finally:
        for peer in peers + tls_peers:
            peer.stop()
        if uncached is not None:
            uncached.cleanup()
        tree.cleanup()
        for group in groups:
            bench_peers.drop_cpu_group(group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
