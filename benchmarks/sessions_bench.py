#!/usr/bin/python3
"""Idle sessions held: OrvaFtpServer as installed beside the peer that
holds the same sessions, one protocol and one server at a time: FTP beside
vsftpd (fetched as server_bench fetches it), SFTP beside OpenSSH's sshd
(internal-sftp, as sftp_bench runs it), WebDAV over HTTPS beside nginx
(keeping its connections as long as ours does). For each it opens
--sessions logged-in sessions (each has answered a request), then leaves
them idle for --idle-seconds and prints, ours and the peer's:
  - the proportional set size (PSS) each idle session adds, in KiB, over
    every process of the server (the peers fork a process or two a
    session);
  - the descriptors and the tasks (threads and processes) each one adds;
  - the processor time all of the server's processes took while the
    sessions idled (their threads' run time as the scheduler counts it,
    from the first still second after the last session opened), in
    milliseconds a minute for a thousand sessions and
    for the whole server;
  - how many still answer at the end.
Run as root (sshd needs a local account of its own; vsftpd a PAM service
while it runs). Usually `cmake --build build --target sessions_bench`;
directly:
  sessions_bench.py --server build/tests/server/OrvaFtpServerCoreDev
      --program build/programs/OrvaFtpServer/OrvaFtpServer
      --admin build/programs/OrvaFtpAdmin/orva-ftpd-admin --dist dist
      [--sessions 2000] [--sftp-sessions 500] [--idle-seconds 60] [--only ftp,sftp,web]
"""
import base64
import os
import resource
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "service"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import bench_peers  # noqa: E402
import sftp_bench  # noqa: E402
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

USER = sftp_bench.USER
PASSWORD = sftp_bench.PASSWORD
WAIT = 60.0
WARM_UP = 20
# A second in which the server ran less than this is still.
QUIET_SECONDS = 0.005


def processes_of(pid):
    return [pid] + bench_peers.descendants(pid)


def figures(pids):
    """(PSS KiB, descriptors, tasks, processor seconds) of the processes."""
    pss = descriptors = tasks = 0
    cpu = 0.0
    for pid in pids:
        try:
            pss += sftp_bench.smaps_pss(pid)
            descriptors += len(os.listdir("/proc/%d/fd" % pid))
            threads = os.listdir("/proc/%d/task" % pid)
            tasks += len(threads)
            cpu += sum(run_seconds(pid, thread) for thread in threads)
        except (OSError, IndexError, ValueError):
            pass  # gone meanwhile
    return pss, descriptors, tasks, cpu


def run_seconds(pid, thread):
    """The time a thread has run, as the scheduler counts it. The process's
    utime and stime are sampled at the clock's tick, which charges a whole
    tick to a thread that a timer woke at that tick: a server whose threads
    wake a few times a minute would show tens of milliseconds for a few
    microseconds of work."""
    try:
        with open("/proc/%d/task/%s/schedstat" % (pid, thread)) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, IndexError, ValueError):
        return 0.0  # ended meanwhile


class Ftp:
    def __init__(self, port):
        self.raw = h.Raw(port, timeout=WAIT)
        for line, expected in ((None, "220"), ("USER " + USER, "331"), ("PASS " + PASSWORD, "230")):
            code, lines = self.raw.command(line) if line else self.raw.reply()
            if code != expected:
                self.raw.close()
                raise RuntimeError("FTP %s: %r" % (line or "greeting", lines))

    def answers(self):
        try:
            return self.raw.command("NOOP")[0] == "200"
        except (OSError, EOFError):
            return False

    def close(self):
        self.raw.close()


class Sftp:
    def __init__(self, port):
        self.transport = sftp_bench.connect(port, "aes128-ctr")
        self.sftp = sftp_bench.paramiko.SFTPClient.from_transport(self.transport)
        self.sftp.stat(".")

    def answers(self):
        try:
            self.sftp.stat(".")
            return True
        except (OSError, EOFError, sftp_bench.paramiko.SSHException):
            return False

    def close(self):
        self.sftp.close()
        self.transport.close()


class Web:
    def __init__(self, port):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.tls = context.wrap_socket(socket.create_connection((h.HOST, port), timeout=WAIT),
                                       server_hostname="127.0.0.1")
        self.credentials = base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        if not self.answers():
            self.close()
            raise RuntimeError("WebDAV: no 200")

    def answers(self):
        try:
            self.tls.sendall(("GET /dav/kept.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n\r\n"
                              % self.credentials).encode())
            got = b""
            while not got.endswith(b"kept\n"):
                chunk = self.tls.recv(4096)
                if not chunk:
                    return False
                got += chunk
            return got.startswith(b"HTTP/1.1 200")
        except OSError:
            return False

    def close(self):
        try:
            self.tls.close()
        except OSError:
            pass


