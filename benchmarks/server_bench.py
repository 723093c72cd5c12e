#!/usr/bin/env python3
"""Loopback benchmark of the server core, run through OrvaFtpServerCoreDev.

The server runs as installed: a data tree laid out from dist/ in a temporary
folder, one account, the numbered log written at its ordinary level (the
tree's OrvaLogLevel.txt). Python's ftplib is the client. Measures and prints:
  - 1 KiB downloads and uploads one after another on one session (passive);
  - NOOP and SIZE round trips on one session;
  - one large download: its rate, and the server's CPU seconds for it and
    per GiB moved; the same under TLS (AUTH TLS, PROT P: explicit FTPS), for
    which the tree has TLS on (not required, so the other measures stay in
    clear text);
  - the server's memory per session with many idle logged-in sessions, and
    the CPU it spends while they wait;
  - sessions per second (log in, PWD, LIST, RETR of 1 KiB, QUIT) with many
    concurrent clients, and the failures among them.

Usually run as `cmake --build build --target server_bench`, which builds
OrvaFtpServerCoreDev first; directly:
  server_bench.py --server build/tests/server/OrvaFtpServerCoreDev --dist dist
"""

import argparse
import ftplib
import io
import multiprocessing
import os
import socket
import sys
import threading
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "server"))
import serverharness as h  # noqa: E402

USER = "bench"
PASSWORD = "b3nch-pw"
SMALL = 1024
MIB = 1 << 20
TIMEOUT = 60.0


def cpu_seconds(pid):
    """User and system seconds the process has used so far (all threads)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def status_value(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def session(port, tls=False):
    if tls:
        ftp = h.login_tls(port, USER, PASSWORD)
    else:
        ftp = ftplib.FTP()
        ftp.connect(h.HOST, port, timeout=TIMEOUT)
        ftp.login(USER, PASSWORD)
    ftp.voidcmd("TYPE I")
    return ftp


def rate(seconds, step):
    """Calls step in a loop for about seconds; answers calls per second."""
    count = 0
    start = time.monotonic()
    deadline = start + seconds
    while time.monotonic() < deadline:
        for _ in range(20):
            step()
        count += 20
    return count / (time.monotonic() - start)


def small_transfers(port, seconds):
    ftp = session(port)
    sink = []
    downloads = rate(seconds, lambda: ftp.retrbinary("RETR small.bin", sink.append))
    payload = os.urandom(SMALL)
    uploads = rate(seconds, lambda: ftp.storbinary("STOR up.bin", io.BytesIO(payload)))
    ftp.quit()
    return downloads, uploads


def round_trips(port, seconds):
    ftp = session(port)
    noop = rate(seconds, lambda: ftp.sendcmd("NOOP"))
    size = rate(seconds, lambda: ftp.sendcmd("SIZE small.bin"))
    ftp.quit()
    return noop, size


def large_download(pid, port, size, tls=False):
    """MiB/s of one download and the server's CPU seconds for it."""
    ftp = session(port, tls)
    received = [0]

    def count(block):
        received[0] += len(block)

    before = cpu_seconds(pid)
    start = time.monotonic()
    ftp.retrbinary("RETR large.bin", count, blocksize=MIB)
    elapsed = time.monotonic() - start
    used = cpu_seconds(pid) - before
    ftp.quit()
    if received[0] != size:
        raise RuntimeError("received %d of %d bytes" % (received[0], size))
    return size / MIB / elapsed, used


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


