"""A request that comes a byte at a time ends at the session's time-out on
every protocol of the installed server run as a service, however short
each gap between its bytes: a WebDAV head and a PUT's body, an FTP command
line, an SFTP packet and an SSH hello, each trickled a byte a second over a
control time-out of 3 seconds, so that the idle time-out never passes
while the request's does. The server ends each session with its time-out
record (FTP's closed without a reply, as its time-out always is), and a client that behaves is served on
every protocol while the tricklers go on."""

import base64
import os
import socket
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sftp"))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
import sftp_raw  # noqa: E402

PASSWORD = "slow-pw"
TIMEOUT_SECONDS = 3
# A byte this often: below the time-out, so only a whole-request deadline
# can end the session.
GAP = 1.0
TIMED_OUT = 3000005


class Trickler(threading.Thread):
    """Sends its bytes one at a time, a gap apart, until the server ends
    the connection; what the server sent meanwhile is kept. It gives up
    (ended stays False) after s.WAIT seconds, far past any deadline."""

    def __init__(self, name, send, receive, data):
        super().__init__(name=name, daemon=True)
        self.send, self.receive, self.data = send, receive, data
        self.ended = False
        self.received = b""

    def run(self):
        limit = time.monotonic() + s.WAIT
        at = 0
        while time.monotonic() < limit:
            try:
                self.send(self.data[at % len(self.data):at % len(self.data) + 1])
            except (OSError, EOFError):
                self.ended = True
                return
            at += 1
            # The gap is spent waiting for what the server sends: its close
            # ends the trickle at once.
            try:
                got = self.receive(GAP)
            except (OSError, EOFError, ssl.SSLError):
                self.ended = True
                return
            if got is None:
                continue
            if not got:
                self.ended = True
                return
            self.received += got


def socket_receive(sock):
    def receive(seconds):
        sock.settimeout(seconds)
        try:
            return sock.recv(4096)
        except (socket.timeout, ssl.SSLWantReadError):
            return None
    return receive


def tls_connection(port):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    raw = socket.create_connection((h.HOST, port), timeout=s.WAIT)
    return context.wrap_socket(raw, server_hostname="127.0.0.1")


def web_head(port):
    tls = tls_connection(port)
    data = b"GET /dav/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4000
    return Trickler("WebDAV head", tls.sendall, socket_receive(tls), data), tls


def web_body(port):
    tls = tls_connection(port)
    credentials = base64.b64encode(("slow:" + PASSWORD).encode()).decode()
    tls.sendall(("PUT /dav/trickled.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n"
                 "Content-Length: 100000\r\n\r\n" % credentials).encode())
    return Trickler("WebDAV body", tls.sendall, socket_receive(tls), b"b" * 100000), tls


def ftp_line(port):
    raw = h.Raw(port)
    code, _ = raw.reply()
    if code != "220":
        raise RuntimeError("no greeting: %s" % code)
    return Trickler("FTP line", raw.sock.sendall, socket_receive(raw.sock), b"NOOP" + b"O" * 4000), raw.sock


def ssh_hello(port):
    sock = socket.create_connection((h.HOST, port), timeout=s.WAIT)
    return Trickler("SSH hello", sock.sendall, socket_receive(sock), b"SSH-2.0-trickle" + b"x" * 200), sock


def sftp_packet(port):
    session = sftp_raw.Raw(port, "slow", PASSWORD, timeout=s.WAIT)
    channel = session.channel

    def receive(seconds):
        channel.settimeout(seconds)
        try:
            return channel.recv(4096)
        except socket.timeout:
            return None

    # A REALPATH whose packet's length promises more than ever comes.
    packet = sftp_raw.u32(2000) + bytes([sftp_raw.REALPATH]) + sftp_raw.u32(1) + sftp_raw.u32(1991) + b"p" * 1991
    return Trickler("SFTP packet", channel.send, receive, packet), session


def served(results, tree, ftp_port, web_port, sftp_port):
    """A client that behaves, on every protocol, while the tricklers go on."""
    ftp = h.login(ftp_port, "slow", PASSWORD)
    try:
        results.equal("FTP: another client's NOOP is answered", h.reply_code(ftp, "NOOP"), "200")
    finally:
        ftp.close()
    status, _, body = w.Curl(web_port, "slow", PASSWORD).run("GET", "/kept.txt")
    results.check("WebDAV: another client's GET is served", status == 200 and body == b"kept\n", status)
    session = sftp_raw.Raw(sftp_port, "slow", PASSWORD, timeout=s.WAIT)
    try:
        answer = session.request(sftp_raw.REALPATH, sftp_raw.text("."))
        results.equal("SFTP: another client's REALPATH is answered", answer.type, sftp_raw.NAME)
    finally:
        session.close()


def check_trickles(results, tree, ftp_port, web_port, sftp_port):
    before = s.log_count(tree, TIMED_OUT)
    makers = [(web_head, web_port), (web_body, web_port), (ftp_line, ftp_port), (ssh_hello, sftp_port),
              (sftp_packet, sftp_port)]
    started = []
    for maker, port in makers:
        trickler, holder = maker(port)
        trickler.start()
        started.append((trickler, holder))
    results.run("served meanwhile", served, results, tree, ftp_port, web_port, sftp_port)
    for trickler, holder in started:
        trickler.join(s.WAIT + 30)
        results.check("%s: the server ends the session" % trickler.name, trickler.ended)
        if trickler.name == "FTP line":
            results.equal("... without a reply (the time-out's way)", trickler.received, b"")
        try:
            holder.close()
        except OSError:
            pass
    # The SSH hello ends in libssh's key exchange, before a session's records.
    expected = len(makers) - 1
    results.check("each session that began ends with its time-out's record (%d)" % expected,
                  h.wait_until(lambda: s.log_count(tree, TIMED_OUT) - before >= expected, s.WAIT),
                  "%d written" % (s.log_count(tree, TIMED_OUT) - before))
    results.check("the trickled PUT kept no whole file",
                  not os.path.exists(os.path.join(tree.root, "slow", "trickled.bin")) or
                  os.path.getsize(os.path.join(tree.root, "slow", "trickled.bin")) < 100000)


def main():
    options = s.parse_arguments()
    results = h.Results("web_trickle")
    tree = h.Tree(options, [h.Account("slow", PASSWORD, "/slow")], tls={}, control_timeout=TIMEOUT_SECONDS)
    service = None
    try:
        os.makedirs(os.path.join(tree.root, "slow"))
        with open(os.path.join(tree.root, "slow", "kept.txt"), "wb") as f:
            f.write(b"kept\n")
        sftp_port = h.free_port()
        service, web_port = w.start(options, tree, (("sftp-port", str(sftp_port)),))
        results.run("trickles", check_trickles, results, tree, tree.port, web_port, sftp_port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