def hold(kind, port, pids, count, idle_seconds):
    """Opens count sessions, lets them idle: the figures a session, the
    processor's ms a minute for a thousand, and how many still answered."""
    # A few sessions first: what the first one costs once (a TLS context,
    # a pool's threads) is no session's own.
    # Descriptors and tasks are counted from before them: the threads a
    # pool keeps a while after them would be taken off the sessions'.
    counted = figures(pids())
    for one in [kind(port) for _ in range(WARM_UP)]:
        one.close()
    before = figures(pids())
    before = (before[0], counted[1], counted[2], before[3])
    sessions = []
    try:
        for _ in range(count):
            sessions.append(kind(port))
        opened = figures(pids())
        # What the opening left to finish (records written, a pool's
        # threads going) is no idle cost: the window starts once a second
        # passes with the server nearly still.
        quiet = settle(pids, idle_seconds)
        # Idle: nothing is asked of the server for the whole window.
        time.sleep(idle_seconds)
        idled = figures(pids())
        answering = sum(1 for one in sessions if one.answers())
    finally:
        for one in sessions:
            one.close()
    each = [(opened[i] - before[i]) / max(1, len(sessions)) for i in range(3)]
    cpu_ms = (idled[3] - quiet) * 1000.0 * (60.0 / idle_seconds) * (1000.0 / max(1, len(sessions)))
    return each + [cpu_ms, answering, len(sessions)]


def settle(pids, most_seconds):
    """Waits (at most most_seconds) for a second in which all of the
    server's threads together ran under QUIET_SECONDS: the processor
    time at its end."""
    last = figures(pids())[3]
    deadline = time.monotonic() + most_seconds
    while time.monotonic() < deadline:
        time.sleep(1.0)
        now = figures(pids())[3]
        if now - last < QUIET_SECONDS:
            return now
        last = now
    print("  (the server did not fall still within %.0f s: the idle window starts anyway)" % most_seconds,
          flush=True)
    return last


