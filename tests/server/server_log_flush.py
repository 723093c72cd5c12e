"""No client can flush the log of what it is kept for.

A failed login's record stays in the security log (log/OrvaFtpSecurity.log)
while each of three floods pushes it out of a small ordinary log: one TLS
session pipelining NOOPs; clients that never log in, each from another
source address (127.x.y.z, so the bound on sessions without a login per
address never holds them); and several sessions of one account at once.
Each flood runs until its records have pushed the failed login out of the
log and the bound on the records a second has left some out and said so
(C3000017, naming the account or the sessions before their login). The
security log holds the failed login's record then, and the address and
port of the client that failed are on its line.

A flood of clients that never log in, each from an address of its own,
spends the security records the sessions before their login share (here
a bound of one a second); a real failed login made during it is still in
both logs: each address has a small budget of security records of its
own inside the bound.

The log is 64 KiB with one older file; the security log 1 MiB with one
(more than the burst of security records a flood may write at once); the
bound is the default, 50 records a second with a minute's worth at once."""

import os
import socket
import threading
import time

import serverharness as h

PASSWORD = "flush-Pw-1"
RATE = 50
SMALL_LOG = {"maxFileSize": 65536, "maxBackupIndex": 1, "securityMaxFileSize": 1048576,
             "securityMaxBackupIndex": 1, "recordsPerSecond": RATE}
# A flood far past the log's size takes seconds; this is only its bound.
FLOOD_LIMIT = 240.0
BEFORE_LOGIN = "ログイン前のセッション"


def texts(tree, path):
    """A log file and its older file, as text."""
    found = []
    for name in (path, path + ".1"):
        if os.path.exists(name):
            found.append(h.read_file(name).decode("cp932", errors="replace"))
    return "".join(found)


def failed_login(results, tree):
    """A failed login; the text of its record, with the client's address
    and port on its line."""
    raw = h.Raw(tree.port)
    try:
        raw.reply()
        raw.command("USER alice")
        port = raw.sock.getsockname()[1]
        results.equal("a failed login", raw.command("PASS wrong")[0], "530")
    finally:
        raw.close()
    marker = "ログインを拒否しました。 ユーザ=[alice] [127.0.0.1:%d]" % port
    results.check("its record names the client's address and port", marker in texts(tree, tree.log_path),
                  texts(tree, tree.log_path)[-400:])
    results.check("and is in the security log", marker in texts(tree, tree.security_log_path))
    return marker


def summaries(tree, scope):
    """The summaries of records the bound left out, of the scope, in the log."""
    return [r for path in (tree.log_path + ".1", tree.log_path) for r in tree.log_records(path)
            if r.code == 3000017 and "対象=[%s]" % scope in r.message]


def flood(results, tree, name, marker, scope, batch):
    """Runs batch() until the failed login is out of the log and the bound
    has said what it left out; then the failed login is still in the
    security log."""
    deadline = time.monotonic() + FLOOD_LIMIT
    batches = 0
    while marker in texts(tree, tree.log_path) or not summaries(tree, scope):
        if time.monotonic() > deadline:
            results.check("%s: the flood pushes the record out within its bound" % name, False,
                          "%d batches" % batches)
            return
        batch()
        batches += 1
    results.check("%s: the failed login is out of the log" % name, marker not in texts(tree, tree.log_path))
    told = summaries(tree, scope)
    results.check("%s: the bound said what it left out" % name,
                  told and all("省略=[" in r.message and "開始=[" in r.message for r in told), told[-3:])
    results.check("%s: the failed login is still in the security log" % name,
                  marker in texts(tree, tree.security_log_path))
    kept = tree.log_records(tree.security_log_path)
    results.check("%s: the security log holds no ordinary record" % name,
                  not [r for r in kept if r.code in (1000004, 1000005, 2000004)], [r for r in kept][:5])


