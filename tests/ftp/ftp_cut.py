"""A session whose control connection has been cut ends: it runs none of the
commands that were still waiting in the connection, and its place is free
again soon.

The client sends a long run of HELP commands and then an MKD, and never reads
a reply. The replies fill the connection long before the HELPs are answered,
so one reply cannot be sent within the time-out and the session cuts its
connection; the MKD, already received but not yet read, must not run."""

import os
import socket
import threading

from ftpharness import (HOST, Raw, Results, Server, main_guard, make_tree, parse_arguments,
                        wait_until)

CONTROL_TIMEOUT_MS = 1000
LIMIT = 240.0  # under a sanitizer on a loaded machine the flood takes minutes
HELPS = 20000  # about 12 MiB of replies, far more than the connection holds


def largest_send_buffer():
    try:
        with open("/proc/sys/net/ipv4/tcp_wmem") as f:
            return int(f.read().split()[2])
    except (OSError, ValueError, IndexError):
        return 4 << 20


def check_cut_session(results, server, root):
    help_reply = 640  # bytes of one HELP reply on the wire, roughly
    if HELPS * help_reply < 2 * largest_send_buffer():
        print("send buffers too large for this check here: skipped")
        return
    flooder = socket.socket()
    # A small receive buffer on our side: the replies pile up in the server.
    flooder.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    flooder.settimeout(LIMIT)
    flooder.connect((HOST, server.port))
    payload = (b"USER anonymous\r\nPASS cut@\r\n" + b"HELP\r\n" * HELPS
               + b"MKD after-the-cut\r\n")

    def push():
        try:
            flooder.sendall(payload)
        except OSError:
            pass  # the connection was cut while the commands were going out

    pusher = threading.Thread(target=push)
    pusher.start()
    try:
        def served():
            probe = Raw(server.port)
            try:
                return probe.reply()[0] == "220"
            except (OSError, EOFError):
                return False
            finally:
                probe.close()

        # --max 1: the next client is greeted 220 only once the cut session
        # has ended.
        results.check("the cut session ends", wait_until(served, LIMIT, 0.2))
        results.check("no command runs after the cut",
                      not os.path.exists(os.path.join(root, "after-the-cut")))
    finally:
        flooder.close()
        pusher.join(LIMIT)


def main():
    arguments = parse_arguments()
    results = Results("ftp_cut")
    base, root, _ = make_tree()
    with base:
        with Server(arguments.server, root, control_timeout=CONTROL_TIMEOUT_MS, max_sessions=1,
                    results=results) as server:
            results.run("cut session", check_cut_session, results, server, root)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
