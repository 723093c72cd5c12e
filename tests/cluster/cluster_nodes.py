"""A site of two servers behind HAProxy on one PostgreSQL store and one FTP
root (clustersite: everything real, started here): sessions through the
balancer land on both nodes, and the log names the client, not the
balancer; a node told to stop (SIGTERM) fails the health check at once,
sends new sessions elsewhere and lets its work finish before it ends: a
download held unread runs to its end, and a client mirroring hundreds of
files gets every one whole, never a 421 while it works, and its 421 only
once it has been idle; with a hundred clients at work one node is killed
(kill -9): the
sessions of the other node go on undisturbed, new sessions go to the node
left once HAProxy's check has seen the loss, no finished upload is
corrupted, the upload cut by the kill keeps the part written; the node
started again rejoins and serves.

Clients are ftplib threads: each session logs in, lists, uploads small
files and downloads them again, compared by SHA-256. Which node serves a
session shows in its passive port: each node has a range of its own."""

import ftplib
import hashlib
import io
import os
import re
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from service_api import curl  # noqa: E402

# The clients' own address: records must name it, never the balancer's.
CLIENT = "127.0.0.77"
CLIENTS = 100
DRAIN_BEGUN = 2000110
DRAIN_DONE = 2000111
# The files the mirroring client fetches while its node drains.
MIRRORED = 300


def digest(data):
    return hashlib.sha256(data).hexdigest()


def client(site):
    ftp = ftplib.FTP(encoding="cp932")
    ftp.source_address = (CLIENT, 0)
    ftp.connect(b.SITE_ADDRESS, site.front, timeout=h.IO_TIMEOUT)
    ftp.login(c.ACCOUNT, site.password)
    return ftp


def node_of_port(site, port):
    for node in site.nodes:
        if node.passive_first <= port < node.passive_first + site.passive_size:
            return node.name
    return None


def node_of_session(site, ftp):
    """The node serving the session: its passive port tells (PASV, then the
    port left unused: ABOR-free, a plain NOOP follows)."""
    _, port = ftp.makepasv()
    return node_of_port(site, port)


def check_spread(results, site):
    seen = set()
    for _ in range(6):
        ftp = client(site)
        seen.add(node_of_session(site, ftp))
        ftp.quit()
    results.equal("sessions through the balancer reach both nodes", seen, {"n1", "n2"})
    for node in site.nodes:
        # HAProxy shows a server UP from its start, before its first check
        # has run: the node's count of the checks is waited for, and only
        # then is its log read for what the checks left there.
        metrics = {}

        def balancer_counted():
            _, metrics["text"] = curl(node.tree, "GET", "/metrics")
            counted = re.search(r'^orva_ftpd_balancer_connections_total\{node="[^"]+",listener="ftp"\} (\d+)$',
                                metrics["text"], re.M)
            return counted is not None and int(counted.group(1)) > 0
        results.check("node %s counts the balancer's checks in /metrics" % node.name,
                      h.wait_until(balancer_counted, 60),
                      [line for line in metrics.get("text", "").splitlines() if "balancer" in line])
        # The balancer's own connections are its health checks, which never log in.
        records = node.tree.log_records()
        clients = [r for r in records if r.code == 2000004 and "[%s:" % CLIENT in r.message]
        logins = [r for r in records if r.code == 2000005]
        results.check("node %s's connections of the sessions name the client" % node.name,
                      logins and len(clients) >= len(logins), (len(clients), len(logins)))
        from_balancer = [r for r in records if "[%s:" % b.BALANCER_SOURCE in r.message]
        results.equal("node %s records nothing of the balancer's health checks" % node.name, from_balancer[:3], [])


def wait_node_ended(node):
    try:
        return node.wait()
    except Exception:  # noqa: BLE001 - reported as None
        return None


class Mirror:
    """A client mirroring a folder through one session: it lists it, then
    fetches each file in turn (PASV, RETR), as mirroring clients do, on a
    thread of its own; every file's SHA-256 and every error it met."""

    def __init__(self, ftp, names):
        self.ftp = ftp
        self.names = names
        self.fetched = {}
        self.errors = []
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            self.ftp.voidcmd("TYPE I")
            listed = self.ftp.nlst("mirror")
            if sorted(listed) != sorted("mirror/" + name for name in self.names) and \
                    sorted(listed) != sorted(self.names):
                self.errors.append("the listing differs: %r" % listed[:5])
            for name in self.names:
                self.fetched[name] = digest(h.retrieve(self.ftp, "mirror/" + name))
        except (ftplib.Error, OSError, EOFError) as error:
            self.errors.append(repr(error))


def session_to(site, node):
    """A logged-in session through the balancer that the node serves."""
    for _ in range(12):
        ftp = client(site)
        if node_of_session(site, ftp) == node.name:
            return ftp
        ftp.quit()
    raise RuntimeError("no session through the balancer reached %s" % node.name)


