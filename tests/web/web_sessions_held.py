"""As many logged-in sessions at once as the machine's limits allow, up to
a target (2,000 by default; ORVA_HELD_SESSIONS=10000 asks for ten
thousand), held by the installed server run as a service: FTP sessions
idle after their login, with a few in a hundred SFTP and WebDAV ones,
one in a hundred moving a file. Every session still answers once all are
open, and a new client is served meanwhile. The service's descriptor
limit is raised to the unit's where the machine lets it; the descriptors a
session of each kind holds are counted on the server (an idle FTP session
holds its connection alone). The output says how many were held, what
bounded the number (the target, this process's descriptors, the server's, the
memory, the threads the machine can start), and the server's resident memory per idle session."""

import base64
import concurrent.futures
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
# The descriptors the server keeps free for what it does besides holding
# the sessions (data connections of the sessions that move a file, the
# files they open, a new client, its logs).
SERVER_DESCRIPTORS_KEPT = 100
# Sessions of each kind opened first and counted: the descriptors each kind
# holds come from them, not from a figure written here.
SAMPLE = 20
# The unit's LimitNOFILE: the service's descriptor limit is raised to it
# when this process may, as systemd does.
UNIT_DESCRIPTORS = 524288
# Threads the machine keeps for others (this test's own, paramiko's, the
# rest of the system's growth meanwhile).
THREADS_KEPT = 500
# One in a hundred sessions moves a file meanwhile.
MOVING_SHARE = 100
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


def raise_descriptors(pid):
    """Raises this process's and the service's descriptor limits to the
    unit's, or where the machine does not let them go that far (no
    CAP_SYS_RESOURCE) to their hard limits; says which."""
    said = []
    for who in (0, pid):
        try:
            resource.prlimit(who, resource.RLIMIT_NOFILE, (UNIT_DESCRIPTORS, UNIT_DESCRIPTORS))
        except (PermissionError, ValueError):
            hard = resource.prlimit(who, resource.RLIMIT_NOFILE)[1]
            resource.prlimit(who, resource.RLIMIT_NOFILE, (hard, hard))
            said.append("%s kept at the hard limit %d (raising it is not permitted here)"
                        % ("this process" if who == 0 else "the service", hard))
    return said


