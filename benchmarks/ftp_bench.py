#!/usr/bin/env python3
"""Loopback benchmark of the FTP engine, run through OrvaFtpDev.

Measures and prints:
  - upload and download throughput of one large file (binary, passive);
  - round trips per second of NOOP on one logged-in session;
  - sessions per second (connect, greeting, USER, PASS, QUIT) with many
    concurrent clients.

Usually run as `cmake --build build --target ftp_bench`, which builds
OrvaFtpDev first; directly: ftp_bench.py --server build/tests/ftp/OrvaFtpDev.
"""

import argparse
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
TIMEOUT = 60.0
MIB = 1 << 20


class Control:
    def __init__(self, port):
        self.sock = socket.create_connection((HOST, port), timeout=TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("control connection closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line

    def reply(self):
        first = self.line()
        if first[3:4] == b"-":
            while not self.line().startswith(first[:3] + b" "):
                pass
        return first[:3].decode()

    def command(self, text):
        self.sock.sendall(text.encode() + b"\r\n")
        return self.reply()

    def expect(self, text, code):
        got = self.command(text)
        if got != code:
            raise RuntimeError("%s answered %s, not %s" % (text, got, code))

    def login(self):
        if self.reply() != "220":
            raise RuntimeError("no greeting")
        self.expect("USER anonymous", "331")
        self.expect("PASS bench@", "230")

    def passive(self):
        self.sock.sendall(b"PASV\r\n")
        line = self.line().decode()
        if not line.startswith("227"):
            raise RuntimeError("PASV answered " + line)
        numbers = line[line.index("(") + 1:line.index(")")].split(",")
        port = int(numbers[4]) * 256 + int(numbers[5])
        return socket.create_connection((".".join(numbers[:4]), port), timeout=TIMEOUT)

    def close(self):
        self.sock.close()


def start_server(program, root, max_sessions):
    process = subprocess.Popen([program, "--root", root, "--port", "0", "--max",
                                str(max_sessions), "--control-timeout", "60000",
                                "--data-timeout", "30000"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    line = b""
    deadline = time.monotonic() + 60
    while not line.endswith(b"\n"):
        if time.monotonic() > deadline or process.poll() is not None:
            process.kill()
            raise RuntimeError("OrvaFtpDev did not start")
        if select.select([process.stdout], [], [], 1)[0]:
            line += os.read(process.stdout.fileno(), 1)
    return process, int(line.split()[-1])


def upload(port, name, size):
    """Seconds to STOR size bytes, from the command to the 226."""
    block = os.urandom(MIB)
    control = Control(port)
    control.login()
    control.expect("TYPE I", "200")
    data = control.passive()
    start = time.monotonic()
    if control.command("STOR " + name) != "150":
        raise RuntimeError("STOR refused")
    left = size
    while left > 0:
        chunk = block if left >= len(block) else block[:left]
        data.sendall(chunk)
        left -= len(chunk)
    data.close()
    code = control.reply()
    elapsed = time.monotonic() - start
    control.command("QUIT")
    control.close()
    if code != "226":
        raise RuntimeError("STOR ended with " + code)
    return elapsed


def download(port, name, size):
    """Seconds to RETR the file, from the command to the 226."""
    control = Control(port)
    control.login()
    control.expect("TYPE I", "200")
    data = control.passive()
    start = time.monotonic()
    if control.command("RETR " + name) != "150":
        raise RuntimeError("RETR refused")
    buffer = bytearray(MIB)
    view = memoryview(buffer)
    received = 0
    while True:
        n = data.recv_into(view)
        if n == 0:
            break
        received += n
    data.close()
    code = control.reply()
    elapsed = time.monotonic() - start
    control.command("QUIT")
    control.close()
    if code != "226" or received != size:
        raise RuntimeError("RETR ended with %s after %d bytes" % (code, received))
    return elapsed


def noop_rate(port, seconds):
    control = Control(port)
    control.login()
    count = 0
    start = time.monotonic()
    deadline = start + seconds
    while time.monotonic() < deadline:
        for _ in range(50):
            control.expect("NOOP", "200")
        count += 50
    elapsed = time.monotonic() - start
    control.command("QUIT")
    control.close()
    return count / elapsed


def session_rate(port, clients, seconds):
    """Sessions completed per second by clients concurrent loops."""
    done = [0] * clients
    errors = {}
    lock = threading.Lock()
    stop = threading.Event()
    gate = threading.Barrier(clients + 1)

    def client(index):
        gate.wait()
        while not stop.is_set():
            try:
                control = Control(port)
                try:
                    control.login()
                    control.expect("QUIT", "221")
                    done[index] += 1
                finally:
                    control.close()
            except (OSError, EOFError, RuntimeError) as error:
                with lock:
                    kind = type(error).__name__
                    errors[kind] = errors.get(kind, 0) + 1

    threads = [threading.Thread(target=client, args=(i,), daemon=True) for i in range(clients)]
    for thread in threads:
        thread.start()
    gate.wait()
    start = time.monotonic()
    time.sleep(seconds)
    stop.set()
    # Sessions finished inside the window; the stragglers are only awaited.
    total = sum(done)
    elapsed = time.monotonic() - start
    for thread in threads:
        thread.join(TIMEOUT + 10)
    return total / elapsed, total, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="path of OrvaFtpDev")
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--noop-seconds", type=float, default=5)
    parser.add_argument("--clients", type=int, default=100)
    parser.add_argument("--session-seconds", type=float, default=10)
    arguments = parser.parse_args()
    if "ORVA_KEY_FILE" not in os.environ:
        print("note: ORVA_KEY_FILE not set; OrvaFtpDev uses its built-in default",
              file=sys.stderr)

    size = arguments.size_mib * MIB
    with tempfile.TemporaryDirectory(prefix="orvaftp-bench-") as root:
        process, port = start_server(arguments.server, root, 4 * arguments.clients)
        try:
            print("OrvaFtpDev on port %d, root %s" % (port, root), flush=True)
            seconds = upload(port, "large.bin", size)
            print("upload   %6d MiB in %7.2f s: %8.1f MiB/s" % (arguments.size_mib, seconds,
                                                                arguments.size_mib / seconds),
                  flush=True)
            seconds = download(port, "large.bin", size)
            print("download %6d MiB in %7.2f s: %8.1f MiB/s" % (arguments.size_mib, seconds,
                                                                arguments.size_mib / seconds),
                  flush=True)
            os.remove(os.path.join(root, "large.bin"))
            rate = noop_rate(port, arguments.noop_seconds)
            print("NOOP round trips, one session: %8.0f /s" % rate, flush=True)
            rate, total, errors = session_rate(port, arguments.clients,
                                               arguments.session_seconds)
            print("sessions, %d concurrent clients: %8.1f /s (%d sessions in %.0f s; failures: %s)"
                  % (arguments.clients, rate, total, arguments.session_seconds,
                     ", ".join("%s %d" % item for item in sorted(errors.items())) or "none"),
                  flush=True)
        finally:
            process.stdin.close()
            try:
                process.wait(120)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