def pipelined(ftp_socket, count):
    """count NOOPs sent at once and their replies read."""
    ftp_socket.sendall(b"NOOP\r\n" * count)
    received = b""
    while received.count(b"\n") < count:
        chunk = ftp_socket.recv(65536)
        if not chunk:
            raise EOFError("the session ended")
        received += chunk
    return received


def check_tls_session(results, tree):
    marker = failed_login(results, tree)
    ftp = h.login_tls(tree.port, "alice", PASSWORD, protect=False)
    try:
        flood(results, tree, "one TLS session pipelining NOOPs", marker, "alice",
              lambda: pipelined(ftp.sock, 500))
        results.equal("the session still answers", ftp.voidcmd("NOOP")[:3], "200")
    finally:
        ftp.close()


def loginless_from(tree, number):
    """One session that never logs in, from an address of its own, cut by
    the bound on lines before a login (one security record)."""
    source = "127.%d.%d.%d" % (1 + number // 65536 % 254, number // 256 % 256, 1 + number % 254)
    raw = h.Raw(tree.port, source=source)
    try:
        code, _ = raw.reply()
        if code == "220":
            raw.sock.sendall(b"NOOP\r\n" * 51)
            raw.closed_within(h.IO_TIMEOUT)
    except (EOFError, OSError):
        pass
    finally:
        raw.close()


def check_rotating_addresses(results, tree):
    marker = failed_login(results, tree)
    counter = [0]

    def one_session():
        counter[0] += 1
        loginless_from(tree, counter[0])

    flood(results, tree, "clients that never log in, from rotating addresses", marker, BEFORE_LOGIN,
          one_session)
    results.check("the floods' sessions came from many addresses", counter[0] > 10, counter[0])


def check_one_account(results, tree):
    marker = failed_login(results, tree)
    sessions = [h.login(tree.port, "alice", PASSWORD) for _ in range(4)]
    try:
        def batch():
            errors = []

            def run(ftp):
                try:
                    pipelined(ftp.sock, 200)
                except Exception as error:  # noqa: BLE001 - reported below
                    errors.append(error)

            threads = [threading.Thread(target=run, args=(ftp,)) for ftp in sessions]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            if errors:
                raise errors[0]

        flood(results, tree, "four sessions of one account", marker, "alice", batch)
    finally:
        for ftp in sessions:
            ftp.close()


def check_failed_login_within_a_flood(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], defender=True, record_bound=True)
    stop = threading.Event()
    counter = [0]
    lock = threading.Lock()

    def flood():
        while not stop.is_set():
            with lock:
                counter[0] += 1
                number = counter[0]
            loginless_from(tree, number)

    threads = [threading.Thread(target=flood, daemon=True) for _ in range(4)]
    try:
        # Logs large enough to keep what the flood writes meanwhile.
        h.write_log_settings(tree.data, dict(SMALL_LOG, recordsPerSecond=1, maxFileSize=4194304,
                                             securityMaxFileSize=4194304))
        tree.start()
        for thread in threads:
            thread.start()
        # Far more security records than the bound's burst (a minute at one
        # a second) and its rate since: its bucket is spent.
        cut = lambda: len([r for r in tree.log_records(tree.security_log_path) if r.code == 3000015])  # noqa: E731
        results.check("the flood writes past the shared bound, each address its own",
                      h.wait_until(lambda: cut() >= 400, FLOOD_LIMIT), cut())
        marker = failed_login(results, tree)
        results.check("the flood went on meanwhile", all(thread.is_alive() for thread in threads))
    finally:
        stop.set()
        for thread in threads:
            thread.join(h.PROCESS_TIMEOUT)
        tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_log_flush")
    results.run("a failed login within a flood from many addresses", check_failed_login_within_a_flood,
                results, options)
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], tls={}, defender=True,
                  record_bound=True)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_log_settings(tree.data, SMALL_LOG)
        tree.start()
        results.run("one TLS session", check_tls_session, results, tree)
        results.run("rotating addresses", check_rotating_addresses, results, tree)
        results.run("one account", check_one_account, results, tree)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
