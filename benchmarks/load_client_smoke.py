#!/usr/bin/env python3
"""The benchmark's load client at work for a second a run, against the
server core as installed and against the reply reference: every command
completes requests and none fails, an upload leaves the bytes it sent, and a
login the server refuses fails the run with the server's reply. Counts only:
no rate, CPU figure or duration is asserted."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_bench  # noqa: E402
from server_bench import h  # noqa: E402

USER = "loader"
PASSWORD = "l0ad-pw"
SIZE = 1024


def run(arguments, port, command, connections, processes=1, password=PASSWORD, pid=None):
    line = [arguments.load_client, "--port", str(port), "--user", USER, "--password", password,
            "--command", command, "--connections", str(connections), "--processes", str(processes),
            "--seconds", "1", "--file", "small.bin", "--size", str(SIZE)]
    if pid is not None:
        line += ["--server-pid", str(pid)]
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
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