def ended(ftp):
    """Waits until the server closes the session's control connection;
    what it sent before, or None when it stays open."""
    ftp.sock.settimeout(h.IO_TIMEOUT)
    received = b""
    try:
        while True:
            chunk = ftp.sock.recv(4096)
            if not chunk:
                return received
            received += chunk
    except socket.timeout:
        return None
    except OSError:
        return received
    finally:
        ftp.close()


def check_drain(results, site):
    """SIGTERM while a download runs and a client mirrors a folder: the
    node is seen down first, new sessions go to the other, the download
    finishes whole, the mirror fetches every file whole without a 421, each
    session is ended once idle, the node ends."""
    # Far more than the sockets between node and client hold (the node's
    # send buffer, HAProxy's two sides and the client's grow to megabytes on
    # loopback), so that the node's transfer waits for the client.
    data = os.urandom(64 * 1024 * 1024)
    ftp = client(site)
    h.store(ftp, "drain.bin", data)
    ftp.mkd("mirror")
    mirrored = {}
    for number in range(MIRRORED):
        name = "file-%03d.bin" % number
        content = os.urandom(2000 + number * 7)
        h.store(ftp, "mirror/" + name, content)
        mirrored[name] = digest(content)
    ftp.quit()
    # A download whose client reads nothing yet: the node's transfer waits.
    holder = client(site)
    holder.voidcmd("TYPE I")
    conn = holder.transfercmd("RETR drain.bin")
    name = node_of_port(site, conn.getpeername()[1])
    node = next(n for n in site.nodes if n.name == name)
    other = next(n for n in site.nodes if n.name != name)
    received = [conn.recv(65536)]
    mirror = Mirror(session_to(site, node), sorted(mirrored))
    results.check("the mirror is under way", h.wait_until(lambda: len(mirror.fetched) >= 20 or mirror.errors, 120),
                  (len(mirror.fetched), mirror.errors))
    node.send(signal.SIGTERM)
    results.check("the draining node is seen down by HAProxy's check",
                  site.haproxy.wait_states({name: "DOWN", other.name: "UP"}), site.haproxy.states())
    results.check("its drain is recorded", h.wait_until(lambda: s.log_count(node.tree, DRAIN_BEGUN) == 1, 60))
    landed = set()
    for _ in range(3):
        fresh = client(site)
        landed.add(node_of_session(site, fresh))
        fresh.quit()
    results.equal("new sessions go to the other node", landed, {other.name})
    results.equal("the draining node still runs its download", node.running(), True)
    mirror.thread.join(h.PROCESS_TIMEOUT * 4)
    results.equal("the mirror met no error (no 421) while the node drained", mirror.errors, [])
    results.check("and fetched every file whole",
                  mirror.fetched == mirrored, "%d of %d" % (len([n for n in mirrored if mirror.fetched.get(n) ==
                                                                 mirrored[n]]), len(mirrored)))
    said = ended(mirror.ftp)
    results.check("once the mirror is idle its session is ended with 421", said is not None and said.startswith(b"421"),
                  said)
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            break
        received.append(chunk)
    conn.close()
    results.equal("the download runs to its end", holder.voidresp()[:3], "226")
    results.equal("and is whole", digest(b"".join(received)), digest(data))
    results.equal("then the node ends cleanly", wait_node_ended(node), 0)
    results.equal("its drain ended with the transfer, not the time", s.log_count(node.tree, DRAIN_DONE), 1)
    try:
        holder.quit()
    except (ftplib.Error, OSError, EOFError):
        pass  # the node is gone: its 421 may have closed the session first
    node.start()
    results.check("the node started again is seen up",
                  site.haproxy.wait_states({"n1": "UP", "n2": "UP"}), site.haproxy.states())


class Load:
    """CLIENTS threads, each running sessions back to back until stopped:
    log in, list, upload two small files, download and compare them."""

    def __init__(self, site):
        self.site = site
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        # (began, node or None, error text or None)
        self.sessions = []
        self.finished = {}  # name: SHA-256 of every upload answered 226
        self.threads = [threading.Thread(target=self.work, args=(number,), daemon=True)
                        for number in range(CLIENTS)]

    def start(self):
        for thread in self.threads:
            thread.start()

    def stop(self):
        self.stopping.set()
        for thread in self.threads:
            thread.join(h.PROCESS_TIMEOUT * 2)

    def count(self, after=0.0):
        with self.lock:
            return len([1 for began, _, error in self.sessions if began >= after and error is None])

    def work(self, number):
        round_number = 0
        while not self.stopping.is_set():
            round_number += 1
            began = time.monotonic()
            node = None
            error = None
            ftp = None
            try:
                ftp = client(self.site)
                node = node_of_session(self.site, ftp)
                ftp.retrlines("LIST", lambda line: None)
                for part in range(2):
                    name = "load-%d-%d-%d.bin" % (number, round_number, part)
                    data = os.urandom(1024 + (number * 997 + round_number * 131 + part) % 16384)
                    reply = h.store(ftp, name, data)
                    if reply.startswith("226"):
                        with self.lock:
                            self.finished[name] = digest(data)
                    if digest(h.retrieve(ftp, name)) != digest(data):
                        error = "%s came back different" % name
                ftp.quit()
            except (ftplib.Error, OSError, EOFError) as failure:
                error = repr(failure)
                if ftp is not None:
                    ftp.close()
            with self.lock:
                self.sessions.append((began, node, error))


