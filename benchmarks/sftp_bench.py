#!/usr/bin/python3
"""SFTP on loopback: OrvaFtpServer as installed beside OpenSSH's own SFTP
server (an sshd of this benchmark's own, internal-sftp), the same files,
the same client and the same algorithms forced on both (--cipher, with
hmac-sha2-256 and curve25519-sha256). Measures, interleaved in rounds
(ours, OpenSSH, then backwards, so that a drift of the machine's load
weighs on both alike), and prints each figure of both and ours / OpenSSH
(above 1: ours is better):
  - 1 KiB files per second, down and up, one after another on one session
    (paramiko: open, read or write, close);
  - one large file (--size MiB, 512 by default) down and up with OpenSSH's
    sftp in batch mode (its password through sshpass): MiB per second of
    the whole command, the login included;
  - logins per second by password (key exchange, password, the SFTP
    subsystem started, closed) with --clients concurrent paramiko
    processes;
  - memory per idle logged-in session: how much the proportional set size
    (PSS) of the server's processes (ours: the one; OpenSSH: its listener
    and every process below it) grows with --idle sessions open.
  - with --ciphers, one --size MiB upload in each cipher listed (both
    servers allow them all, the client forces one), the "uploads" measure;
    with --stress N, beside stress-ng's N CPU workers on the processors the
    servers and the client are not pinned to: the loaded machine a user's
    upload meets.

OpenSSH's server needs a local account: run as root, the benchmark makes
one of its own (a yescrypt password, a home in the temporary folder) and
removes it at the end; else it says so and stops with status 77.

Usually run as `cmake --build build --target sftp_bench`; directly:
  sftp_bench.py --server build/tests/server/OrvaFtpServerCoreDev
      --program build/programs/OrvaFtpServer/OrvaFtpServer
      --admin build/programs/orva-ftpd-admin/orva-ftpd-admin --dist dist
      [--size 512] [--seconds 5] [--rounds 3]
"""

import argparse
import multiprocessing
import os
import pwd
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

import logging

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "service"))
import bench_peers  # noqa: E402
import server_bench  # noqa: E402
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402

try:
    import paramiko
except ImportError:
    paramiko = None

USER = "orvabench"
PASSWORD = "b3nch-Sftp-pw"
SMALL = 1024
MIB = 1 << 20
MAC = "hmac-sha2-256"
KEX = "curve25519-sha256,curve25519-sha256@libssh.org"
# paramiko's name of the same key exchange.
PARAMIKO_KEX = "curve25519-sha256@libssh.org"
WAIT = 60.0

if paramiko is not None:
    # A session the benchmark closes is no news for standard error.
    logging.getLogger("paramiko").setLevel(logging.CRITICAL)


class Server:
    """One server under measure: its name, port, home folder (where the
    files are) and the processes that serve its sessions."""

    def __init__(self, name, port, home, processes):
        self.name, self.port, self.home, self.processes = name, port, home, processes

    def pss_kib(self):
        total = 0
        for pid in self.processes():
            try:
                total += smaps_pss(pid)
            except OSError:
                pass
        return total


def pinned(command, cpus):
    """The command on the processors named (taskset), or as it is."""
    return ["taskset", "-c", cpus] + command if cpus else command


def start_ours(tree, notify, cpus):
    """OrvaFtpServer --service from the tree's bin folder, as the tests run
    it, its standard error (a line a request) to a file: a reader of it in
    this process would take the client's time."""
    env = dict(os.environ, NOTIFY_SOCKET=notify.path, DISPLAY=":93")
    env.pop("ORVA_HEADLESS", None)
    with open(os.path.join(tree.base, "service-stderr.txt"), "wb") as stderr:
        return subprocess.Popen(pinned([tree.service_program, "--service"], cpus),
                                cwd=os.path.join(tree.program, "bin"), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)


def stop(process):
    if process is not None and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        process.wait(WAIT)


