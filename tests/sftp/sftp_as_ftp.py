"""What every protocol's session holds for the server holds for FTP and SFTP
alike: one table of cases, each run against both with real clients
(Python's ftplib, paramiko), on the installed server run as a service.

- A balancer's health check (a trusted proxy's connection whose PROXY
  header names no client: a version 2 LOCAL header), then its leave: it is
  counted in /metrics, neither recorded in the log nor listed by GET
  /sessions while it is there; one that does more than a check (an FTP
  command, an SSH key exchange) is a session like any other, recorded and
  listed.
- An upload the account's quota stopped is failed wherever it is told:
  its record (C2000100 結果=[失敗], never C2000013; C3000062 for the stop),
  its xferlog line (`i`), and /metrics' failed transfers by cause `quota`.
- A drain (SIGTERM with drain-seconds set): a session at work (an upload
  running, request after request, for longer than drain-idle-seconds) is
  served to its end, its file whole, while a new connection is refused
  (FTP's 421, SFTP's connection closed before its key exchange); once the
  sessions have left, the drain ends (C2000111) and the service with 0.
- A failed login during a flood of connections from many client
  addresses (PROXY headers of a trusted proxy) that spends the security
  records all sessions before a login share (a bound of one a second, its
  summary C3000018 written): the failed login of a new address is in the
  security log.

Every wait is for what the server reports (a reply, a log record, the
process's end), each bounded."""

import ftplib
import logging
import os
import re
import signal
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import paramiko  # noqa: E402
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl, curl_json  # noqa: E402

PASSWORD = "alike-pw"
# The balancer's own address, which the server trusts to name clients.
BALANCER = "127.0.0.5"
QUOTA = 64 * 1024
UPLOAD = 256 * 1024
DRAIN_IDLE = 2
# The worker's upload during the drain: this many pieces, one at a time,
# spread over more than drain-idle-seconds.
PIECES = 16
PIECE = 4096
PIECE_PACE = 0.25
DRAIN_BEGUN = 2000110
DRAIN_DONE = 2000111
DRAIN_TIME_OVER = 3000110
BEFORE_LOGIN = "ログイン前のセッション"


def proxy_v1(client, port, server_port):
    return ("PROXY TCP4 %s 127.0.0.1 %d %d\r\n" % (client, port, server_port)).encode()


def proxy_local():
    """A version 2 LOCAL header: the balancer's own connection."""
    return b"\r\n\r\n\x00\r\nQUIT\n" + bytes([0x20, 0x00]) + struct.pack("!H", 0)


def from_balancer(port, header):
    sock = socket.create_connection((h.HOST, port), timeout=s.WAIT, source_address=(BALANCER, 0))
    sock.sendall(header)
    return sock


def ftp_over(sock):
    """ftplib on a connection already made (its header sent)."""
    ftp = ftplib.FTP(encoding="cp932")
    ftp.sock = sock
    ftp.af = sock.family
    ftp.file = sock.makefile("r", encoding=ftp.encoding)
    ftp.welcome = ftp.getresp()
    return ftp


def first_line(sock):
    """The first line the server sends; b"" when it closes first."""
    received = b""
    while b"\n" not in received:
        chunk = sock.recv(4096)
        if not chunk:
            break
        received += chunk
    return received


def send_pieces(send, pieces, after_first):
    """An upload's bytes, one piece at a client's pace (request after
    request); after_first() runs once the first is out. The bytes sent."""
    sent = b""
    for number in range(pieces):
        piece = os.urandom(PIECE)
        send(piece)
        sent += piece
        if number == 0:
            after_first()
        time.sleep(PIECE_PACE)
    return sent


class Ftp:
    name = "ftp"
    listener = "ftp"

    def __init__(self, tree):
        self.tree = tree
        self.port = tree.port

    def login(self, user):
        return h.login(self.port, user, PASSWORD)

    def check(self, while_there):
        """A balancer's check: its greeting, while_there(), QUIT."""
        ftp = ftp_over(from_balancer(self.port, proxy_local()))
        while_there()
        ftp.quit()

    def more_than_a_check(self, while_there):
        ftp = ftp_over(from_balancer(self.port, proxy_local()))
        try:
            ftp.sendcmd("NOOP")
        except ftplib.error_perm:
            pass  # 530: answered, and that is all it takes
        while_there()
        ftp.quit()

    def fails_login_from(self, client):
        ftp = ftp_over(from_balancer(self.port, proxy_v1(client, 40000, self.port)))
        try:
            ftp.login("nobody", "wrong")
            return False
        except ftplib.error_perm:
            return True
        finally:
            ftp.close()

    def upload_past_quota(self, user, name):
        """The quota's refusal (its reply code)."""
        with self.login(user) as ftp:
            return h.store_code(ftp, name, os.urandom(UPLOAD))

    def refused_now(self):
        try:
            ftp = h.connect(self.port)
        except ftplib.error_temp as error:
            return str(error).startswith("421")
        ftp.close()
        return False

    def work(self, user, name, pieces, after_first):
        """An upload sent piece by piece, then a request after it; the
        bytes sent. after_first() runs once the first piece is out."""
        with self.login(user) as ftp:
            ftp.voidcmd("TYPE I")
            data = ftp.transfercmd("STOR " + name)
            sent = send_pieces(data.sendall, pieces, after_first)
            data.close()
            ftp.voidresp()
            ftp.voidcmd("NOOP")
        return sent


