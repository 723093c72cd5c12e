"""As many logged-in sessions at once as the machine's limits allow, up to
a target (2,000 by default; ORVA_HELD_SESSIONS=10000 asks for ten
thousand), held by the installed server run as a service: FTP sessions
idle after their login, with a few in a hundred SFTP and WebDAV ones.
Every session still answers once all are open, and a new client is
served meanwhile. The output says how many were held, what bounded the
number (the target, this process's descriptors, the server's, the
memory), and the server's resident memory per idle session."""

import base64
import os
import resource
import socket
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sftp"))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
import sftp_raw  # noqa: E402

PASSWORD = "held-pw"
DEFAULT_TARGET = 2000
# Descriptors this process keeps for itself (Python, the harness, curl).
OWN_DESCRIPTORS = 200
# What the server needs a session, with room: a connection, its copy for
# libmicrohttpd or libssh, a wake socket.
SERVER_DESCRIPTORS_EACH = 4
# What a session may cost at most, for the memory's bound (its stack's
# pages touched, its buffers, libmicrohttpd's connection memory).
MEMORY_EACH = 1024 * 1024


def memory_available():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def resident(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def server_descriptor_limit(pid):
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max open files"):
                return int(line.split()[3])
    return 0


def bound(target, pid):
    """(how many to open, what bounds it)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    limits = [
        (target, "the target"),
        (hard - OWN_DESCRIPTORS, "this process's descriptor limit (ulimit -n %d)" % hard),
        (server_descriptor_limit(pid) // SERVER_DESCRIPTORS_EACH,
         "the server's descriptor limit (%d)" % server_descriptor_limit(pid)),
        (memory_available() // MEMORY_EACH, "the memory available (%d MiB)" % (memory_available() >> 20)),
    ]
    return min(limits)


class FtpHeld:
    """A control connection logged in, then left idle."""

    def __init__(self, port, user):
        self.raw = h.Raw(port)
        for line, expected in ((None, "220"), ("USER " + user, "331"), ("PASS " + PASSWORD, "230")):
            code, lines = self.raw.command(line) if line else self.raw.reply()
            if code != expected:
                self.raw.close()
                raise RuntimeError("FTP %s: %r" % (line or "greeting", lines))

    def answers(self):
        return self.raw.command("NOOP")[0] == "200"

    def close(self):
        self.raw.close()


class WebHeld:
    """A kept HTTPS connection that has been served a request."""

    def __init__(self, port, user):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.tls = context.wrap_socket(socket.create_connection((h.HOST, port), timeout=s.WAIT),
                                       server_hostname="127.0.0.1")
        self.credentials = base64.b64encode(("%s:%s" % (user, PASSWORD)).encode()).decode()
        if not self.answers():
            self.close()
            raise RuntimeError("WebDAV: no 200")

    def answers(self):
        self.tls.sendall(("GET /dav/kept.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n\r\n"
                          % self.credentials).encode())
        got = b""
        while not got.endswith(b"kept\n"):
            chunk = self.tls.recv(4096)
            if not chunk:
                return False
            got += chunk
        return got.startswith(b"HTTP/1.1 200")

    def close(self):
        try:
            self.tls.close()
        except OSError:
            pass


class SftpHeld:
    def __init__(self, port, user):
        self.session = sftp_raw.Raw(port, user, PASSWORD, timeout=s.WAIT)

    def answers(self):
        return self.session.request(sftp_raw.REALPATH, sftp_raw.text(".")).type == sftp_raw.NAME

    def close(self):
        self.session.close()


def check_held(results, tree, service, ports):
    target = int(os.environ.get("ORVA_HELD_SESSIONS", DEFAULT_TARGET))
    pid = service.process.pid
    wanted, bounded_by = bound(target, pid)
    # A few in a hundred SFTP (each a thread of paramiko's here too) and
    # WebDAV; the rest FTP.
    sftp_count = max(1, wanted // 100)
    web_count = max(1, wanted * 3 // 100)
    kinds = [(SftpHeld, ports["sftp"], sftp_count), (WebHeld, ports["web"], web_count),
             (FtpHeld, ports["ftp"], wanted - sftp_count - web_count)]
    before = resident(pid)
    held = {}
    failed = []
    try:
        for kind, port, count in kinds:
            held[kind.__name__] = []
            for i in range(count):
                try:
                    held[kind.__name__].append(kind(port, "held"))
                except (OSError, EOFError, RuntimeError, Exception) as error:  # noqa: B014
                    failed.append("%s %d: %s" % (kind.__name__, i, error))
                    if len(failed) >= 10:
                        break
        total = sum(len(v) for v in held.values())
        after = resident(pid)
        print("held %d sessions (%s) of %d asked; bounded by %s; the server's resident memory %d KiB"
              " before, %d KiB after: %.1f KiB a session"
              % (total, ", ".join("%s %d" % (k[:-4], len(v)) for k, v in held.items()), target, bounded_by,
                 before >> 10, after >> 10, (after - before) / 1024.0 / max(1, total)))
        results.check("every session opened (%d)" % wanted, not failed, "; ".join(failed[:10]))
        results.run("a new client served meanwhile", served, results, ports)
        silent = [k + " " + str(i) for k, v in held.items() for i, one in enumerate(v) if not one.answers()]
        results.check("every session held still answers", not silent, ", ".join(silent[:10]))
    finally:
        for sessions in held.values():
            for one in sessions:
                one.close()


def served(results, ports):
    ftp = h.login(ports["ftp"], "held", PASSWORD)
    try:
        results.equal("FTP: a new client's NOOP is answered", h.reply_code(ftp, "NOOP"), "200")
    finally:
        ftp.close()
    status = w.Curl(ports["web"], "held", PASSWORD).status("GET", "/kept.txt")
    results.equal("WebDAV: a new client's GET is served", status, 200)


def main():
    options = s.parse_arguments()
    results = h.Results("web_sessions_held")
    target = int(os.environ.get("ORVA_HELD_SESSIONS", DEFAULT_TARGET))
    # The session limit above the target; the control time-out far above
    # the time it takes to open them all.
    tree = h.Tree(options, [h.Account("held", PASSWORD, "/held")], tls={}, user_number=target + 100,
                  control_timeout=1800)
    service = None
    try:
        os.makedirs(os.path.join(tree.root, "held"))
        with open(os.path.join(tree.root, "held", "kept.txt"), "wb") as f:
            f.write(b"kept\n")
        sftp_port = h.free_port()
        service, web_port = w.start(options, tree, (("sftp-port", str(sftp_port)),))
        ports = {"ftp": tree.port, "web": web_port, "sftp": sftp_port}
        results.run("held", check_held, results, tree, service, ports)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
