"""The server core lets go of a session's connections at once: uploads that a
forced disconnect or a stop ends fail on the client's side (waited for with
a deadline far above any machine's pace, never timed),
and a command line with a zero byte in it is answered 500 (and logged)
while the lines after it are still answered. Sessions that quit leave no
thread behind, with no new client coming."""

import os
import signal
import socket
import threading
import time

import serverharness as h

PASSWORD = "rel3ase-pw"
UPLOADS = 10
# Bound for every client's send to fail after the event: far above any
# machine's pace. The clients send all along, so no time-out of the
# server's own ends an upload that the event did not.
RELEASE_DEADLINE = 60.0
SESSIONS = 30
# Bound for the threads of ended sessions to be gone: beyond the thread
# pool's idle life (10 s), far below forever.
THREAD_LIMIT = 30.0


class Uploads:
    """Clients each in the middle of a STOR that never ends."""

    def __init__(self, results, tree, count):
        self.controls = []
        self.data = []
        self.failed = [None] * count
        self.threads = []
        block = os.urandom(1 << 16)
        for index in range(count):
            raw = h.Raw(tree.port)
            self.controls.append(raw)
            raw.reply()
            raw.command("USER alice")
            raw.command("PASS " + PASSWORD)
            raw.command("TYPE I")
            data = raw.pasv()
            data.settimeout(2 * RELEASE_DEADLINE)
            self.data.append(data)
            results.equal("upload %d starts" % index,
                          raw.command("STOR up-%02d.bin" % index)[0], "150")
            thread = threading.Thread(target=self._push, args=(index, data, block), daemon=True)
            thread.start()
            self.threads.append(thread)
        for index in range(count):  # every upload under way, seen in its file
            path = os.path.join(tree.root, "alice", "up-%02d.bin" % index)
            results.check("upload %d arrives" % index, h.wait_until(
                lambda: os.path.exists(path) and os.path.getsize(path) > 0, RELEASE_DEADLINE))

    def _push(self, index, data, block):
        try:
            while True:
                data.sendall(block)
        except OSError as error:
            self.failed[index] = error

    def check_ended(self, results, name):
        deadline = time.monotonic() + RELEASE_DEADLINE
        for thread in self.threads:
            thread.join(max(0.0, deadline - time.monotonic()))
        # A send that timed out on the client's side was never ended.
        going_on = [index for index, error in enumerate(self.failed)
                    if error is None or isinstance(error, socket.timeout)]
        results.check("every upload fails after the %s" % name, not going_on,
                      "still sending after %g s: %r" % (RELEASE_DEADLINE, going_on))

    def close(self):
        for sock in self.data:
            sock.close()
        for raw in self.controls:
            raw.close()


def check_disconnect_during_uploads(results, tree):
    uploads = Uploads(results, tree, UPLOADS)
    try:
        tree.process.send_signal(signal.SIGUSR1)
        uploads.check_ended(results, "forced disconnect")
        for index, raw in enumerate(uploads.controls):
            results.check("control connection %d ends" % index, raw.closed_within(h.IO_TIMEOUT))
        ftp = h.login(tree.port, "alice", PASSWORD)
        results.equal("the server serves on", h.reply_code(ftp, "NOOP"), "200")
        ftp.quit()
    finally:
        uploads.close()


def check_stop_during_uploads(results, tree):
    uploads = Uploads(results, tree, UPLOADS)
    try:
        h.check_stopped(results, tree)
        uploads.check_ended(results, "stop")
    finally:
        uploads.close()


def check_zero_byte_line(results, tree):
    raw = h.Raw(tree.port)
    try:
        raw.reply()
        raw.command("USER alice")
        results.equal("logged in", raw.command("PASS " + PASSWORD)[0], "230")
        raw.sock.sendall(b"NOOP\x00\r\nNOOP\r\nPWD\r\n")
        results.equal("the line with a zero byte", raw.reply(),
                      ("500", ["500 Syntax error, command unrecognized.\r"]))
        results.equal("the line after it", raw.reply()[0], "200")
        results.equal("the last line", raw.reply()[0], "257")
        raw.command("QUIT")
    finally:
        raw.close()
    replies = [r for r in tree.log_records() if r.code == 1000005]
    results.check("the 500 is logged", any(" 500 " in r.message for r in replies))


def thread_count(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return 0


def check_threads_released(results, tree):
    """Thirty sessions that log in, download and quit: the process's thread
    count comes back to where it was before they came, and no client
    connects meanwhile (that would release them as well). The server lets an
    ended session go at once; its thread then waits in the platform's pool of idle threads for another run, and
    the pool ends it after ten idle seconds. The bound allows for that."""
    h.write_file(os.path.join(tree.root, "alice", "one.bin"), b"1" * 1024)
    pid = tree.process.pid
    baseline = thread_count(pid)
    clients = []
    try:
        for index in range(SESSIONS):
            raw = h.Raw(tree.port)
            clients.append(raw)
            raw.reply()
            raw.command("USER alice")
            results.equal("session %d logs in" % index, raw.command("PASS " + PASSWORD)[0],
                          "230")
            data = raw.pasv()
            results.equal("session %d downloads" % index, raw.command("RETR one.bin")[0], "150")
            while data.recv(65536):
                pass
            data.close()
            results.equal("session %d download complete" % index, raw.reply()[0], "226")
        # An idle pooled thread counted in the baseline may serve one of
        # them: a session moves its data itself, with no thread besides.
        results.check("the sessions run threads", thread_count(pid) >= baseline + SESSIONS - 1,
                      "baseline %d, now %d" % (baseline, thread_count(pid)))
        for raw in clients:
            raw.command("QUIT")
            raw.closed_within(h.IO_TIMEOUT)
        released = h.wait_until(lambda: thread_count(pid) <= baseline, THREAD_LIMIT, 0.05)
        results.check("threads back to the baseline within %g s" % THREAD_LIMIT, released,
                      "baseline %d, now %d" % (baseline, thread_count(pid)))
    finally:
        for raw in clients:
            raw.close()


def main():
    options = h.parse_arguments()
    results = h.Results("server_release")
    # Thirty sessions logged in one after the other wait for the last: on a
    # loaded machine that is longer than the harness's short control
    # time-out, which no check here is about.
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")],
                  user_number=max(2 * UPLOADS, SESSIONS) + 5, control_timeout=600)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        tree.start()
        results.run("zero byte", check_zero_byte_line, results, tree)
        results.run("threads released at session end", check_threads_released, results, tree)
        results.run("forced disconnect during uploads", check_disconnect_during_uploads,
                    results, tree)
        results.run("stop during uploads", check_stop_during_uploads, results, tree)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