def smaps_pss(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def connect(port, cipher):
    """A paramiko transport logged in by password, the algorithms forced."""
    transport = paramiko.Transport(("127.0.0.1", port))
    options = transport.get_security_options()
    options.ciphers = (cipher,)
    options.digests = (MAC,)
    options.kex = (PARAMIKO_KEX,)
    try:
        transport.start_client(timeout=WAIT)
    except paramiko.SSHException as error:
        raise RuntimeError("port %d: %s" % (port, error)) from error
    transport.auth_password(USER, PASSWORD)
    return transport


def small_files(server, options):
    """1 KiB files a second down and up, each with the server's CPU per
    file (its processes, the session's included, read while the session is
    open) and the client's share of its processor (this process, which is
    paramiko's: near 100 % the row is the client's rate)."""
    transport = connect(server.port, options.cipher)
    sftp = paramiko.SFTPClient.from_transport(transport)
    payload = os.urandom(SMALL)

    def download():
        with sftp.open("small.bin", "rb") as f:
            if len(f.read(SMALL + 1)) != SMALL:
                raise RuntimeError("a short 1 KiB file from " + server.name)

    def upload():
        with sftp.open("up.bin", "wb") as f:
            f.write(payload)

    figures = []
    for step in (download, upload):
        listener = server.processes()[0]
        cpu = server_bench.tree_cpu_seconds(listener)
        used = resource.getrusage(resource.RUSAGE_SELF)
        start = time.monotonic()
        count = rate_count(options.seconds, step)
        elapsed = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_SELF)
        cpu = server_bench.tree_cpu_seconds(listener) - cpu
        client = after.ru_utime + after.ru_stime - used.ru_utime - used.ru_stime
        figures += [count / elapsed, 1e6 * cpu / count, 100 * client / elapsed]
    sftp.close()
    transport.close()
    return tuple(figures)


def rate_count(seconds, step):
    count = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for _ in range(10):
            step()
        count += 10
    return count


def openssh_sftp(server, options, lines, cipher=None):
    """OpenSSH's sftp in batch mode: (the seconds the whole command took,
    the client's share of one processor over them: sftp and its ssh, which
    it waits for, so that their times come whole to this process's
    children)."""
    batch = os.path.join(options.work, "batch")
    with open(batch, "w") as f:
        f.write("\n".join(lines) + "\n")
    env = dict(os.environ, SSHPASS=PASSWORD)
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    # BatchMode=no before -b, which asks for batch mode itself (the first
    # setting wins): the password comes through sshpass.
    command = ["sshpass", "-e"] + pinned(["sftp"], options.client_cpu) + ["-P", str(server.port), "-o", "BatchMode=no",
               "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
               "-o", "Ciphers=" + (cipher or options.cipher), "-o", "MACs=" + MAC, "-o", "KexAlgorithms=" + KEX,
               "-o", "PubkeyAuthentication=no", "-o", "LogLevel=ERROR", "-b", batch, "%s@127.0.0.1" % USER]
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=WAIT * 20,
                          start_new_session=True)
    elapsed = time.monotonic() - start
    if done.returncode != 0:
        raise RuntimeError("sftp against %s: %s" % (server.name, done.stderr.decode(errors="replace")))
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    client = after.ru_utime + after.ru_stime - used.ru_utime - used.ru_stime
    return elapsed, 100 * client / elapsed


def server_cpu_seconds(server):
    """CPU seconds of the server's processes, with those they reaped: an
    sshd session's processes are waited for until their listener has
    reaped them, so that what they used is counted whole."""
    listener = server.processes()[0]
    end = time.monotonic() + WAIT
    while bench_peers.descendants(listener) and time.monotonic() < end:
        time.sleep(0.05)
    return server_bench.tree_cpu_seconds(listener)


def large_files(server, options):
    local = os.path.join(options.work, "down.bin")
    before = server_cpu_seconds(server)
    down, down_client = openssh_sftp(server, options, ["get large.bin " + local])
    down_cpu = server_cpu_seconds(server) - before
    if os.path.getsize(local) != options.size * MIB:
        raise RuntimeError("a short large file from " + server.name)
    os.unlink(local)
    before = server_cpu_seconds(server)
    up, up_client = openssh_sftp(server, options, ["put %s up-large.bin" % options.source])
    up_cpu = server_cpu_seconds(server) - before
    uploaded = os.path.join(server.home, "up-large.bin")
    if os.path.getsize(uploaded) != options.size * MIB:
        raise RuntimeError("a short upload to " + server.name)
    # A new file each round: writing over the last one would measure the
    # file system's truncation.
    os.unlink(uploaded)
    return (options.size / down, 1000 * down_cpu / options.size, down_client, options.size / up,
            1000 * up_cpu / options.size, up_client)


