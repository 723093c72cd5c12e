#!/usr/bin/env python3
"""Loopback benchmark of the server core, run through OrvaFtpServerCoreDev.

The server runs as installed: a data tree laid out from dist/ in a temporary
folder, one account, the numbered log written at its ordinary level (the
tree's OrvaLogLevel.txt). Python's ftplib is the client. Measures and prints:
  - 1 KiB downloads and uploads one after another on one session (passive);
  - NOOP and SIZE round trips on one session;
  - LIST of a folder of 1,000 entries on one session;
  - one large download: its rate, and the server's CPU seconds for it; the
    same under TLS (AUTH TLS, PROT P: explicit FTPS), for which the tree has
    TLS on (not required, so the other measures stay in clear text), and
    NOOP round trips under TLS;
  - the server's memory per session with many idle logged-in sessions, and
    the CPU it spends while they wait;
  - sessions per second (log in, PWD, LIST, RETR of 1 KiB, QUIT) with many
    concurrent clients, and the failures among them;
  - a long loop of 1 KiB downloads on one session (60 s): the rate of its
    first and of its last 10 s, so a server that slows with uptime shows;
  - with "--only policy": NOOP round trips and 1 KiB downloads of the same
    account without and with a policy (operations denied, folder rules, a
    quota), interleaved, so that what a policy costs a command shows.

The defender runs at its defaults (--defender on), or scores every client
(scored: loopback off its allow list, no per-address limit, so that every
session goes through its counts), or is off: the sessions a second with
each show what it costs.

With --compare, a common FTP server from Debian's packages (pure-ftpd) runs
beside it on loopback with the same files and account: every measure runs on
both, interleaved (ours, theirs, theirs, ours), with the same client, and
each line shows both figures and their ratio. A second pure-ftpd, with TLS
on (a self-signed certificate made with openssl), is the peer of the TLS
measures. The benchmark installs
pure-ftpd with apt-get when it is missing and it runs as root; otherwise
`apt-get install pure-ftpd` first. pure-ftpd's server CPU is that of its
master and session processes together.

Usually run as `cmake --build build --target server_bench` (it passes
--compare), which builds OrvaFtpServerCoreDev first; directly:
  server_bench.py --server build/tests/server/OrvaFtpServerCoreDev --dist dist [--compare]
"""

import argparse
import ctypes
import ftplib
import io
import multiprocessing
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import types
import warnings
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "server"))
import serverharness as h  # noqa: E402

USER = "bench"
PASSWORD = "b3nch-pw"
SMALL = 1024
LISTED = 1000
MIB = 1 << 20
TIMEOUT = 60.0
# The measures --only chooses among, in the order they run; those of
# EXTRA_MEASURES run only when named.
MEASURES = ("small", "trips", "large", "list", "nlst", "mlsd", "tls-large", "tls-trips", "idle",
            "sessions", "loop", "policy")
EXTRA_MEASURES = ("nlst", "mlsd", "policy")
POLICIED = "policied"