def held_upload(site, data):
    """An upload begun through the balancer and held after its first half
    is on disk: (session, data connection, node name)."""
    ftp = client(site)
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("STOR held.bin")
    conn.sendall(data[:len(data) // 2])
    path = os.path.join(site.root, c.ACCOUNT, "held.bin")
    h.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) >= len(data) // 2, 120)
    return ftp, conn, node_of_port(site, conn.getpeername()[1])


def check_kill(results, site):
    load = Load(site)
    load.start()
    ftp = conn = None
    try:
        results.check("the clients are at work", h.wait_until(lambda: load.count() >= CLIENTS, 240),
                      load.count())
        held = os.urandom(4 * 1024 * 1024)
        ftp, conn, victim_name = held_upload(site, held)
        victim = next(n for n in site.nodes if n.name == victim_name)
        survivor = next(n for n in site.nodes if n.name != victim_name)
        killed_at = time.monotonic()
        victim.send(signal.SIGKILL)
        wait_node_ended(victim)
        results.check("HAProxy's check sees the killed node down",
                      site.haproxy.wait_states({victim.name: "DOWN", survivor.name: "UP"}), site.haproxy.states())
        down_at = time.monotonic()
        # Every client runs at least one more session after the loss was seen.
        results.check("sessions go on after the loss",
                      h.wait_until(lambda: load.count(after=down_at) >= 2 * CLIENTS, 240), load.count(after=down_at))
    finally:
        load.stop()
        for part in (conn, ftp):
            try:
                if part is not None:
                    part.close()
            except OSError:
                pass
    with load.lock:
        sessions = list(load.sessions)
    survivors_failed = [(node, error) for began, node, error in sessions if node == survivor.name and error]
    results.equal("no session of the node left was disturbed", survivors_failed[:5], [])
    late = [(node, error) for began, node, error in sessions if began >= down_at and (error or node != survivor.name)]
    results.equal("every session begun after the check saw the loss went to the node left, and was served",
                  late[:5], [])
    results.check("sessions of the killed node were cut by the kill (the load reached it)",
                  any(node == victim.name and began < killed_at for began, node, _ in sessions))
    folder = os.path.join(site.root, c.ACCOUNT)
    corrupted = [name for name, sha in load.finished.items()
                 if digest(h.read_file(os.path.join(folder, name))) != sha]
    results.equal("no finished upload is corrupted (%d checked)" % len(load.finished), corrupted, [])
    kept = h.read_file(os.path.join(folder, "held.bin"))
    results.check("the upload cut by the kill keeps its part",
                  len(kept) >= len(held) // 2 and kept == held[:len(kept)], len(kept))
    # The node started again rejoins and serves.
    victim.start()
    results.check("the restarted node is seen up", site.haproxy.wait_states({"n1": "UP", "n2": "UP"}),
                  site.haproxy.states())
    served = None
    for _ in range(10):
        fresh = client(site)
        if node_of_session(site, fresh) == victim.name:
            data = os.urandom(200000)
            h.store(fresh, "rejoined.bin", data)
            served = digest(h.retrieve(fresh, "rejoined.bin")) == digest(data)
            fresh.quit()
            break
        fresh.quit()
    results.equal("the restarted node serves sessions again", served, True)


def main():
    options = s.parse_arguments()
    results = h.Results("cluster_nodes")
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    # The drained node's download is held unread while HAProxy's checks and
    # new sessions run: neither its data time-out nor the drain's deadline
    # may end it first on a loaded machine.
    site = c.Site(options, 2, user_number=300, drain_seconds=600, data_timeout=300)
    try:
        site.start(haproxy_program)
        results.run("sessions spread", check_spread, results, site)
        results.run("a node drained under a download", check_drain, results, site)
        results.run("a node killed under load", check_kill, results, site)
        for node in site.nodes:
            results.equal("node %s stops cleanly" % node.name, node.stop(signal.SIGTERM), 0)
    finally:
        site.stop()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