class Sftp:
    name = "sftp"
    listener = "sftp"

    def __init__(self, tree, port):
        self.tree = tree
        self.port = port

    def login(self, user, sock=None):
        sock = sock or socket.create_connection((h.HOST, self.port), timeout=s.WAIT)
        transport = paramiko.Transport(sock)
        transport.start_client(timeout=s.WAIT)
        transport.auth_password(user, PASSWORD)
        return transport, paramiko.SFTPClient.from_transport(transport)

    def check(self, while_there):
        """A balancer's check: the server's version line, while_there(),
        gone before any key exchange."""
        sock = from_balancer(self.port, proxy_local())
        try:
            if not first_line(sock).startswith(b"SSH-2.0-"):
                raise RuntimeError("no SSH version line")
            while_there()
        finally:
            sock.close()

    def more_than_a_check(self, while_there):
        transport = paramiko.Transport(from_balancer(self.port, proxy_local()))
        try:
            transport.start_client(timeout=s.WAIT)
            while_there()
        finally:
            transport.close()

    def fails_login_from(self, client):
        transport = paramiko.Transport(from_balancer(self.port, proxy_v1(client, 40000, self.port)))
        try:
            transport.start_client(timeout=s.WAIT)
            transport.auth_password("nobody", "wrong")
            return False
        except paramiko.AuthenticationException:
            return True
        finally:
            transport.close()

    def upload_past_quota(self, user, name):
        """The quota's refusal (the failed write's errno), the file closed."""
        transport, sftp = self.login(user)
        try:
            remote = sftp.open(name, "wb", bufsize=0)
            try:
                for _ in range(UPLOAD // PIECE):
                    remote.write(os.urandom(PIECE))
                return "written"
            except IOError as error:
                return "refused (%s)" % error.errno
            finally:
                remote.close()
        finally:
            transport.close()

    def refused_now(self):
        try:
            transport, _ = self.login("worker")
        except (paramiko.SSHException, EOFError, OSError):
            return True
        transport.close()
        return False

    def work(self, user, name, pieces, after_first):
        transport, sftp = self.login(user)
        try:
            remote = sftp.open(name, "wb", bufsize=0)
            sent = send_pieces(remote.write, pieces, after_first)
            remote.close()
            sftp.stat(name)
            return sent
        finally:
            transport.close()


def metric(tree, name, **labels):
    """A family's series with the labels, added up (0: none)."""
    code, text = curl(tree, "GET", "/metrics")
    if code != 200:
        raise RuntimeError("GET /metrics answered %r" % code)
    total = 0
    for line in text.splitlines():
        match = re.match(r"^%s\{(.*)\} (\d+)$" % re.escape(name), line)
        if match and all('%s="%s"' % (key, value) in match.group(1) for key, value in labels.items()):
            total += int(match.group(2))
    return total


def listed_addresses(tree):
    code, listing = curl_json(tree, "GET", "/sessions")
    if code != 200:
        raise RuntimeError("GET /sessions answered %r" % code)
    return [session["address"] for session in listing["sessions"]]


def naming(tree, address, path=None):
    """The records that name the address as a client."""
    return [r for r in tree.log_records(path) if "[%s:" % address in r.message]


# --- the cases --------------------------------------------------------------

def check_balancer(results, tree, protocol):
    checks = metric(tree, "orva_ftpd_balancer_connections_total", listener=protocol.listener)
    recorded = len(naming(tree, BALANCER))
    seen = []
    protocol.check(lambda: seen.append(listed_addresses(tree)))
    results.check("%s: the check is not listed" % protocol.name, BALANCER not in seen[0], seen)
    results.equal("%s: the check is counted" % protocol.name,
                  metric(tree, "orva_ftpd_balancer_connections_total", listener=protocol.listener), checks + 1)
    seen.clear()
    protocol.more_than_a_check(lambda: seen.append(listed_addresses(tree)))
    results.check("%s: one that does more is listed" % protocol.name, BALANCER in seen[0], seen)
    # Both gone, each has written all it will.
    results.check("%s: both sessions end" % protocol.name,
                  h.wait_until(lambda: metric(tree, "orva_ftpd_sessions", listener=protocol.listener) == 0, s.WAIT))
    codes = [r.code for r in naming(tree, BALANCER)[recorded:]]
    results.equal("%s: one connection's record, the one that did more (C2000004)" % protocol.name,
                  codes.count(2000004), 1)
    results.equal("%s: no warning of the check's leave (C3000143, C3000005)" % protocol.name,
                  [code for code in codes if code in (3000143, 3000005)], [])


def check_quota(results, tree, protocol):
    user = "q" + protocol.name
    name = "%s-big.bin" % protocol.name
    failed = metric(tree, "orva_ftpd_failed_transfers_total", listener=protocol.listener, command="STOR",
                    cause="quota")
    transfers = metric(tree, "orva_ftpd_transfers_total", listener=protocol.listener, command="STOR",
                       result="failed")
    told = protocol.upload_past_quota(user, name)
    results.check("%s: the quota refuses the upload (%s)" % (protocol.name, told), told in ("552", "refused (13)"),
                  told)

    def ended():
        return [r for r in tree.log_records() if r.code == 2000100 and "ユーザ=[%s]" % user in r.message]
    results.check("%s: its end is recorded" % protocol.name, h.wait_until(lambda: ended(), s.WAIT))
    results.check("%s: recorded as failed" % protocol.name, "結果=[失敗]" in ended()[-1].message, ended())
    results.equal("%s: never as uploaded (C2000013)" % protocol.name,
                  [r for r in tree.log_records() if r.code == 2000013 and name in r.message], [])
    results.equal("%s: the stop recorded once (C3000062)" % protocol.name,
                  len([r for r in tree.log_records() if r.code == 3000062 and "ユーザ=[%s]" % user in r.message]), 1)
    with open(os.path.join(tree.data, "log", "xferlog"), encoding="utf-8") as f:
        lines = [line.split() for line in f if name in line]
    results.check("%s: one xferlog line, incomplete" % protocol.name,
                  len(lines) == 1 and lines[0][-1] == "i" and lines[0][-4] == protocol.name, lines)
    results.equal("%s: counted as failed by the quota" % protocol.name,
                  metric(tree, "orva_ftpd_failed_transfers_total", listener=protocol.listener, command="STOR",
                         cause="quota"), failed + 1)
    results.equal("%s: counted among failed transfers" % protocol.name,
                  metric(tree, "orva_ftpd_transfers_total", listener=protocol.listener, command="STOR",
                         result="failed"), transfers + 1)


def check_drain(results, tree, service, protocols):
    """Both protocols' workers in one drain: once each has its upload
    running, SIGTERM; each goes on once the drain has begun and a new
    connection of each protocol has been refused."""
    drained = threading.Event()
    started = threading.Barrier(len(protocols), action=lambda: service.signal(signal.SIGTERM), timeout=s.WAIT)
    sent = {}
    failures = {}

    def after_first():
        started.wait()
        drained.wait(s.WAIT)

    def worker(protocol):
        try:
            sent[protocol.name] = protocol.work("worker", "%s-worked.bin" % protocol.name, PIECES, after_first)
        except Exception as error:  # noqa: BLE001 - told as a check below
            failures[protocol.name] = repr(error)

    threads = [threading.Thread(target=worker, args=(protocol,), daemon=True) for protocol in protocols]
    for thread in threads:
        thread.start()
    try:
        s.wait_log(tree, DRAIN_BEGUN, 1)
        for protocol in protocols:
            results.check("%s: a new connection is refused while draining" % protocol.name, protocol.refused_now())
    finally:
        drained.set()
        for thread in threads:
            thread.join(s.WAIT)
    home = os.path.join(tree.root, "worker")
    for protocol in protocols:
        results.check("%s: the session at work is served to its end" % protocol.name, protocol.name not in failures,
                      failures.get(protocol.name))
        name = os.path.join(home, "%s-worked.bin" % protocol.name)
        results.check("%s: its upload is whole" % protocol.name,
                      protocol.name in sent and os.path.exists(name) and h.read_file(name) == sent[protocol.name])
    code = service.process.wait(s.WAIT)
    results.equal("the service ends with 0 once its sessions are gone", code, 0)
    codes = [r.code for r in tree.log_records()]
    results.check("the drain ends with its sessions (C2000111), not its time", DRAIN_DONE in codes and
                  DRAIN_TIME_OVER not in codes, [c for c in codes if c in (DRAIN_BEGUN, DRAIN_DONE, DRAIN_TIME_OVER)])


def check_flood(results, tree, protocols, sftp_port):
    """Connections from few addresses through the trusted proxy, each
    ended by the bound on lines before a login (C3000015, a security
    record), until the shared security records are spent and their
    summary is written; then each protocol's failed login from a new
    address, the flood going on."""
    stop = threading.Event()
    counter = [0]
    lock = threading.Lock()

    def flood():
        while not stop.is_set():
            with lock:
                counter[0] += 1
                number = counter[0]
            try:
                sock = from_balancer(tree.port, proxy_v1("10.9.0.%d" % (number % 8 + 1), 40000 + number % 20000,
                                                         tree.port) + b"NOOP\r\n" * 51)
                try:
                    while sock.recv(65536):
                        pass
                finally:
                    sock.close()
            except OSError:
                pass

    threads = [threading.Thread(target=flood, daemon=True) for _ in range(4)]
    for thread in threads:
        thread.start()
    try:
        left_out = lambda: [r for r in tree.log_records(tree.security_log_path)  # noqa: E731
                            if r.code == 3000018 and BEFORE_LOGIN in r.message]
        results.check("the flood spends the security records before a login", h.wait_until(left_out, s.WAIT * 2))
        for number, protocol in enumerate(protocols, 1):
            client = "198.51.100.%d" % number
            results.check("%s: the login fails" % protocol.name, protocol.fails_login_from(client))
            found = h.wait_until(lambda: [r for r in naming(tree, client, tree.security_log_path) if r.code == 3000002],
                                 s.WAIT)
            results.check("%s: the failed login is in the security log" % protocol.name, found,
                          naming(tree, client, tree.security_log_path))
        results.check("the flood went on meanwhile", all(thread.is_alive() for thread in threads))
    finally:
        stop.set()
        for thread in threads:
            thread.join(s.WAIT)


# --- the services -----------------------------------------------------------

def started(results, tree, settings):
    tree.write_config()
    sftp_port = h.free_port()
    words = ["settings", "set", "sftp-port", str(sftp_port), "proxy-trusted", BALANCER, "proxy-required", "on"]
    for key, value in settings.items():
        words += [key, str(value)]
    code, _, err = s.admin(tree, *words)
    results.equal("settings set (%s)" % err.strip(), code, 0)
    notify = s.NotifySocket(tree.base)
    service = s.Service(tree, notify)
    notify.wait_for("READY=1")
    return service, notify, sftp_port


def run_served(results, options):
    accounts = [h.Account(name, PASSWORD, "/" + name) for name in ("worker", "qftp", "qsftp")]
    tree = h.Tree(options, accounts)
    service = notify = None
    try:
        s.install_programs(tree, options)
        for account in accounts:
            os.makedirs(os.path.join(tree.root, account.name))
        for user in ("qftp", "qsftp"):
            code, _, err = s.admin(tree, "account", "change", user, "--quota-bytes", "%dK" % (QUOTA // 1024))
            results.equal("%s's quota set (%s)" % (user, err.strip()), code, 0)
        service, notify, sftp_port = started(results, tree, {
            "transfer-log": "xferlog", "drain-seconds": 600, "drain-idle-seconds": DRAIN_IDLE})
        protocols = [Ftp(tree), Sftp(tree, sftp_port)]
        for protocol in protocols:
            results.run("%s: balancer's check" % protocol.name, check_balancer, results, tree, protocol)
            results.run("%s: quota" % protocol.name, check_quota, results, tree, protocol)
        results.run("drain", check_drain, results, tree, service, protocols)
    finally:
        s.finish(service, notify, tree)


def run_flooded(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], record_bound=True)
    service = notify = None
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        # A bound of one record a second, and a security log that holds
        # what the flood writes meanwhile.
        h.write_log_settings(tree.data, {"recordsPerSecond": 1, "securityMaxFileSize": 16777216,
                                         "maxFileSize": 16777216})
        s.install_programs(tree, options)
        service, notify, sftp_port = started(results, tree, {})
        results.run("flood", check_flood, results, tree, [Ftp(tree), Sftp(tree, sftp_port)], sftp_port)
        results.equal("the flooded service stops cleanly", service.stop(), 0)
        service = None
    finally:
        s.finish(service, notify, tree)


def main():
    options = s.parse_arguments()
    # A refused connection is what some cases want: paramiko's own thread
    # need not print it.
    logging.getLogger("paramiko").setLevel(logging.CRITICAL)
    results = h.Results("sftp_as_ftp")
    run_served(results, options)
    run_flooded(results, options)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
