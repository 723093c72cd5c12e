"""Shared helpers of the service tests: the real OrvaFtpServer --service
from an installed tree (serverharness's Tree, with the programs copied into
its bin folder), a notify socket that listens as systemd does, and the
admin command run against the tree.

Every wait is bounded: the notify socket and the server's standard error
are read until a deadline, never for a fixed time.
"""

import argparse
import base64
import hashlib
import hmac
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
import serverharness as h  # noqa: E402

WAIT = h.PROCESS_TIMEOUT


def parse_arguments(parser=None):
    """The options; parser: one with arguments of the caller's own."""
    parser = parser or argparse.ArgumentParser()
    parser.add_argument("--server", required=True, help="path of OrvaFtpServerCoreDev (account helper)")
    parser.add_argument("--program", required=True, help="path of OrvaFtpServer")
    parser.add_argument("--admin", required=True, help="path of orva-ftpd-admin")
    parser.add_argument("--dist", required=True, help="the repository's dist folder")
    parser.add_argument("--curl", default="")
    parser.add_argument("--lftp", default="")
    options = h.parse_arguments(parser)
    options.program = os.path.abspath(options.program)
    options.admin = os.path.abspath(options.admin)
    return options


def install_programs(tree, options):
    """The server and the admin command in the tree's bin folder, as the
    setup wizard and the package put them."""
    bin_folder = os.path.join(tree.program, "bin")
    for program in (options.program, options.admin):
        shutil.copy2(program, bin_folder)
    tree.service_program = os.path.join(bin_folder, "OrvaFtpServer")
    tree.admin_program = os.path.join(bin_folder, "orva-ftpd-admin")


