"""A session that ends lets go of what it holds at once: its descriptors and
its passive port are free within moments of its end, not at the next
client's arrival; an upload that the server ends fails at once on the
client's side; a line with a zero byte in it is answered 500 and the lines
after it are still answered."""

import os
import socket
import threading
import time

from ftpharness import Raw, Results, Server, main_guard, make_tree, parse_arguments, wait_until

CONTROL_TIMEOUT_MS = 1000
# How long after the event the server may take to let go.
RELEASE_LIMIT = 1.0
# Bound for the clients to see their time-out (a loaded machine is slow).
CUT_LIMIT = 30.0
SESSIONS = 20


def socket_inodes(pid):
    inodes = set()
    folder = "/proc/%d/fd" % pid
    for name in os.listdir(folder):
        try:
            target = os.readlink(os.path.join(folder, name))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(int(target[8:-1]))
    return inodes


def held(pid):
    """(descriptor count, listening sockets) of the process."""
    descriptors = len(os.listdir("/proc/%d/fd" % pid))
    listening = 0
    inodes = socket_inodes(pid)
    for table in ("/proc/%d/net/tcp" % pid, "/proc/%d/net/tcp6" % pid):
        try:
            with open(table) as f:
                lines = f.readlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            if fields[3] == "0A" and int(fields[9]) in inodes:
                listening += 1
    return descriptors, listening


def check_timed_out_sessions_release(results, server):
    """Sessions ended by the control time-out, some holding a passive
    listener: descriptors and listening ports are back to the baseline within
    a second of the last time-out, with no new client."""
    pid = server.process.pid
    baseline = held(pid)
    clients = []
    try:
        for index in range(SESSIONS):
            raw = Raw(server.port, timeout=CUT_LIMIT)
            clients.append(raw)
            results.equal("client %d logs in" % index, raw.login(), "230")
            if index % 2 == 0:
                results.equal("client %d PASV" % index, raw.command("PASV")[0], "227")
        results.check("the sessions hold descriptors", held(pid)[0] > baseline[0])
        for index, raw in enumerate(clients):
            results.check("client %d timed out" % index, raw.wait_closed(CUT_LIMIT))
        last = time.monotonic()
        released = wait_until(lambda: held(pid) == baseline, 10 * RELEASE_LIMIT, 0.02)
        seconds = time.monotonic() - last
        results.check("descriptors and listening ports back to the baseline within %g s"
                      % RELEASE_LIMIT, released and seconds <= RELEASE_LIMIT,
                      "baseline %r, now %r after %.2f s" % (baseline, held(pid), seconds))
    finally:
        for raw in clients:
            raw.close()


def start_uploads(results, server, count):
    """count clients each in the middle of a STOR that never ends; answers
    (clients, threads, failure times)."""
    clients = []
    failed_at = [None] * count
    block = os.urandom(1 << 16)

    def push(index, data):
        try:
            while True:
                data.sendall(block)
        except OSError:
            failed_at[index] = time.monotonic()

    threads = []
    for index in range(count):
        raw = Raw(server.port, timeout=CUT_LIMIT)
        raw.login()
        raw.command("TYPE I")
        data = raw.pasv()
        data.settimeout(CUT_LIMIT)
        results.equal("upload %d starts" % index, raw.command("STOR up-%02d.dat" % index)[0],
                      "150")
        clients.append((raw, data))
        thread = threading.Thread(target=push, args=(index, data), daemon=True)
        thread.start()
        threads.append(thread)
    return clients, threads, failed_at


def check_stop_during_uploads(results, program, root):
    """Stopping the server while clients upload: every client's send fails
    within a second."""
    server = Server(program, root, control_timeout=60000, data_timeout=60000).start()
    clients = []
    try:
        clients, threads, failed_at = start_uploads(results, server, SESSIONS)
        time.sleep(0.5)  # every upload under way, buffers filled
        stopped = time.monotonic()
        results.equal("the server stops", server.stop(), 0)
        for thread in threads:
            thread.join(CUT_LIMIT)
        late = [round(t - stopped, 2) if t is not None else None for t in failed_at
                if t is None or t - stopped > RELEASE_LIMIT]
        results.check("every upload fails within %g s of the stop" % RELEASE_LIMIT, not late,
                      "late or never: %r" % late)
    finally:
        server.kill()
        for raw, data in clients:
            raw.close()
            data.close()


def check_zero_byte_line(results, server):
    """NOOP, a zero byte, CR LF, then NOOP and PWD, all in one write: 500 for
    the first line, then the replies of the other two."""
    raw = Raw(server.port)
    try:
        raw.login()
        raw.send_bytes(b"NOOP\x00\r\nNOOP\r\nPWD\r\n")
        results.equal("the line with a zero byte", raw.reply(),
                      ("500", ["500 Syntax error, command unrecognized."]))
        results.equal("the line after it", raw.reply()[0], "200")
        results.equal("the last line", raw.reply()[0], "257")
        raw.send_bytes(b"\x00NOOP\r\n")
        results.equal("a line that begins with a zero byte", raw.reply()[0], "500")
        results.equal("the session goes on", raw.command("NOOP")[0], "200")
    finally:
        raw.close()


def main():
    arguments = parse_arguments()
    if not os.path.isdir("/proc/self/fd"):
        print("skipped: no /proc here", flush=True)
        return 77
    results = Results("ftp_release")
    base, root, _ = make_tree()
    with base:
        with Server(arguments.server, root, control_timeout=CONTROL_TIMEOUT_MS,
                    max_sessions=2 * SESSIONS, results=results) as server:
            results.run("time-outs release", check_timed_out_sessions_release, results, server)
        with Server(arguments.server, root, results=results) as server:
            results.run("zero byte", check_zero_byte_line, results, server)
        results.run("stop during uploads", check_stop_during_uploads, results, arguments.server,
                    root)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