def client_process(port, clients, seconds, start_at, done, failures):
    """clients threads, each running whole sessions back to back."""
    stop_at = start_at + seconds
    counts = [0] * clients
    errors = [0] * clients

    def loop(index):
        while time.time() < start_at:
            time.sleep(0.01)
        while time.time() < stop_at:
            try:
                ftp = ftplib.FTP()
                ftp.connect(h.HOST, port, timeout=TIMEOUT)
                try:
                    ftp.login(USER, PASSWORD)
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

    threads = [threading.Thread(target=loop, args=(i,)) for i in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    with done.get_lock():
        done.value += sum(counts)
    with failures.get_lock():
        failures.value += sum(errors)


def session_rate(port, clients, seconds, processes):
    """Whole sessions per second with clients concurrent clients, spread over
    a few client processes so that the client is not the bottleneck."""
    done = multiprocessing.Value("l", 0)
    failures = multiprocessing.Value("l", 0)
    start_at = time.time() + 1.0 + clients / 200.0
    shares = [clients // processes + (1 if i < clients % processes else 0)
              for i in range(processes)]
    workers = [multiprocessing.Process(target=client_process,
                                       args=(port, share, seconds, start_at, done, failures))
               for share in shares if share > 0]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(seconds + 3 * TIMEOUT)
    return done.value / seconds, done.value, failures.value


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="path of OrvaFtpServerCoreDev")
    parser.add_argument("--dist", required=True, help="the repository's dist folder")
    parser.add_argument("--seconds", type=float, default=5, help="length of each rate measure")
    parser.add_argument("--large-mib", type=int, default=512)
    parser.add_argument("--idle-sessions", type=int, default=500)
    parser.add_argument("--clients", default="100,500",
                        help="comma-separated numbers of concurrent clients")
    parser.add_argument("--client-processes", type=int, default=4)
    arguments = parser.parse_args()
    client_counts = [int(n) for n in arguments.clients.split(",") if n]
    most = max(client_counts + [arguments.idle_sessions])

    # Time-outs far above anything a measure waits for.
    h.CONTROL_TIMEOUT = 300
    h.DATA_TIMEOUT = 120
    options = types.SimpleNamespace(server=os.path.abspath(arguments.server),
                                    dist=os.path.abspath(arguments.dist), curl="")
    tree = h.Tree(options, [h.Account(USER, PASSWORD, "/" + USER, "")], user_number=most + 50, tls={})
    try:
        home = os.path.join(tree.root, USER)
        os.makedirs(home)
        h.write_file(os.path.join(home, "small.bin"), os.urandom(SMALL))
        # Real bytes: a sparse file would be read as zero-filled holes,
        # which costs the kernel more than copying cached data.
        block = os.urandom(MIB)
        with open(os.path.join(home, "large.bin"), "wb") as f:
            for _ in range(arguments.large_mib):
                f.write(block)
        for index in range(20):
            h.write_file(os.path.join(home, "listed-%02d.txt" % index), b"x" * index)
        tree.start()
        pid, port = tree.process.pid, tree.port
        print("machine: %s" % describe_machine(), flush=True)
        print("server: OrvaFtpServerCoreDev on port %d, log at the tree's level" % port,
              flush=True)

        downloads, uploads = small_transfers(port, arguments.seconds)
        print("1 KiB downloads, one session:  %8.0f /s" % downloads, flush=True)
        print("1 KiB uploads, one session:    %8.0f /s" % uploads, flush=True)
        noop, size = round_trips(port, arguments.seconds)
        print("NOOP round trips, one session: %8.0f /s" % noop, flush=True)
        print("SIZE round trips, one session: %8.0f /s" % size, flush=True)
        speed, used = large_download(pid, port, arguments.large_mib * MIB)
        print("download of %d MiB: %.1f MiB/s, server CPU %.2f s (%.2f s per GiB)"
              % (arguments.large_mib, speed, used, used * 1024 / arguments.large_mib),
              flush=True)
        speed, used = large_download(pid, port, arguments.large_mib * MIB, tls=True)
        print("TLS download of %d MiB: %.1f MiB/s, server CPU %.2f s (%.2f s per GiB)"
              % (arguments.large_mib, speed, used, used * 1024 / arguments.large_mib),
              flush=True)
        per_session, threads, idle_cpu = idle_sessions(pid, port, arguments.idle_sessions)
        print("%d idle sessions: %.0f KiB per session, %d server threads, server CPU %.2f s "
              "per 10 s" % (arguments.idle_sessions, per_session, threads, idle_cpu), flush=True)
        for clients in client_counts:
            per_second, total, failures = session_rate(port, clients, 2 * arguments.seconds,
                                                       arguments.client_processes)
            print("sessions, %d concurrent clients: %7.1f /s (%d sessions, %d failures)"
                  % (clients, per_second, total, failures), flush=True)
        code = tree.stop()
        if code != 0:
            print("server ended with %r" % code, flush=True)
            return 1
    finally:
        tree.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