class NotifySocket:
    """A datagram socket where the service's sd_notify messages arrive."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "notify.sock")
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        self.messages = []

    def wait_for(self, text, deadline=WAIT):
        """Every message up to the first that holds the line text; fails at
        the deadline."""
        end = time.monotonic() + deadline
        while True:
            for index, message in enumerate(self.messages):
                if text in message.split("\n"):
                    del self.messages[:index + 1]
                    return message
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("no %r from the service (had %r)" % (text, self.messages))
            ready, _, _ = select.select([self.socket], [], [], left)
            if ready:
                self.messages.append(self.socket.recv(4096).decode())

    def wait_for_start(self, pid, deadline=WAIT):
        """The READY=1 of process pid's start, which names it (MAINPID); a
        READY=1 left on a socket kept across restarts (the end of an
        earlier process's reload) is passed over."""
        end = time.monotonic() + deadline
        while True:
            message = self.wait_for("READY=1", max(end - time.monotonic(), 0))
            if "MAINPID=%d" % pid in message.split("\n"):
                return message

    def close(self):
        self.socket.close()


class Service:
    """OrvaFtpServer --service from the tree's bin folder, its standard
    error collected (the journal's view). The journal reads a service's
    output as it comes; so does a thread of this one, from the start, so
    that a busy service never waits on a full pipe whatever the test
    reads."""

    def __init__(self, tree, notify, environment=None):
        self.tree = tree
        tree.written_config = tree.write_config()
        tree.identities_at_start = tree.data_file_identities()
        env = dict(os.environ)
        env.pop("ORVA_HEADLESS", None)
        # A display that is not there: the service must not look for it.
        env["DISPLAY"] = ":93"
        env["NOTIFY_SOCKET"] = notify.path
        env.update(environment or {})
        self.process = subprocess.Popen([tree.service_program, "--service"],
                                        cwd=os.path.join(tree.program, "bin"), env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        # Grown in place: a busy service writes megabytes, and a copy of
        # all of it at each read would slow the test's own clients.
        self.stderr = bytearray()
        self.stderr_ended = False
        self.stderr_came = threading.Condition()
        self.stderr_reader = threading.Thread(target=self._collect_stderr, daemon=True)
        self.stderr_reader.start()

    def _collect_stderr(self):
        while True:
            try:
                chunk = os.read(self.process.stderr.fileno(), 65536)
            except (OSError, ValueError):
                chunk = b""
            with self.stderr_came:
                self.stderr += chunk
                self.stderr_ended = not chunk
                self.stderr_came.notify_all()
            if not chunk:
                return

    def read_stderr(self, until, deadline=WAIT):
        """Standard error until it holds until (bytes); all of it so far."""
        end = time.monotonic() + deadline
        with self.stderr_came:
            while until not in self.stderr:
                left = end - time.monotonic()
                if left <= 0:
                    raise RuntimeError("%r not on standard error: %r" % (until, self.stderr[-2000:]))
                if self.stderr_ended:
                    raise RuntimeError("standard error ended without %r: %r" % (until, self.stderr[-2000:]))
                self.stderr_came.wait(left)
            return bytes(self.stderr)

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self):
        """SIGTERM and the exit status (None: it had to be killed)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            show_stuck(self.process.pid, self.stderr)
            self.process.kill()
            self.process.wait(10)
            code = None
        self.stderr_reader.join(WAIT)
        self.process.stderr.close()
        return code


def show_stuck(pid, stderr):
    """What a service that did not stop was doing, on the test's output:
    every thread's stack (gdb) and the end of its standard error. Without
    it a hang seen once on a loaded machine leaves nothing to read."""
    print("the service %d did not stop; its last standard error:\n%s" % (pid, bytes(stderr[-4000:]).decode(
        "utf-8", "replace")), flush=True)
    if shutil.which("gdb") is None:
        return
    try:
        stacks = subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "thread apply all bt"],
                                capture_output=True, text=True, timeout=120, errors="replace").stdout
    except (OSError, subprocess.TimeoutExpired) as error:
        stacks = "gdb: %s" % error
    print("its threads:\n%s" % stacks, flush=True)


def drain_stderr(service):
    """Kept for the tests that still call it: a Service reads its standard
    error itself (see Service)."""


def finish(service, notify, tree):
    """What a test started, gone: the service stopped if it still runs, the
    notify socket closed, the tree removed."""
    if service is not None and service.process.poll() is None:
        service.stop()
    if notify is not None:
        notify.close()
    tree.cleanup()


def log_count(tree, code):
    return len([r for r in tree.log_records() if r.code == code])


def wait_log(tree, code, count, deadline=WAIT):
    """Waits until the log holds count records of code."""
    end = time.monotonic() + deadline
    while log_count(tree, code) < count:
        if time.monotonic() > end:
            # Its last records say what the service did instead.
            raise RuntimeError("the log has no %d records C%07d; its last records: %r"
                               % (count, code, tree.log_records()[-12:]))
        time.sleep(0.05)


def totp(secret, at=None):
    """RFC 6238's code of the base32 key (SHA-1, six digits, 30 seconds)."""
    key = base64.b32decode(secret + "=" * (-len(secret) % 8))
    counter = int((time.time() if at is None else at) // 30)
    digest = hmac.new(key, struct.pack(">Q", counter), hashlib.sha1).digest()
    offset = digest[-1] & 15
    return "%06d" % ((struct.unpack(">I", digest[offset:offset + 4])[0] & 0x7fffffff) % 1000000)


def qrencode_modules(text):
    """The modules Debian's qrencode makes of the text (level M, 8-bit, no
    margin), a string of 0 and 1 per row."""
    drawn = subprocess.run(["qrencode", "-l", "M", "-8", "-m", "0", "-t", "ASCII", text], check=True,
                           capture_output=True, text=True, timeout=WAIT).stdout
    return [row[::2].replace("#", "1").replace(" ", "0") for row in drawn.splitlines() if row]


def admin(tree, *words, password=None, env=None):
    """Runs the admin command on the tree: (status, stdout, stderr) as text."""
    environment = dict(os.environ)
    environment.update(env or {})
    done = subprocess.run([tree.admin_program] + list(words), input=(password or "").encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT, env=environment,
                          # No controlling terminal: a password prompt fails
                          # instead of waiting for a person.
                          start_new_session=True)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def served_fingerprint(port, starttls="ftp"):
    """The SHA-256 fingerprint of the certificate the server on the port
    presents after AUTH TLS (starttls None: at once, as implicit FTPS and
    HTTPS do), as openssl s_client and x509 tell it (the hex pairs with
    colons); what openssl said instead when it tells none."""
    shown = subprocess.run(["openssl", "s_client"] + (["-starttls", starttls] if starttls else []) +
                           ["-connect", "%s:%d" % (h.HOST, port)],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=WAIT)
    digest = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256"], input=shown.stdout,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=WAIT)
    text = digest.stdout.decode().strip()
    return text.split("=", 1)[1] if "=" in text else "(none: %r)" % shown.stdout[-300:]


def sftp_ended(interactive):
    """Whether an interactive OpenSSH sftp, its input still open, finds its
    session ended at its next command (it fails); a session still open
    would answer it and wait for more. (ended, exit status)"""
    interactive.stdin.write(b"ls\n")
    interactive.stdin.flush()
    try:
        code = interactive.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        code = None
    return code not in (None, 0), code
