#!/usr/bin/env python3
"""The defender at its defaults against one address that guesses passwords
as fast as it can (raw sockets, ten guesses a session, from 127.0.0.2),
while a client from another address (Python's ftplib, from 127.0.0.3) logs
in, lists, uploads and downloads 64 KiB in a loop. Prints the guesses the
attacker got answered before its ban, the ban's length as dat/ban.txt has
it, and the other client's rounds, failures and slowest round.

  defender_bench.py --server build/tests/server/OrvaFtpServerCoreDev --dist dist [--seconds 30]
"""

import argparse
import os
import sys
import threading
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "server"))
import serverharness as h  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--seconds", type=float, default=30)
    arguments = parser.parse_args()
    options = types.SimpleNamespace(server=os.path.abspath(arguments.server), dist=os.path.abspath(arguments.dist),
                                    curl="")
    tree = h.Tree(options, [h.Account("alice", "bench-Pw-1", "/alice")], defender=True)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        tree.start()
        stop = threading.Event()
        answered = [0, 0, 0]  # guesses answered 530, connections refused at accept, sessions cut with 421

        def attack():
            while not stop.is_set():
                try:
                    raw = h.Raw(tree.port, source="127.0.0.2")
                    try:
                        raw.reply()
                    except (EOFError, ConnectionResetError):
                        answered[1] += 1
                        continue
                    for _ in range(10):
                        raw.command("USER alice")
                        code = raw.command("PASS guess-%d" % answered[0])[0]
                        if code != "530":
                            answered[2] += 1
                            break
                        answered[0] += 1
                    raw.close()
                except (EOFError, OSError):
                    answered[2] += 1

        thread = threading.Thread(target=attack)
        started = time.monotonic()
        thread.start()
        rounds, failures, slowest = 0, 0, 0.0
        data = os.urandom(65536)
        while time.monotonic() - started < arguments.seconds:
            begun = time.monotonic()
            try:
                ftp = h.connect(tree.port, source="127.0.0.3")
                ftp.login("alice", "bench-Pw-1")
                ftp.nlst()
                h.store(ftp, "round.bin", data)
                if h.retrieve(ftp, "round.bin") != data:
                    raise RuntimeError("corrupt")
                ftp.quit()
                rounds += 1
            except Exception as error:  # noqa: BLE001 - every failure counts
                failures += 1
                print("round failed: %r" % error, flush=True)
            slowest = max(slowest, time.monotonic() - begun)
        stop.set()
        thread.join()
        bans = [line.split("\t") for line in h.read_file(os.path.join(tree.data, "dat", "ban.txt")).decode(
            "cp932").splitlines() if line.startswith("127.0.0.2\t")]
        print("attacker 127.0.0.2: %d guesses answered 530 in %.0f s, then %d connections refused at accept, "
              "%d sessions cut" % (answered[0], arguments.seconds, answered[1], answered[2]))
        for ban in bans:
            print("its ban: %d s (repeat %s, score %s)" % (int(ban[2]) - int(ban[1]), ban[3], ban[4]))
        print("other client 127.0.0.3: %d rounds (login, list, 64 KiB up and down), %d failed, slowest %.3f s"
              % (rounds, failures, slowest))
        tree.stop()
    finally:
        tree.cleanup()


if __name__ == "__main__":
    main()
