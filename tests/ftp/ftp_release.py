"""A session that ends lets go of what it holds at once: its descriptors and
its passive port are freed with no new client coming (not at the next
client's arrival); an upload that the server ends fails on the client's
side when the server stops, long before any time-out of its own; a line
with a zero byte in it is answered 500 and the lines after it are still
answered.

What the server does "at once" is waited for with a deadline far above any
machine's pace, never timed: a loaded machine may take seconds for it."""

import os
import socket
import threading
import time

from ftpharness import Raw, Results, Server, main_guard, make_tree, parse_arguments, wait_until

CONTROL_TIMEOUT_MS = 1000
# Bound for the server to let go after the event: far above any machine's
# pace, far below the transfer time-outs below (which would also end them).
RELEASE_DEADLINE = 60.0
# The uploads' time-outs: ten times the bound, so that only the stop ends them.
UPLOAD_TIMEOUT_MS = int(10 * RELEASE_DEADLINE * 1000)
# Bound for the clients to see their time-out (a loaded machine is slow).
CUT_LIMIT = 60.0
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


def back_to(baseline, now):
    """No more descriptors or listeners than at the baseline. Fewer is no
    leak: a session of an earlier check may still have been closing its
    socket when the baseline was read."""
    return now[0] <= baseline[0] and now[1] <= baseline[1]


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
    listener: descriptors and listening ports come back to the baseline with
    no new client coming."""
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
        released = wait_until(lambda: back_to(baseline, held(pid)), RELEASE_DEADLINE, 0.05)
        results.check("descriptors and listening ports back to the baseline with no new client",
                      released, "baseline %r, now %r after %g s" % (baseline, held(pid),
                                                                    RELEASE_DEADLINE))
    finally:
        for raw in clients:
            raw.close()


def check_leaving_while_waiting_releases(results, server):
    """Clients that leave while their sessions wait for a data connection
    (a passive one never made, an active one whose connect never completes):
    descriptors and listening ports come back to the baseline with no new
    client coming, where the server's data and control time-outs are ten
    times the bound."""
    pid = server.process.pid
    full = socket.socket()
    full.bind(("127.0.0.1", 0))
    full.listen(0)
    full_port = full.getsockname()[1]
    # One connection fills a queue of no backlog: a connect to it waits.
    filler = socket.create_connection(("127.0.0.1", full_port), timeout=CUT_LIMIT)
    try:
        baseline = held(pid)
        for index in range(SESSIONS):
            raw = Raw(server.port, timeout=CUT_LIMIT)
            try:
                results.equal("client %d logs in" % index, raw.login(), "230")
                if index % 2 == 0:
                    results.equal("client %d EPSV" % index, raw.command("EPSV")[0], "229")
                else:
                    results.equal("client %d PORT" % index, raw.command(
                        "PORT 127,0,0,1,%d,%d" % (full_port // 256, full_port % 256))[0], "200")
                raw.send("RETR file.txt")
            finally:
                raw.close()
        released = wait_until(lambda: back_to(baseline, held(pid)), RELEASE_DEADLINE, 0.05)
        results.check("descriptors and listening ports back to the baseline once the clients left",
                      released, "baseline %r, now %r after %g s" % (baseline, held(pid), RELEASE_DEADLINE))
    finally:
        filler.close()
        full.close()


def start_uploads(results, server, count):
    """count clients each in the middle of a STOR that never ends, each
    upload seen arriving in its file; answers (clients, threads, failures:
    the error each client's send ended with, None while it goes on)."""
    clients = []
    failed = [None] * count
    block = os.urandom(1 << 16)

    def push(index, data):
        try:
            while True:
                data.sendall(block)
        except OSError as error:
            failed[index] = error

    threads = []
    for index in range(count):
        raw = Raw(server.port, timeout=CUT_LIMIT)
        raw.login()
        raw.command("TYPE I")
        data = raw.pasv()
        data.settimeout(2 * RELEASE_DEADLINE)
        results.equal("upload %d starts" % index, raw.command("STOR up-%02d.dat" % index)[0],
                      "150")
        clients.append((raw, data))
        thread = threading.Thread(target=push, args=(index, data), daemon=True)
        thread.start()
        threads.append(thread)
    for index in range(count):
        path = os.path.join(server.root, "up-%02d.dat" % index)
        results.check("upload %d arrives" % index,
                      wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0,
                                 RELEASE_DEADLINE))
    return clients, threads, failed


def check_stop_during_uploads(results, program, root):
    """Stopping the server while clients upload: every client's send fails,
    long before the uploads' own time-out could end it."""
    server = Server(program, root, control_timeout=UPLOAD_TIMEOUT_MS,
                    data_timeout=UPLOAD_TIMEOUT_MS).start()
    clients = []
    try:
        clients, threads, failed = start_uploads(results, server, SESSIONS)
        results.equal("the server stops", server.stop(), 0)
        deadline = time.monotonic() + RELEASE_DEADLINE
        for thread in threads:
            thread.join(max(0.0, deadline - time.monotonic()))
        # A send that timed out on the client's side was never ended.
        going_on = [index for index, error in enumerate(failed)
                    if error is None or isinstance(error, socket.timeout)]
        results.check("every upload fails once the server has stopped", not going_on,
                      "still sending after %g s: %r" % (RELEASE_DEADLINE, going_on))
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
        with open(os.path.join(root, "file.txt"), "wb") as f:
            f.write(b"never sent")
        with Server(arguments.server, root, control_timeout=UPLOAD_TIMEOUT_MS, data_timeout=UPLOAD_TIMEOUT_MS,
                    max_sessions=2 * SESSIONS, results=results) as server:
            results.run("leaving while waiting releases", check_leaving_while_waiting_releases, results, server)
        results.run("stop during uploads", check_stop_during_uploads, results, arguments.server,
                    root)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
