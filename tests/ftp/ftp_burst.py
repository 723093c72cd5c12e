"""A burst of clients connecting at the same moment: every one of them is
greeted and can log in and out, none waits for the kernel to retry a
handshake that the listening socket's queue had no room for."""

import threading

from ftpharness import (Raw, Results, Server, main_guard, make_tree, parse_arguments)

CLIENTS = 100
# Far above what a greeting takes; a connection dropped from a full accept
# queue waits for handshake retries (1 s, 3 s, 7 s, ...) and usually longer.
GREETING_LIMIT = 20.0


def main():
    arguments = parse_arguments()
    results = Results("ftp_burst")
    base, root, _ = make_tree()
    with base:
        with Server(arguments.server, root, control_timeout=60000,
                    max_sessions=2 * CLIENTS, results=results) as server:
            gate = threading.Barrier(CLIENTS)
            outcome = [None] * CLIENTS

            def client(index):
                gate.wait(60)
                raw = None
                try:
                    raw = Raw(server.port, timeout=GREETING_LIMIT)
                    greeting, _ = raw.reply()
                    raw.sock.settimeout(60)
                    raw.command("USER anonymous")
                    logged, _ = raw.command("PASS burst@")
                    quit_code, _ = raw.command("QUIT")
                    outcome[index] = (greeting, logged, quit_code)
                except Exception as error:
                    outcome[index] = type(error).__name__
                finally:
                    if raw is not None:
                        raw.close()

            threads = [threading.Thread(target=client, args=(i,)) for i in range(CLIENTS)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(180)
            failed = [o for o in outcome if o != ("220", "230", "221")]
            results.check("every client of the burst served", not failed,
                          "%d of %d not served: %s" % (len(failed), CLIENTS, sorted(set(
                              map(str, failed)))))
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