def stat_fields(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    """User and system seconds the process has used so far (all threads)."""
    fields = stat_fields(pid)
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def children(pid):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if int(stat_fields(int(name))[1]) == pid:
                    found.append(int(name))
            except (OSError, IndexError, ValueError):
                pass
    return found


def tree_cpu_seconds(pid):
    """CPU seconds of a process, its live children and those it reaped."""
    fields = stat_fields(pid)
    ticks = os.sysconf("SC_CLK_TCK")
    total = sum(int(fields[i]) for i in (11, 12, 13, 14)) / ticks
    for child in children(pid):
        try:
            total += cpu_seconds(child)
        except OSError:
            pass
    return total


def status_value(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Server:
    """One server under measure: its name, port and how to read its CPU."""

    def __init__(self, name, pid, port, cpu):
        self.name = name
        self.pid = pid
        self.port = port
        self.cpu = cpu


def policy_trips(port, seconds, user):
    """NOOP round trips and 1 KiB downloads of one account's session."""
    ftp = ftplib.FTP()
    ftp.connect(h.HOST, port, timeout=h.IO_TIMEOUT)
    ftp.login(user, PASSWORD)
    noop = rate(seconds, lambda: ftp.sendcmd("NOOP"))
    downloads = rate(seconds, lambda: ftp.retrbinary("RETR small.bin", lambda block: None))
    ftp.quit()
    return noop, downloads


def give_policy(tree, name):
    """The account's policy as account.xml holds it: rename and delete
    denied, two folder rules, a quota."""
    root = h.parse_xml(tree.account_path)
    for account in root.iter("account"):
        if account.findtext("name") != name:
            continue
        account.find("permission").text = str(32 | 64)
        for element, text in (("folderRules", "/in=upload,list\n/pub=download,list"),
                              ("quotaBytes", str(1 << 30)), ("quotaFiles", "100000")):
            import xml.etree.ElementTree as ET
            ET.SubElement(account, element).text = text
    h.write_xml(tree.account_path, root)


def session(port, tls=False):
    if tls:
        ftp = h.login_tls(port, USER, PASSWORD)
    else:
        ftp = ftplib.FTP()
        ftp.connect(h.HOST, port, timeout=TIMEOUT)
        ftp.login(USER, PASSWORD)
    ftp.voidcmd("TYPE I")
    return ftp


def rate(seconds, step):
    """Calls step in a loop for about seconds; answers calls per second."""
    count = 0
    start = time.monotonic()
    deadline = start + seconds
    while time.monotonic() < deadline:
        for _ in range(20):
            step()
        count += 20
    return count / (time.monotonic() - start)


def small_transfers(port, seconds, upload_name="up.bin"):
    ftp = session(port)
    sink = []
    downloads = rate(seconds, lambda: ftp.retrbinary("RETR small.bin", sink.append))
    payload = os.urandom(SMALL)
    uploads = rate(seconds, lambda: ftp.storbinary("STOR " + upload_name, io.BytesIO(payload)))
    ftp.quit()
    return downloads, uploads


def round_trips(port, seconds):
    ftp = session(port)
    noop = rate(seconds, lambda: ftp.sendcmd("NOOP"))
    size = rate(seconds, lambda: ftp.sendcmd("SIZE small.bin"))
    ftp.quit()
    return noop, size


def listings(port, seconds, folder, command="LIST"):
    """LIST (or NLST, MLSD) of a folder, one session: listings per second."""
    ftp = session(port)
    lines = []
    per_second = rate(seconds, lambda: ftp.retrlines(command + " " + folder, lines.append))
    ftp.quit()
    return (per_second,)


def tls_round_trips(port, seconds):
    ftp = session(port, tls=True)
    noop = rate(seconds, lambda: ftp.sendcmd("NOOP"))
    ftp.quit()
    return (noop,)


def large_download(server, size, tls=False):
    """MiB/s of one download and the server's CPU seconds for it."""
    ftp = session(server.port, tls)
    received = [0]

    def count(block):
        received[0] += len(block)

    before = server.cpu()
    start = time.monotonic()
    ftp.retrbinary("RETR large.bin", count, blocksize=MIB)
    elapsed = time.monotonic() - start
    used = server.cpu() - before
    ftp.quit()
    if received[0] != size:
        raise RuntimeError("received %d of %d bytes" % (received[0], size))
    return size / MIB / elapsed, used


def idle_sessions(pid, port, count):
    """KiB of resident memory per idle logged-in session, the threads the
    server runs while they wait, and its CPU seconds over 10 s of it."""
    time.sleep(1)
    before = status_value(pid, "VmRSS")
    clients = []
    try:
        for _ in range(count):
            raw = h.Raw(port, timeout=TIMEOUT)
            clients.append(raw)
            raw.reply()
            raw.command("USER " + USER)
            if raw.command("PASS " + PASSWORD)[0] != "230":
                raise RuntimeError("login refused")
        time.sleep(1)
        after = status_value(pid, "VmRSS")
        threads = status_value(pid, "Threads")
        used = cpu_seconds(pid)
        time.sleep(10)
        used = cpu_seconds(pid) - used
    finally:
        for raw in clients:
            raw.close()
    return (after - before) / count, threads, used


def client_process(port, clients, seconds, start_at, done, failures):
    """clients threads, each running whole sessions back to back."""
    stop_at = start_at + seconds
    counts = [0] * clients
    errors = [0] * clients

    def loop(index):
        while time.time() < start_at:
            time.sleep(0.01)
        while time.time() < stop_at:
            try:
                ftp = ftplib.FTP()
                ftp.connect(h.HOST, port, timeout=TIMEOUT)
                try:
                    ftp.login(USER, PASSWORD)
                    ftp.pwd()
                    ftp.retrlines("LIST", lambda line: None)
                    ftp.retrbinary("RETR small.bin", lambda block: None)
                    ftp.quit()
                    if time.time() <= stop_at:
                        counts[index] += 1
                finally:
                    ftp.close()
            except (OSError, EOFError, ftplib.Error):
                errors[index] += 1

    threads = [threading.Thread(target=loop, args=(i,)) for i in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    with done.get_lock():
        done.value += sum(counts)
    with failures.get_lock():
        failures.value += sum(errors)


def session_rate(port, clients, seconds, processes):
    """Whole sessions per second with clients concurrent clients, spread over
    a few client processes so that the client is not the bottleneck."""
    done = multiprocessing.Value("l", 0)
    failures = multiprocessing.Value("l", 0)
    start_at = time.time() + 1.0 + clients / 200.0
    shares = [clients // processes + (1 if i < clients % processes else 0)
              for i in range(processes)]
    workers = [multiprocessing.Process(target=client_process,
                                       args=(port, share, seconds, start_at, done, failures))
               for share in shares if share > 0]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(seconds + 3 * TIMEOUT)
    return done.value / seconds, done.value, failures.value


def download_loop(port, seconds, window):
    """1 KiB downloads back to back on one session for seconds: the rates of
    the first and of the last window seconds."""
    ftp = session(port)
    sink = []
    stamps = []
    start = time.monotonic()
    deadline = start + seconds
    while time.monotonic() < deadline:
        ftp.retrbinary("RETR small.bin", sink.append)
        sink.clear()
        stamps.append(time.monotonic())
    ftp.quit()
    end = stamps[-1] if stamps else start
    first = sum(1 for t in stamps if t - start <= window) / window
    last = sum(1 for t in stamps if end - t < window) / window
    return first, last


def interleaved(servers, measure):
    """measure(server) on each server, in the order A B B A (so that a
    drift of the machine's load weighs on both alike); the mean of the two
    runs of each, in the order of servers. measure answers a tuple."""
    order = servers + servers[::-1] if len(servers) > 1 else servers
    results = {}
    for server in order:
        results.setdefault(server.name, []).append(measure(server))
    means = []
    for server in servers:
        runs = results[server.name]
        means.append(tuple(sum(values) / len(runs) for values in zip(*runs)))
    return means


def show(label, unit, values, better_high=True, form="%8.0f"):
    """One line: the figure of each server and, with two, their ratio (ours
    over theirs)."""
    text = "%-34s" % (label + ":")
    text += "  ".join((form % v) + " " + unit for v in values)
    if len(values) == 2 and values[1]:
        text += "   ratio %.2f" % (values[0] / values[1])
    print(text, flush=True)


def ensure_pure_ftpd():
    """The pure-ftpd program, installed with apt-get when missing and
    allowed; None (with a note) otherwise."""
    program = shutil.which("pure-ftpd") or ("/usr/sbin/pure-ftpd"
                                            if os.path.exists("/usr/sbin/pure-ftpd") else None)
    if program is None and os.geteuid() == 0 and shutil.which("apt-get"):
        print("installing pure-ftpd with apt-get ...", flush=True)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "install", "-y", "pure-ftpd"], env=env,
                       stdout=subprocess.DEVNULL, check=False)
        program = shutil.which("pure-ftpd") or ("/usr/sbin/pure-ftpd"
                                                if os.path.exists("/usr/sbin/pure-ftpd") else None)
    if program is None:
        print("pure-ftpd is not installed: run `apt-get install pure-ftpd` (as root) for the "
              "side-by-side figures", flush=True)
    return program


class PureFtpd:
    """pure-ftpd on a free loopback port, serving home with the benchmark's
    account (a virtual user of its own password database)."""

    def __init__(self, program, home, connections, tls=False):
        self.folder = tempfile.mkdtemp(prefix="bench-pure-")
        passwd = os.path.join(self.folder, "pureftpd.passwd")
        database = os.path.join(self.folder, "pureftpd.pdb")
        owner = os.stat(home)
        subprocess.run(["pure-pw", "useradd", USER, "-u", str(owner.st_uid), "-g",
                        str(owner.st_gid), "-d", home, "-f", passwd],
                       input=(PASSWORD + "\n" + PASSWORD + "\n").encode(), check=True,
                       stdout=subprocess.DEVNULL)
        # The same salted hash as our accounts hold (yescrypt at libxcrypt's
        # default cost, the form of /etc/shadow), so that a login costs both
        # servers alike; pure-pw's own is slower still.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            import crypt
        libcrypt = ctypes.CDLL("libcrypt.so.1")
        libcrypt.crypt_gensalt.restype = ctypes.c_char_p
        setting = libcrypt.crypt_gensalt(b"$y$", 0, None, 0).decode()
        with open(passwd) as f:
            fields = f.read().strip().split(":")
        fields[1] = crypt.crypt(PASSWORD, setting)
        with open(passwd, "w") as f:
            f.write(":".join(fields) + "\n")
        subprocess.run(["pure-pw", "mkdb", database, "-f", passwd], check=True,
                       stdout=subprocess.DEVNULL)
        # With TLS: a self-signed certificate of its own, and sessions in
        # clear text accepted too (-Y 1), as our tree offers TLS.
        secure = []
        if tls:
            certificate = os.path.join(self.folder, "pure-ftpd.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=" + h.HOST, "-keyout", certificate, "-out", certificate],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            secure = ["-Y", "1", "-2", certificate]
        self.port = h.free_port()
        self.process = subprocess.Popen(
            [program, "-S", "%s,%d" % (h.HOST, self.port), "-l", "puredb:" + database,
             "-E", "-H", "-A", "-4", "-f", "none", "-u", "0", "-c", str(connections),
             "-C", str(connections), "-p", "49152:65534"] + secure,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection((h.HOST, self.port), timeout=5).close()
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise RuntimeError("pure-ftpd did not start")
                time.sleep(0.05)

    def cpu(self):
        return tree_cpu_seconds(self.process.pid)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def describe_machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = os.getloadavg()
    return "%d processors, %s; load average %.2f %.2f %.2f" % (os.cpu_count(), model, *load)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="path of OrvaFtpServerCoreDev")
    parser.add_argument("--dist", required=True, help="the repository's dist folder")
    parser.add_argument("--seconds", type=float, default=5, help="length of each rate measure")
    parser.add_argument("--large-mib", type=int, default=512)
    parser.add_argument("--idle-sessions", type=int, default=500)
    parser.add_argument("--clients", default="100,500",
                        help="comma-separated numbers of concurrent clients")
    parser.add_argument("--client-processes", type=int, default=4)
    parser.add_argument("--loop-seconds", type=float, default=60,
                        help="length of the long 1 KiB download loop (0: none)")
    parser.add_argument("--compare", action="store_true",
                        help="measure pure-ftpd beside it, interleaved")
    parser.add_argument("--defender", choices=("on", "scored", "off"), default="on",
                        help="the defender at its defaults (on: loopback is on its allow list), "
                             "scoring every client (scored: no allow list, no per-address limit), or off")
    parser.add_argument("--only", default="",
                        help="comma-separated measures to run, of: " + ", ".join(MEASURES) +
                        " (default: all but " + ", ".join(EXTRA_MEASURES) + ")")
    arguments = parser.parse_args()
    only = [n for n in arguments.only.split(",") if n]
    unknown = [n for n in only if n not in MEASURES]
    if unknown:
        parser.error("unknown measure: %s" % ", ".join(unknown))

    def wanted(measure):
        return measure in only if only or measure in EXTRA_MEASURES else True
    client_counts = [int(n) for n in arguments.clients.split(",") if n]
    most = max(client_counts + [arguments.idle_sessions])

    # Time-outs far above anything a measure waits for.
    h.CONTROL_TIMEOUT = 300
    h.DATA_TIMEOUT = 120
    options = types.SimpleNamespace(server=os.path.abspath(arguments.server),
                                    dist=os.path.abspath(arguments.dist), curl="")
    tree = h.Tree(options, [h.Account(USER, PASSWORD, "/" + USER, ""),
                            h.Account(POLICIED, PASSWORD, "/" + USER, "")], user_number=most + 50, tls={},
                  defender=arguments.defender != "off")
    give_policy(tree, POLICIED)
    if arguments.defender == "scored":
        h.write_defender_settings(tree.data, {"allowList": "", "perAddressLimit": 0})
    print("the defender: %s" % arguments.defender, flush=True)
    other = None
    other_tls = None
    try:
        home = os.path.join(tree.root, USER)
        os.makedirs(home)
        h.write_file(os.path.join(home, "small.bin"), os.urandom(SMALL))
        # Real bytes: a sparse file would be read as zero-filled holes,
        # which costs the kernel more than copying cached data.
        block = os.urandom(MIB)
        with open(os.path.join(home, "large.bin"), "wb") as f:
            for _ in range(arguments.large_mib if wanted("large") or wanted("tls-large") else 0):
                f.write(block)
        for index in range(20):
            h.write_file(os.path.join(home, "listed-%02d.txt" % index), b"x" * index)
        many = os.path.join(home, "many")
        os.makedirs(many)
        for index in range(LISTED):
            h.write_file(os.path.join(many, "entry-%04d.txt" % index), b"x" * (index % 100))
        tree.start()
        ours = Server("ours", tree.process.pid, tree.port,
                      lambda: cpu_seconds(tree.process.pid))
        servers = [ours]
        tls_servers = [ours]
        if arguments.compare:
            program = ensure_pure_ftpd()
            if program is not None:
                if os.geteuid() == 0:
                    # pure-ftpd serves no root account: the files go to nobody.
                    for folder, names, files in os.walk(home):
                        for name in [folder] + [os.path.join(folder, n) for n in files]:
                            os.chown(name, 65534, 65534)
                other = PureFtpd(program, home, most + 50)
                servers.append(Server("pure-ftpd", other.process.pid, other.port, other.cpu))
                if wanted("tls-large") or wanted("tls-trips"):
                    other_tls = PureFtpd(program, home, most + 50, tls=True)
                    tls_servers.append(Server("pure-ftpd TLS", other_tls.process.pid,
                                              other_tls.port, other_tls.cpu))
        print("machine: %s" % describe_machine(), flush=True)
        print("servers: %s (ports %s); the log at the tree's level"
              % (", ".join(s.name for s in servers), ", ".join(str(s.port) for s in servers)),
              flush=True)
        if len(servers) > 1:
            print("figures: ours, then pure-ftpd's; ratio = ours / pure-ftpd's", flush=True)
        half = arguments.seconds / 2 if len(servers) > 1 else arguments.seconds

        if wanted("small"):
            transfers = interleaved(servers, lambda s: small_transfers(s.port, half,
                                                                       "up-%s.bin" % s.name))
            show("1 KiB downloads, one session", "/s", [t[0] for t in transfers])
            show("1 KiB uploads, one session", "/s", [t[1] for t in transfers])
        if wanted("trips"):
            trips = interleaved(servers, lambda s: round_trips(s.port, half))
            show("NOOP round trips, one session", "/s", [t[0] for t in trips])
            show("SIZE round trips, one session", "/s", [t[1] for t in trips])
        if wanted("large"):
            large = interleaved(servers, lambda s: large_download(s, arguments.large_mib * MIB))
            show("download of %d MiB" % arguments.large_mib, "MiB/s", [t[0] for t in large],
                 form="%8.1f")
            show("  server CPU for it", "s", [t[1] for t in large], form="%8.2f")
        if wanted("list"):
            listed = interleaved(servers, lambda s: listings(s.port, half, "many"))
            show("LIST of %d entries, one session" % LISTED, "/s", [t[0] for t in listed],
                 form="%8.1f")
        for command in ("NLST", "MLSD"):
            if wanted(command.lower()):
                listed = interleaved(servers, lambda s: listings(s.port, half, "many", command))
                show("%s of %d entries, one session" % (command, LISTED), "/s",
                     [t[0] for t in listed], form="%8.1f")
        # TLS (AUTH TLS, PROT P), which our tree offers without requiring it,
        # against pure-ftpd's TLS instance.
        if len(tls_servers) > 1 and (wanted("tls-large") or wanted("tls-trips")):
            print("TLS figures: ours, then pure-ftpd TLS's", flush=True)
        if wanted("tls-large"):
            secure = interleaved(tls_servers, lambda s: large_download(
                s, arguments.large_mib * MIB, tls=True))
            show("TLS download of %d MiB" % arguments.large_mib, "MiB/s", [t[0] for t in secure],
                 form="%8.1f")
            show("  server CPU for it", "s", [t[1] for t in secure], form="%8.2f")
        if wanted("tls-trips"):
            secure_trips = interleaved(tls_servers, lambda s: tls_round_trips(s.port, half))
            show("TLS NOOP round trips, one session", "/s", [t[0] for t in secure_trips])
        if wanted("idle"):
            per_session, threads, idle_cpu = idle_sessions(ours.pid, ours.port,
                                                           arguments.idle_sessions)
            print("%d idle sessions (ours): %.0f KiB per session, %d server threads, server CPU "
                  "%.2f s per 10 s" % (arguments.idle_sessions, per_session, threads, idle_cpu),
                  flush=True)
        for clients in client_counts if wanted("sessions") else []:
            rates = interleaved(servers, lambda s: session_rate(
                s.port, clients, arguments.seconds, arguments.client_processes))
            show("sessions, %d concurrent clients" % clients, "/s", [r[0] for r in rates],
                 form="%8.1f")
            print("  failures: %s" % ", ".join("%d of %d" % (r[2], r[1] + r[2]) for r in rates),
                  flush=True)
        if wanted("policy"):
            accounts = [types.SimpleNamespace(name=n) for n in (USER, POLICIED)]
            policy = interleaved(accounts, lambda a: policy_trips(ours.port, arguments.seconds, a.name))
            print("figures: the account without, then with a policy (ours)", flush=True)
            show("NOOP round trips, one session", "/s", [t[0] for t in policy])
            show("1 KiB downloads, one session", "/s", [t[1] for t in policy])
        if arguments.loop_seconds > 0 and wanted("loop"):
            window = min(10.0, arguments.loop_seconds / 2)
            first, last = download_loop(ours.port, arguments.loop_seconds, window)
            print("1 KiB downloads for %.0f s (ours): first %.0f s %.0f /s, last %.0f s %.0f /s, "
                  "last / first %.2f" % (arguments.loop_seconds, window, first, window, last,
                                         last / first if first else 0), flush=True)
        code = tree.stop()
        if code != 0:
            print("server ended with %r" % code, flush=True)
            return 1
    finally:
        if other is not None:
            other.stop()
        if other_tls is not None:
            other_tls.stop()
        tree.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