def threads_free():
    """Threads the machine can still start: pid_max less the tasks there."""
    with open("/proc/sys/kernel/pid_max") as f:
        most = int(f.read())
    with open("/proc/sys/kernel/threads-max") as f:
        most = min(most, int(f.read()))
    tasks = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                tasks += len(os.listdir("/proc/%s/task" % entry))
            except OSError:
                pass
    return most - tasks


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def bound(target, pid, held, each):
    """(how many sessions in all, what bounds it), with held open already
    and each the descriptors a session of the mix holds on average."""
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    server = server_descriptor_limit(pid)
    room = server - descriptors(pid) - SERVER_DESCRIPTORS_KEPT
    limits = [
        (target, "the target"),
        (hard - OWN_DESCRIPTORS, "this process's descriptor limit (ulimit -n %d)" % hard),
        (held + int(room / each), "the server's descriptor limit (%d, %.2f a session as counted)"
         % (server, each)),
        (held + memory_available() // MEMORY_EACH, "the memory available (%d MiB)" % (memory_available() >> 20)),
        (held + threads_free() - THREADS_KEPT, "the threads the machine can start (a thread a session)"),
    ]
    return min(limits)


def mix(total):
    """A few in a hundred SFTP (each a thread of paramiko's here too) and
    WebDAV; the rest FTP."""
    sftp_count = max(1, total // 100)
    web_count = max(1, total * 3 // 100)
    return {"SftpHeld": sftp_count, "WebHeld": web_count, "FtpHeld": total - sftp_count - web_count}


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

    def move(self, name, data):
        """Stores data as name and reads it back: what went wrong, or None."""
        if self.raw.command("TYPE I")[0] != "200":
            return "TYPE I refused"
        channel = self.raw.pasv()
        code, lines = self.raw.command("STOR " + name)
        if code not in ("125", "150"):
            channel.close()
            return "STOR: %r" % lines
        channel.sendall(data)
        channel.close()
        code, lines = self.raw.reply()
        if code != "226":
            return "STOR: %r" % lines
        channel = self.raw.pasv()
        code, lines = self.raw.command("RETR " + name)
        if code not in ("125", "150"):
            channel.close()
            return "RETR: %r" % lines
        back = h.read_to_end(channel)
        channel.close()
        code, lines = self.raw.reply()
        if code != "226" or back != data:
            return "RETR: %r, %d bytes of %d" % (lines, len(back), len(data))
        return None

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
    for said in raise_descriptors(pid):
        print(said)
    kinds = [(SftpHeld, ports["sftp"]), (WebHeld, ports["web"]), (FtpHeld, ports["ftp"])]
    before = resident(pid)
    held = {kind.__name__: [] for kind, _ in kinds}
    failed = []

    def open_up_to(wanted):
        for kind, port in kinds:
            sessions = held[kind.__name__]
            while len(sessions) < wanted[kind.__name__] and len(failed) < 10:
                try:
                    sessions.append(kind(port, "held"))
                except (OSError, EOFError, RuntimeError, Exception) as error:  # noqa: B014
                    failed.append("%s %d: %s" % (kind.__name__, len(sessions), error))

    try:
        # A sample of each kind first: what a session of each holds, as the
        # server's descriptors count it (the home's folder, shared by every
        # session of the home, counted once with the first).
        sample = {name: min(SAMPLE, count) for name, count in mix(target).items()}
        each = {}
        for kind, port in kinds:
            name = kind.__name__
            start = descriptors(pid)
            open_up_to(dict(sample, **{other: len(held[other]) for other in held if other != name}))
            each[name] = (descriptors(pid) - start) / max(1, len(held[name]))
        print("descriptors a session holds, as counted over %s: %s" % (
            ", ".join("%d %s" % (len(held[k]), k[:-4]) for k in held),
            ", ".join("%s %.2f" % (k[:-4], v) for k, v in each.items())))
        ftp_sample = len(held["FtpHeld"])
        results.check("an idle FTP session holds its connection alone (%.2f descriptors a session over %d)"
                      % (each["FtpHeld"], ftp_sample), each["FtpHeld"] * ftp_sample <= ftp_sample + 1,
                      "the connection and the home's one shared folder at most")
        shares = mix(target)
        average = sum(each[k] * shares[k] for k in shares) / float(target)
        wanted, bounded_by = bound(target, pid, sum(len(v) for v in held.values()), average)
        open_up_to(mix(wanted))
        total = sum(len(v) for v in held.values())
        after = resident(pid)
        print("held %d sessions (%s) of %d asked; bounded by %s; the server's resident memory %d KiB"
              " before, %d KiB after: %.1f KiB a session"
              % (total, ", ".join("%s %d" % (k[:-4], len(v)) for k, v in held.items()), target, bounded_by,
                 before >> 10, after >> 10, (after - before) / 1024.0 / max(1, total)))
        results.check("every session opened (%d)" % wanted, not failed, "; ".join(failed[:10]))
        # One in a hundred moves a file, a few at once, while every other
        # is asked whether it still answers.
        ftp = held.get("FtpHeld", [])
        movers = ftp[::MOVING_SHARE]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            moved = [pool.submit(mover.move, "moved-%d.bin" % i, os.urandom(64 * 1024))
                     for i, mover in enumerate(movers)]
            results.run("a new client served meanwhile", served, results, ports)
            silent = [k + " " + str(i) for k, v in held.items() for i, one in enumerate(v)
                      if not (k == "FtpHeld" and i % MOVING_SHARE == 0) and not one.answers()]
            wrong = [m.result() for m in moved if m.result() is not None]
        results.check("every session held still answers", not silent, ", ".join(silent[:10]))
        results.check("%d sessions moved a file each meanwhile" % len(movers), not wrong, "; ".join(wrong[:10]))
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