def start_nginx(base, home, certificate, key, connections):
    """nginx serving home at /dav/ over HTTPS, one worker holding every
    connection and keeping it an hour: (process, port)."""
    folder = os.path.join(base, "nginx")
    os.makedirs(os.path.join(folder, "body"), exist_ok=True)
    hashed = subprocess.run(["openssl", "passwd", "-apr1", PASSWORD], stdout=subprocess.PIPE, check=True,
                            timeout=WAIT).stdout.decode().strip()
    with open(os.path.join(folder, "passwords"), "w") as f:
        f.write("%s:%s\n" % (USER, hashed))
    port = h.free_port()
    configuration = os.path.join(folder, "nginx.conf")
    with open(configuration, "w") as f:
        f.write("""user root root;
worker_processes 1;
pid %(folder)s/nginx.pid;
error_log %(folder)s/error.log;
events { worker_connections %(connections)d; }
http {
    access_log off;
    client_body_temp_path %(folder)s/body;
    keepalive_timeout 3600s;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:%(port)d ssl;
        ssl_certificate %(certificate)s;
        ssl_certificate_key %(key)s;
        location /dav/ {
            alias %(home)s/;
            auth_basic "bench";
            auth_basic_user_file %(folder)s/passwords;
            dav_methods PUT DELETE MKCOL COPY MOVE;
        }
    }
}
""" % {"folder": folder, "port": port, "certificate": certificate, "key": key, "home": home,
       "connections": connections})
    process = subprocess.Popen(["nginx", "-c", configuration, "-p", folder, "-g", "daemon off;"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + WAIT
    while not w.Curl(port, USER, PASSWORD).status("GET", "/kept.txt") == 200:
        if process.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("nginx did not start: %r" % process.stderr.read())
        time.sleep(0.1)
    return process, port


def stop(process, how=signal.SIGTERM):
    if process is not None and process.poll() is None:
        process.send_signal(how)
        try:
            process.wait(WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


LABELS = ("PSS per idle session KiB", "descriptors per session", "tasks per session",
          "CPU ms a minute per 1,000 idle", "sessions answering at the end")
# The server's whole idle processor time is its own clocks' as much as the
# sessions': the whole is shown too.
WHOLE = "CPU ms a minute, the whole server"


def show(protocol, peer, ours, theirs):
    print("%s (%d sessions, ours / %d sessions, %s)" % (protocol, ours[5], theirs[5], peer), flush=True)
    print("  %-32s %12s %12s" % ("", "ours", peer))
    for index, label in enumerate(LABELS):
        print("  %-32s %12.1f %12.1f" % (label, ours[index], theirs[index]), flush=True)
    print("  %-32s %12.1f %12.1f" % (WHOLE, ours[3] * ours[5] / 1000.0, theirs[3] * theirs[5] / 1000.0),
          flush=True)


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--sessions", type=int, default=2000, help="FTP and WebDAV sessions held")
    parser.add_argument("--sftp-sessions", type=int, default=500,
                        help="SFTP sessions held (a paramiko thread each in this process)")
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    parser.add_argument("--only", default="ftp,sftp,web")
    parser.add_argument("--peers-dir", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "orva-bench", "peers"))
    options = s.parse_arguments(parser)
    if os.geteuid() != 0 or sftp_bench.paramiko is None:
        print("sessions_bench runs as root with Debian's python3 (python3-paramiko)")
        return 77
    chosen = options.only.split(",")
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    tree = h.Tree(options, [h.Account(USER, PASSWORD, "/" + USER)], tls={},
                  user_number=options.sessions + options.sftp_sessions + 100, control_timeout=3600)
    service = sshd = nginx = vsftpd = None
    user_made = made_run = False
    try:
        print("load average at the start %s; %d processors" % (
            " ".join("%.1f" % v for v in os.getloadavg()), os.cpu_count()), flush=True)
        ours_home = os.path.join(tree.root, USER)
        theirs_home = os.path.join(tree.base, "peer-home")
        for home in (ours_home, theirs_home):
            os.makedirs(home)
            with open(os.path.join(home, "kept.txt"), "wb") as f:
                f.write(b"kept\n")
        os.chmod(tree.base, 0o755)
        sftp_port = h.free_port()
        ours = lambda: [service.process.pid]  # noqa: E731

        def fresh():
            """Ours started afresh, so that what one protocol's sessions
            left allocated weighs on no other's figure: its web port."""
            nonlocal service
            if service is not None:
                service.stop()
                tree.notify.socket.close()
                os.unlink(tree.notify.path)
            service, port = w.start(options, tree, (("sftp-port", str(sftp_port)),
                                                    ("sftp-ciphers", "aes128-ctr")))
            return port

        if "ftp" in chosen:
            fresh()
            ours_figures = hold(Ftp, tree.port, ours, options.sessions, options.idle_seconds)
            uid, gid = bench_peers.file_owner()
            for folder, _, files in os.walk(theirs_home):
                for name in [folder] + [os.path.join(folder, n) for n in files]:
                    os.chown(name, uid, gid)
            root = bench_peers.unpack("vsftpd", options.peers_dir)
            if root is not None:
                vsftpd = bench_peers.Vsftpd(root, h.HOST, theirs_home,
                                            [(USER, bench_peers.crypt_hash(PASSWORD, "$y$"))],
                                            options.sessions + 50, free_port=h.free_port)
                theirs = hold(Ftp, vsftpd.port, lambda: processes_of(vsftpd.pid()), options.sessions,
                              options.idle_seconds)
                vsftpd.stop()
                vsftpd = None
                show("FTP", "vsftpd", ours_figures, theirs)
        if "web" in chosen:
            web_port = fresh()
            ours_figures = hold(Web, web_port, ours, options.sessions, options.idle_seconds)
            nginx, nginx_port = start_nginx(tree.base, theirs_home, tree.certificate_path, tree.key_path,
                                            options.sessions + 100)
            theirs = hold(Web, nginx_port, lambda: processes_of(nginx.pid), options.sessions,
                          options.idle_seconds)
            stop(nginx, signal.SIGQUIT)
            nginx = None
            show("WebDAV over HTTPS", "nginx", ours_figures, theirs)
        if "sftp" in chosen:
            fresh()
            ours_figures = hold(Sftp, sftp_port, ours, options.sftp_sessions, options.idle_seconds)
            work = os.path.join(tree.base, "sshd")
            os.makedirs(work)
            user_made = True
            sftp_bench.make_user(theirs_home)
            made_run = not os.path.isdir("/run/sshd")
            if made_run:
                os.makedirs("/run/sshd", mode=0o755)
            sshd_port = h.free_port()
            sshd = sftp_bench.start_sshd(work, theirs_home, sshd_port, "aes128-ctr", "")
            sftp_bench.wait_listening(sshd_port, sshd, "sshd")
            theirs = hold(Sftp, sshd_port, lambda: processes_of(sshd.pid), options.sftp_sessions,
                          options.idle_seconds)
            show("SFTP", "OpenSSH", ours_figures, theirs)
        print("load average at the end %s" % " ".join("%.1f" % v for v in os.getloadavg()), flush=True)
        return 0
    finally:
        if vsftpd is not None:
            vsftpd.stop()
        stop(nginx, signal.SIGQUIT)
        # Its sessions' processes too, before their account goes.
        left = processes_of(sshd.pid) if sshd is not None and sshd.poll() is None else []
        stop(sshd)
        for pid in left[1:]:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        deadline = time.monotonic() + WAIT
        while any(os.path.exists("/proc/%d" % pid) for pid in left[1:]) and time.monotonic() < deadline:
            time.sleep(0.05)
        if made_run:
            try:
                os.rmdir("/run/sshd")
            except OSError:
                pass
        if user_made:
            subprocess.run(["userdel", USER], check=False)
        if service is not None:
            service.stop()
        tree.cleanup()


if __name__ == "__main__":
    sys.exit(main())
