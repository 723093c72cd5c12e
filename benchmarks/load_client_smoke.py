#!/usr/bin/env python3
"""The benchmark's load client at work for a second a run, against the
server core as installed and against the reply reference: every command
completes requests and none fails, an upload leaves the bytes it sent, and a
login the server refuses fails the run with the server's reply, and a
connection the server never greets is counted failed while the others go
on. Counts only: no rate, CPU figure or duration is asserted."""

import argparse
import os
import socket
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_bench  # noqa: E402
from server_bench import h  # noqa: E402

USER = "loader"
PASSWORD = "l0ad-pw"
SIZE = 1024


def run(arguments, port, command, connections, processes=1, password=PASSWORD, pid=None, extra=()):
    line = [arguments.load_client, "--port", str(port), "--user", USER, "--password", password,
            "--command", command, "--connections", str(connections), "--processes", str(processes),
            "--seconds", "1", "--file", "small.bin", "--size", str(SIZE)]
    if pid is not None:
        line += ["--server-pid", str(pid)]
    line += list(extra)
    return subprocess.run(line, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=h.PROCESS_TIMEOUT)


def check_run(results, name, done, with_cpu):
    if not results.equal("%s: exit status (stderr %r)" % (name, done.stderr), done.returncode, 0):
        return
    fields = server_bench.load_fields(done.stdout)
    results.check("%s: requests completed" % name, int(fields["requests"]) > 0, done.stdout)
    results.equal("%s: errors" % name, int(fields["errors"]), 0)
    results.check("%s: the server's CPU per request is read" % name,
                  ("server_cpu_us" in fields) == with_cpu and float(fields.get("server_cpu_us", 0)) >= 0,
                  done.stdout)
    # A share, not seconds or a percentage: unpinned, each process has a
    # processor to itself at most.
    results.check("%s: the client's share of its processor" % name,
                  0 < float(fields["client_processor_share"]) <= 1.05, done.stdout)


def against_server(results, arguments, tree, home):
    # Three connections over two processes: one process holds two.
    for command in ("noop", "size", "retr", "stor"):
        check_run(results, "ours " + command, run(arguments, tree.port, command, 3, 2, pid=tree.process.pid), True)
    payload = bytes(ord("a") + i % 26 for i in range(SIZE))
    for index in range(3):
        results.equal("connection %d's upload holds what it sent" % index,
                      h.read_file(os.path.join(home, "load-%d.bin" % index)), payload)
    refused = run(arguments, tree.port, "noop", 2, password="wrong")
    results.equal("a refused login fails the run", refused.returncode, 1)
    results.check("... and says why", "login refused: 530" in refused.stderr, refused.stderr)


def against_reference(results, arguments):
    reference = server_bench.ReplyReference(arguments.reply_reference, None, many=True)
    try:
        for command in ("noop", "size"):
            check_run(results, "reference " + command, run(arguments, reference.port, command, 8), False)
    finally:
        reference.stop()


class HalfSilentServer:
    """A listener that greets every other connection and answers it as a
    small FTP server would (a login, then NOOP), and never says a word to
    the rest: what a client meets when a server's listen queue dropped its
    connection."""

    def __init__(self, greets=True):
        self.greets = greets
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        count = 0
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)
            count += 1
            if self.greets and count % 2 == 1:
                threading.Thread(target=self.serve, args=(connection,), daemon=True).start()

    @staticmethod
    def serve(connection):
        answers = {"USER": b"331 password\r\n", "PASS": b"230 in\r\n", "TYPE": b"200 type\r\n",
                   "NOOP": b"200 ok\r\n", "QUIT": b"221 bye\r\n"}
        try:
            connection.sendall(b"220 ready\r\n")
            for line in connection.makefile("rb"):
                connection.sendall(answers.get(line.split(b" ")[0].strip().decode(), b"502 no\r\n"))
        except OSError:
            pass

    def stop(self):
        self.listener.close()
        for connection in self.held:
            connection.close()


def against_silent(results, arguments):
    server = HalfSilentServer()
    try:
        done = run(arguments, server.port, "noop", 4, extra=("--greeting-timeout", "1"))
        results.equal("connections not greeted leave the run going (stderr %r)" % done.stderr, done.returncode, 0)
        fields = server_bench.load_fields(done.stdout) if done.returncode == 0 else {}
        results.equal("... counted as failed logins", fields.get("failed_logins"), "2")
        results.check("... while the greeted ones complete requests", int(fields.get("requests", 0)) > 0,
                      done.stdout)
    finally:
        server.stop()
    none = HalfSilentServer(greets=False)
    try:
        done = run(arguments, none.port, "noop", 1, extra=("--greeting-timeout", "1"))
        results.equal("a run none of whose connections is greeted fails", done.returncode, 1)
        results.check("... and says why", "no greeting" in done.stderr, done.stderr)
    finally:
        none.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True, help="path of OrvaFtpServerCoreDev")
    parser.add_argument("--dist", required=True, help="the repository's dist folder")
    parser.add_argument("--load-client", required=True)
    parser.add_argument("--reply-reference", required=True)
    arguments = h.parse_arguments(parser)
    arguments.dist = os.path.abspath(arguments.dist)
    results = h.Results("load_client_smoke")
    tree = h.Tree(arguments, [h.Account(USER, PASSWORD, "/" + USER)])
    try:
        home = os.path.join(tree.root, USER)
        os.makedirs(home)
        h.write_file(os.path.join(home, "small.bin"), os.urandom(SIZE))
        tree.start()
        results.run("against the server", against_server, results, arguments, tree, home)
        results.run("against the reply reference", against_reference, results, arguments)
        results.run("against a server that greets only some", against_silent, results, arguments)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
