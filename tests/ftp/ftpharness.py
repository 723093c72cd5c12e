"""Shared pieces of the FTP whole-system tests.

Each test script starts OrvaFtpDev on a free loopback port over a temporary
root, talks to it with real clients (ftplib, raw sockets, curl) and prints one
final "N passed, M failed" line; its exit code is 0 only when nothing failed.

Every wait is bounded: sockets carry a time-out, the server's start and stop
are awaited with deadlines, and loops that wait for the server to notice
something poll until a deadline instead of sleeping a fixed time.
"""

import argparse
import ftplib
import io
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

HOST = "127.0.0.1"
# Bound for one reply, one connect, one data read: far above any machine's pace.
IO_TIMEOUT = 60.0
# Bound for the server to start or stop.
PROCESS_TIMEOUT = 60.0


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True, help="path of OrvaFtpDev")
    parser.add_argument("--curl", default="", help="path of curl (empty: not found)")
    return parser.parse_args()


class Server:
    """One OrvaFtpDev process over a root folder; stopped by closing stdin."""

    def __init__(self, program, root, control_timeout=None, data_timeout=None, max_sessions=None,
                 results=None):
        self.program = program
        self.results = results
        self.root = root
        self.arguments = [program, "--root", root, "--port", "0"]
        if control_timeout is not None:
            self.arguments += ["--control-timeout", str(control_timeout)]
        if data_timeout is not None:
            self.arguments += ["--data-timeout", str(data_timeout)]
        if max_sessions is not None:
            self.arguments += ["--max", str(max_sessions)]
        self.process = None
        self.port = None

    def start(self):
        self.process = subprocess.Popen(self.arguments, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        deadline = time.monotonic() + PROCESS_TIMEOUT
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                self.kill()
                raise RuntimeError("OrvaFtpDev did not report listening: %r" % line)
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 1)
                if not chunk:
                    continue
                line += chunk
        words = line.split()
        if b"listening" not in words:
            self.kill()
            raise RuntimeError("unexpected first line: %r" % line)
        self.port = int(words[-1])
        return self

    def stop(self):
        """Closes stdin and waits; answers the exit code, None when it had to be killed."""
        if self.process is None:
            return None
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            return self.process.wait(PROCESS_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.kill()
            return None
        finally:
            self.process.stdout.close()

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        code = self.stop()
        if self.results is not None:
            self.results.check("OrvaFtpDev stops cleanly", code == 0,
                               "exit code %r (None: did not stop in time)" % code)
        elif code != 0:
            raise RuntimeError("OrvaFtpDev ended with %r (None: did not stop in time)" % code)
        return False


class Results:
    """Counts checks; a failing check prints what was expected and seen."""

    def __init__(self, title):
        self.title = title
        self.passed = 0
        self.failed = 0
        self.lock = threading.Lock()

    def check(self, name, condition, detail=""):
        with self.lock:
            if condition:
                self.passed += 1
            else:
                self.failed += 1
                print("FAIL %s%s" % (name, (": " + str(detail)) if detail else ""), flush=True)
        return condition

    def equal(self, name, seen, expected):
        return self.check(name, seen == expected, "expected %r, got %r" % (expected, seen))

    def run(self, name, function, *arguments):
        """Runs one group of checks; an exception counts as one failure."""
        try:
            function(*arguments)
        except Exception:
            self.check(name, False, "exception:\n" + traceback.format_exc())

    def finish(self):
        print("%s: %d passed, %d failed" % (self.title, self.passed, self.failed), flush=True)
        return 0 if self.failed == 0 and self.passed > 0 else 1


def make_tree():
    """A temporary folder holding root/ (served) and outside/ (never served)."""
    base = tempfile.TemporaryDirectory(prefix="orvaftp-")
    root = os.path.join(base.name, "root")
    outside = os.path.join(base.name, "outside")
    os.mkdir(root)
    os.mkdir(outside)
    return base, root, outside


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def login(port, passive=True, encoding="utf-8"):
    ftp = ftplib.FTP(encoding=encoding)
    ftp.connect(HOST, port, timeout=IO_TIMEOUT)
    ftp.login("anonymous", "test@example.com")
    ftp.set_pasv(passive)
    return ftp


def error_code(error):
    """The reply code of an ftplib error."""
    return str(error)[:3]


def reply_code(ftp, command):
    """Sends one command; answers its reply code whether it is an error or not."""
    try:
        return ftp.sendcmd(command)[:3]
    except ftplib.all_errors as error:
        return error_code(error)


def retrieve(ftp, path):
    chunks = []
    ftp.retrbinary("RETR " + path, chunks.append, blocksize=65536)
    return b"".join(chunks)


def store(ftp, path, data, command="STOR"):
    return ftp.storbinary("%s %s" % (command, path), io.BytesIO(data), blocksize=65536)


class Raw:
    """A control connection without ftplib: exact lines, exact replies."""

    def __init__(self, port, timeout=IO_TIMEOUT):
        self.sock = socket.create_connection((HOST, port), timeout=timeout)
        self.buffer = b""

    def send(self, line):
        self.sock.sendall(line.encode("latin-1") + b"\r\n")

    def send_bytes(self, data):
        self.sock.sendall(data)

    def _line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("control connection closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.rstrip(b"\r").decode("latin-1")

    def reply(self):
        """One whole reply: (code, [lines])."""
        first = self._line()
        lines = [first]
        if len(first) >= 4 and first[3] == "-":
            code = first[:3]
            while True:
                line = self._line()
                lines.append(line)
                if line.startswith(code + " "):
                    break
        return first[:3], lines

    def command(self, line):
        self.send(line)
        return self.reply()

    def login(self):
        self.reply()  # greeting
        self.command("USER anonymous")
        code, _ = self.command("PASS x@y")
        return code

    def pasv(self):
        """PASV; answers a connected data socket."""
        code, lines = self.command("PASV")
        if code != "227":
            raise RuntimeError("PASV answered %r" % lines)
        text = lines[-1]
        numbers = text[text.index("(") + 1:text.index(")")].split(",")
        host = ".".join(numbers[:4])
        port = int(numbers[4]) * 256 + int(numbers[5])
        return socket.create_connection((host, port), timeout=IO_TIMEOUT)

    def wait_closed(self, limit):
        """True when the server closes the connection within limit seconds
        (anything it still sends is read and dropped)."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                return False
            except OSError:
                return True
            if not chunk:
                return True
        return False

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def read_all(sock):
    chunks = []
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            break
        chunks.append(chunk)
    sock.close()
    return b"".join(chunks)


def wait_until(predicate, limit, pause=0.05):
    """Polls predicate until it is true or limit seconds have passed."""
    deadline = time.monotonic() + limit
    while True:
        if predicate():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(pause)


def main_guard(function):
    """Runs a test script's main; a crash outside the checks fails the test."""
    try:
        sys.exit(function())
    except Exception:
        traceback.print_exc()
        print("0 passed, 1 failed", flush=True)
        sys.exit(1)