def cipher_uploads(server, options):
    """One --size MiB upload in each of --ciphers, the client forcing it:
    MiB per second, the server's CPU ms per MiB and the client's share of
    its processor, cipher after cipher."""
    figures = ()
    for cipher in options.ciphers:
        before = server_cpu_seconds(server)
        up, client = openssh_sftp(server, options, ["put %s up-large.bin" % options.source], cipher)
        cpu = server_cpu_seconds(server) - before
        uploaded = os.path.join(server.home, "up-large.bin")
        if os.path.getsize(uploaded) != options.size * MIB:
            raise RuntimeError("a short %s upload to %s" % (cipher, server.name))
        os.unlink(uploaded)
        figures += (options.size / up, 1000 * cpu / options.size, client)
    return figures


def cipher_upload_measure(ciphers):
    labels, better = (), ()
    for cipher in ciphers:
        labels += ("upload MiB/s " + cipher.split("@")[0], "  server CPU ms per MiB", "  client's processor %")
        better += (True, False, True)
    return ("uploads", cipher_uploads, labels, better)


def start_stress(options):
    """stress-ng's CPU workers on every processor but the servers' and the
    client's: the load beside which a loaded row is measured."""
    if not options.stress:
        return None
    if shutil.which("stress-ng") is None:
        raise RuntimeError("--stress needs stress-ng")
    taken = set()
    for cpus in (options.server_cpu, options.client_cpu):
        taken |= {int(c) for c in cpus.split(",") if c}
    others = sorted(set(range(os.cpu_count())) - taken)
    if not others:
        raise RuntimeError("--stress: no processor left beside the servers' and the client's")
    print("stress-ng: %d CPU workers on processors %s" % (options.stress, ",".join(map(str, others))), flush=True)
    return subprocess.Popen(["stress-ng", "--cpu", str(options.stress), "--taskset", ",".join(map(str, others)),
                             "--quiet"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def stop_stress(process):
    if process is not None and process.poll() is None:
        # Its workers are its own children, in its own session.
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(WAIT)


def login_loop(port, cipher, deadline, counts):
    done = 0
    while time.monotonic() < deadline:
        transport = connect(port, cipher)
        paramiko.SFTPClient.from_transport(transport).close()
        transport.close()
        done += 1
    counts.put(done)


def logins(server, options):
    counts = multiprocessing.Queue()
    start = time.monotonic()
    deadline = start + options.seconds
    workers = [multiprocessing.Process(target=login_loop, args=(server.port, options.cipher, deadline, counts))
               for _ in range(options.clients)]
    for worker in workers:
        worker.start()
    total = sum(counts.get(timeout=WAIT + options.seconds) for _ in workers)
    for worker in workers:
        worker.join(WAIT)
    return (total / (time.monotonic() - start),)


def idle_memory(server, options):
    """KiB of PSS each idle logged-in session adds."""
    before = server.pss_kib()
    sessions = []
    try:
        for _ in range(options.idle):
            transport = connect(server.port, options.cipher)
            sessions.append((transport, paramiko.SFTPClient.from_transport(transport)))
        # Every session has answered a request: it is there and idle.
        for _, sftp in sessions:
            sftp.stat(".")
        after = server.pss_kib()
    finally:
        for transport, sftp in sessions:
            sftp.close()
            transport.close()
    return ((after - before) / options.idle,)


# name, function, the labels of its figures, whether more is better
MEASURES = (
    ("small", small_files, ("1 KiB downloads/s", "  server CPU us per file", "  client's processor %",
                            "1 KiB uploads/s", "  server CPU us per file", "  client's processor %"),
     (True, False, True, True, False, True)),
    # The client's share of its processor: near 100 % the row is the
    # client's rate, whichever server it meets.
    ("large", large_files, ("large download MiB/s", "  server CPU ms per MiB", "  client's processor %",
                            "large upload MiB/s", "  server CPU ms per MiB", "  client's processor %"),
     (True, False, True, True, False, True)),
    ("logins", logins, ("password logins/s",), True),
    ("idle", idle_memory, ("PSS per idle session KiB",), False),
)


def make_user(home):
    """The local account OpenSSH's server logs in: a yescrypt password as
    ours has, a home of the benchmark's own."""
    subprocess.run(["useradd", "-M", "-d", home, "-s", "/usr/sbin/nologin", USER], check=True)
    subprocess.run(["chpasswd", "-c", "YESCRYPT"], input=("%s:%s\n" % (USER, PASSWORD)).encode(), check=True)
    entry = pwd.getpwnam(USER)
    return entry.pw_uid, entry.pw_gid


def start_sshd(work, home, port, cipher, cpus):
    key = os.path.join(work, "ssh_host_ed25519_key")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
    config = os.path.join(work, "sshd_config")
    with open(config, "w") as f:
        f.write("\n".join([
            "Port %d" % port, "ListenAddress 127.0.0.1", "HostKey " + key,
            "PidFile " + os.path.join(work, "sshd.pid"), "AllowUsers " + USER, "PermitRootLogin no",
            "PasswordAuthentication yes", "PubkeyAuthentication no", "KbdInteractiveAuthentication no",
            "AuthorizedKeysFile none", "UsePAM no", "UseDNS no", "StrictModes no",
            # No bound of its own below the benchmark's concurrency.
            "MaxStartups 1000", "Ciphers " + cipher, "MACs " + MAC, "KexAlgorithms " + KEX,
            "Subsystem sftp internal-sftp", "ForceCommand internal-sftp", "LogLevel ERROR", ""]))
    return subprocess.Popen(pinned(["/usr/sbin/sshd", "-D", "-e", "-f", config], cpus), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def wait_listening(port, process, name):
    end = time.monotonic() + WAIT
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as sock:
                if sock.recv(4).startswith(b"SSH-"):
                    return
        except OSError:
            pass
        if process.poll() is not None:
            said = process.stderr.read().decode(errors="replace") if process.stderr else "(see its standard error)"
            raise RuntimeError("%s ended: %s" % (name, said))
        if time.monotonic() > end:
            raise RuntimeError(name + " does not listen")
        time.sleep(0.05)


def lay_files(home, source, size, owner=None):
    os.makedirs(home, exist_ok=True)
    h.write_file(os.path.join(home, "small.bin"), os.urandom(SMALL))
    # The same large file, linked: both servers read the same cached pages.
    os.link(source, os.path.join(home, "large.bin"))
    if owner is not None:
        for name in ("", "small.bin"):
            os.chown(os.path.join(home, name), *owner)


def show(label, ours, theirs, more_better):
    ratio = (ours / theirs if more_better else theirs / ours) if ours and theirs else 0
    print("  %-28s ours %10.1f  OpenSSH %10.1f  ours/OpenSSH %5.2f%s" % (
        label, ours, theirs, ratio, "" if more_better else " (less is better: OpenSSH/ours)"), flush=True)


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=512, help="MiB of the large file")
    parser.add_argument("--seconds", type=float, default=5.0, help="seconds of each rate measure")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of every measure on both")
    parser.add_argument("--clients", type=int, default=4, help="concurrent clients of the logins")
    parser.add_argument("--idle", type=int, default=50, help="idle sessions of the memory measure")
    parser.add_argument("--cipher", default="aes128-ctr", help="the cipher forced on both")
    parser.add_argument("--ciphers", default="",
                        help="comma-separated ciphers of the uploads measure (one upload in each; both servers "
                             "allow them all, the client forces one)")
    parser.add_argument("--stress", type=int, default=0,
                        help="stress-ng CPU workers on the processors other than --server-cpu and --client-cpu")
    parser.add_argument("--only", default="", help="comma-separated measures: small,large,logins,idle,uploads")
    parser.add_argument("--server-cpu", default="", help="processors of both servers (taskset), e.g. 6")
    parser.add_argument("--client-cpu", default="", help="processors of the sftp client (taskset), e.g. 7")
    # The programs and the dist folder, as the service tests take them.
    return s.parse_arguments(parser)


def main():
    options = parse_arguments()
    if paramiko is None:
        print("sftp_bench: needs Debian's python3-paramiko (run with /usr/bin/python3)")
        return 77
    missing = [p for p in ("sshpass", "sftp", "ssh-keygen", "useradd", "chpasswd")
               if shutil.which(p) is None] + [p for p in ("/usr/sbin/sshd",) if not os.path.exists(p)]
    if missing:
        print("sftp_bench: missing " + " ".join(missing))
        return 77
    if os.geteuid() != 0:
        print("sftp_bench: OpenSSH's server needs a local account of its own, which only root may make: skipped")
        return 77
    try:
        pwd.getpwnam(USER)
        print("sftp_bench: a local account %s is already there (another run?): skipped" % USER)
        return 77
    except KeyError:
        pass
    if options.client_cpu:
        # paramiko's client is this process: its threads on the client's
        # processors, away from the servers'.
        os.sched_setaffinity(0, {int(c) for c in options.client_cpu.split(",")})
    options.ciphers = [c for c in options.ciphers.split(",") if c]
    measures = MEASURES + ((cipher_upload_measure(options.ciphers),) if options.ciphers else ())
    chosen = [m for m in measures if not options.only or m[0] in options.only.split(",")]
    # The servers allow every cipher a measure forces.
    allowed = ",".join(dict.fromkeys([options.cipher] + options.ciphers))
    # Room for every idle session and every login client at once.
    tree = h.Tree(options, [h.Account(USER, PASSWORD, "/" + USER)],
                  user_number=options.idle + options.clients + 10)
    options.work = os.path.join(tree.base, "bench")
    os.makedirs(options.work)
    os.chmod(tree.base, 0o755)
    options.source = os.path.join(options.work, "large.bin")
    with open(options.source, "wb") as f:
        block = os.urandom(MIB)
        for _ in range(options.size):
            f.write(block)
    os.chmod(options.source, 0o644)
    made_run = not os.path.isdir("/run/sshd")
    service = notify = sshd = stress = None
    user_made = False
    try:
        ours_home = os.path.join(tree.root, USER)
        lay_files(ours_home, options.source, options.size)
        theirs_home = os.path.join(tree.base, "openssh-home")
        # Removed at the end even when making it fails half-way.
        user_made = True
        owner = make_user(theirs_home)
        lay_files(theirs_home, options.source, options.size, owner)
        s.install_programs(tree, options)
        tree.write_config()
        ours_port = h.free_port()
        for words in (("settings", "set", "sftp-port", str(ours_port)),
                      ("settings", "set", "sftp-ciphers", allowed)):
            code, out, err = s.admin(tree, *words)
            if code != 0:
                raise RuntimeError(" ".join(words) + ": " + err)
        notify = s.NotifySocket(tree.base)
        service = start_ours(tree, notify, options.server_cpu)
        notify.wait_for("READY=1")
        wait_listening(ours_port, service, "OrvaFtpServer")
        if made_run:
            os.makedirs("/run/sshd", mode=0o755)
        theirs_port = h.free_port()
        sshd = start_sshd(options.work, theirs_home, theirs_port, allowed, options.server_cpu)
        wait_listening(theirs_port, sshd, "sshd")
        print("ours on port %d, OpenSSH on port %d" % (ours_port, theirs_port), flush=True)
        ours = Server("ours", ours_port, ours_home, lambda: [service.pid])
        theirs = Server("OpenSSH", theirs_port, theirs_home,
                        lambda: [sshd.pid] + bench_peers.descendants(sshd.pid))
        stress = start_stress(options)
        print("SFTP on loopback, cipher %s, %s MiB large file, %d rounds of %.0f s, load average %s" % (
            allowed, options.size, options.rounds, options.seconds,
            " ".join("%.1f" % v for v in os.getloadavg())), flush=True)
        for name, function, labels, more_better in chosen:
            figures = {"ours": [], "OpenSSH": []}
            for number in range(options.rounds):
                order = (ours, theirs) if number % 2 == 0 else (theirs, ours)
                for server in order:
                    figures[server.name].append(function(server, options))
            for index, label in enumerate(labels):
                better = more_better[index] if isinstance(more_better, tuple) else more_better
                show(label, statistics.median(f[index] for f in figures["ours"]),
                     statistics.median(f[index] for f in figures["OpenSSH"]), better)
        print("load average at the end %s" % " ".join("%.1f" % v for v in os.getloadavg()), flush=True)
    finally:
        stop_stress(stress)
        stop(sshd)
        stop(service)
        if made_run:
            try:
                os.rmdir("/run/sshd")
            except OSError:
                pass  # not there, or another sshd uses it now
        if user_made:
            subprocess.run(["userdel", USER], check=False)
        s.finish(None, notify, tree)
    return 0


if __name__ == "__main__":
    sys.exit(main())
