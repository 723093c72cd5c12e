"""A site upgraded node by node as docs/site.md's "Upgrading a site" says, with
clients at work through HAProxy all along (clustersite with SFTP:
PostgreSQL, HAProxy and two services, all real).

The site begins as the release before: both nodes, and the admin command
that made the store, run as the program of an earlier schema version
(ORVA_TEST_STORE_SCHEMA=before-contract, the version before the newest
one with a contract: the same program, making, migrating to
and using no more than that version, as that release's program would;
what a version adds is what a program must do without, and that is what
the rule of StoreSchema.h is about). Then, while ftplib clients and
OpenSSH's sftp (the site's keys pinned) log in, upload and download
through the balancer without a pause:
  1. n1 is drained in HAProxy, stopped (SIGTERM, its own drain) and started
     as this release's program: it runs on the store older than its own,
     says so in its status, and serves beside the old n2;
  2. store migrate, by this release's admin command: the old n2, behind
     the store now, serves on (the contract waits for it), and so it does when it is
     restarted as the old program after the migration;
  3. n2 is drained, stopped and started as this release's program.
No client meets a refusal of any kind meanwhile (no 530 as for a wrong
password, no 421), every file comes back whole, and while old and new
serve side by side both serve sessions.

Then a store that no node runs on (its version moved two past the
programs', as two releases' migrations would, and told as a migration
tells it): every node refuses new sessions with 421 and the reason,
status and /status say why, SFTP closes before its version line, and
HAProxy takes both nodes out of both backends; with the version back,
they serve again.

Around it: the installation's ban went into the store with its accounts
(store import), and after the upgrade the file quota counts files alone
(an account with five files in three folders under a quota of six takes
one file more, and none past it).

Waits are for what the parts report (log records, replies, HAProxy's
stats, the clients' own progress), each bounded."""

import ftplib
import json
import os
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from cluster_nodes import CLIENT, client, node_of_session  # noqa: E402
from cluster_sftp import pinned_known_hosts, sftp_through  # noqa: E402

PREVIOUS = {"ORVA_TEST_STORE_SCHEMA": "before-contract"}
DRAIN_DONE = 2000111
SCHEMA_UNFIT = 3000092
SCHEMA_FITS = 2000093
EXPANDED = 2000094
# Sessions of each kind that each phase must see served.
EACH_PHASE = 3
# The installation's ban, and the account whose home holds folders.
BANNED = "192.0.2.66"
COUNTED = "counted"
COUNTED_PASSWORD = "counted-Pw-7"


class Clients:
    """FTP clients on threads of their own and one SFTP client, each
    logging in through the balancer, storing a file and reading it back,
    until stopped: what was served (phase, protocol, node) and what failed
    (phase, protocol, what)."""

    def __init__(self, site, known):
        self.site = site
        self.known = known
        self.phase = "old"
        self.served = []
        self.failures = []
        self.stopping = False
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.ftp, args=(n,), daemon=True) for n in range(2)]
        self.threads.append(threading.Thread(target=self.sftp, daemon=True))
        for thread in self.threads:
            thread.start()

    def note(self, phase, protocol, node, failure):
        with self.lock:
            if failure is None:
                self.served.append((phase, protocol, node))
            else:
                self.failures.append((phase, protocol, failure))

    def ftp(self, number):
        count = 0
        while not self.stopping:
            phase = self.phase
            name = "ftp-%d-%d.bin" % (number, count)
            count += 1
            data = os.urandom(20000)
            try:
                session = client(self.site)
                node = node_of_session(self.site, session)
                h.store(session, name, data)
                back = h.retrieve(session, name)
                session.delete(name)
                session.quit()
                self.note(phase, "ftp", node, None if back == data else "%s came back otherwise" % name)
            except (ftplib.Error, OSError, EOFError) as error:
                self.note(phase, "ftp", None, repr(error))

    def sftp(self):
        local = os.path.join(self.site.base, "sftp-local")
        os.makedirs(local, exist_ok=True)
        count = 0
        while not self.stopping:
            phase = self.phase
            name = "sftp-%d.bin" % count
            count += 1
            data = os.urandom(20000)
            h.write_file(os.path.join(local, name), data)
            code, err = sftp_through(self.site, self.known, ["put %s/%s %s" % (local, name, name),
                                                             "get %s %s/back-%s" % (name, local, name),
                                                             "rm %s" % name])
            whole = code == 0 and h.read_file(os.path.join(local, "back-" + name)) == data
            self.note(phase, "sftp", None, None if whole else "status %d: %s" % (code, err.strip()[-300:]))

    def count(self, phase, protocol, node=None):
        with self.lock:
            return len([1 for p, kind, n in self.served if p == phase and kind == protocol and
                        (node is None or n == node)])

    def wait_phase(self, phase, nodes):
        """Waits until the phase has its sessions of each kind, its FTP
        ones on each of the nodes."""
        return h.wait_until(lambda: self.count(phase, "sftp") >= EACH_PHASE and
                            all(self.count(phase, "ftp", node) >= EACH_PHASE for node in nodes), s.WAIT * 3)

    def stop(self):
        self.stopping = True
        for thread in self.threads:
            thread.join(s.WAIT)


def status_of(node):
    code, out, err = s.admin(node.tree, "status", "--json")
    if code != 0:
        raise RuntimeError("status: %s" % err)
    return json.loads(out)


def haproxy_command(site, state, node):
    for backend in site.backends():
        site.haproxy.command("set server %s/%s state %s" % (backend, node.name, state))


def wait_backends(site, states):
    return all(site.haproxy.wait_states(states, backend=backend) for backend in site.backends())


def upgrade(results, site, node, other, environment=None):
    """docs/site.md's steps for one node: out of the balancer, drained, started
    as this release's program (or with environment: as the one before), in
    again."""
    haproxy_command(site, "drain", node)
    # docs/site.md's "once its work is done": no session is cut or greeted 421.
    results.check("%s: HAProxy sends it nothing more and its sessions end" % node.name,
                  h.wait_until(lambda: all(site.haproxy.sessions(backend)[node.name] == 0
                                           for backend in site.backends()), s.WAIT),
                  [site.haproxy.sessions(backend) for backend in site.backends()])
    node.send(signal.SIGTERM)
    results.equal("%s: the old program drains and ends cleanly" % node.name, node.wait(), 0)
    results.equal("%s: its drain ended with its sessions" % node.name, s.log_count(node.tree, DRAIN_DONE) >= 1, True)
    node.environment = environment or {}
    node.start()
    haproxy_command(site, "ready", node)
    results.check("%s: the program started is taken in by both backends" % node.name,
                  wait_backends(site, {node.name: "UP", other.name: "UP"}),
                  [site.haproxy.states(backend) for backend in site.backends()])


def check_upgrade(results, site, clients):
    old_one, old_two = site.nodes
    names = [n.name for n in site.nodes]
    results.check("the old site serves", clients.wait_phase("old", names), clients.served[-5:])
    previous = status_of(old_one)["store"]["schema"]
    results.equal("the old programs made the store at their own version", previous["store"], previous["program"])
    old = previous["program"]
    # The newest contract is the version after the old program's; versions
    # after it only expand.
    contracted = old + 1

    clients.phase = "n1 upgraded"
    upgrade(results, site, old_one, old_two)
    results.check("n1 ran its version's expand as it connected", s.log_count(old_one.tree, EXPANDED) == 1)
    shown = status_of(old_one)
    latest = shown["store"]["schema"]["program"]
    results.check("n1 runs this release on the store it expanded and says so",
                  shown["ready"] and shown["store"]["schema"] == {"store": latest, "program": latest}, shown)
    results.check("the old n2 follows the expand and serves on, behind it",
                  h.wait_until(lambda: status_of(old_two)["store"]["schema"] == {"store": latest,
                                                                                  "program": old}, s.WAIT)
                  and status_of(old_two)["ready"], status_of(old_two))
    results.check("old and new serve side by side", clients.wait_phase("n1 upgraded", names),
                  clients.served[-5:])

    clients.phase = "migrated"
    code, out, err = s.admin(old_one.tree, "store", "migrate")
    results.check("store migrate says the expand is done and the contract waits for n2 (%s%s)" % (out, err),
                  code == 0 and "expand: the store's schema is at version %d already" % latest in out and
                  "contract: version " in out and "%d waits" % contracted in out and old_two.address in out)
    code, out, err = s.admin(old_one.tree, "store", "migrate", "--contract")
    # The contracts of versions before n2's own may run; the one of this
    # release waits for it.
    results.check("the contract is refused while n2 serves its older program, naming it (%s%s)" % (out, err),
                  code == 1 and old_two.address in err and "contracted for version %d" % contracted not in out)
    results.check("both serve on the expanded store", clients.wait_phase("migrated", names), clients.served[-5:])

    clients.phase = "old restarted"
    upgrade(results, site, old_two, old_one, PREVIOUS)
    results.check("the old program restarted after the migration runs on the store newer than its own",
                  status_of(old_two)["ready"] and
                  status_of(old_two)["store"]["schema"] == {"store": latest, "program": old},
                  status_of(old_two))
    results.check("and serves beside the new", clients.wait_phase("old restarted", names), clients.served[-5:])

    clients.phase = "n2 upgraded"
    upgrade(results, site, old_two, old_one)
    results.check("the upgraded site serves", clients.wait_phase("n2 upgraded", names), clients.served[-5:])
    clients.phase = "contracted"
    code, out, err = s.admin(old_one.tree, "store", "migrate", "--contract")
    results.check("with no older node left the contract runs (%s%s)" % (out, err),
                  code == 0 and "contract: the store is contracted for version %d" % contracted in out)
    results.equal("the store says how far it was contracted",
                  site.pg.query("SELECT oldest FROM store_version").strip(), str(contracted))
    results.check("the contracted site serves", clients.wait_phase("contracted", names), clients.served[-5:])
    clients.stop()
    results.equal("no client met a refusal or a broken file all along", clients.failures[:5], [])
    for node in site.nodes:
        results.equal("%s never found the store unfit" % node.name, s.log_count(node.tree, SCHEMA_UNFIT), 0)
    return latest


def contract_to(site, version):
    """The store as a later release's contract leaves it, and told as one."""
    site.pg.query("UPDATE store_version SET oldest = %d; SELECT pg_notify('orva_store', 'store_version')" % version)


def direct_greeting(node):
    """The node's first reply to a client straight to it: (code, text)."""
    raw = h.Raw(node.tree.fixed_port, source=CLIENT, host=node.address)
    try:
        code, lines = raw.reply()
        return code, " ".join(lines)
    finally:
        raw.close()


def sftp_first_bytes(node):
    with socket.create_connection((node.address, node.sftp_port), timeout=s.WAIT,
                                  source_address=(CLIENT, 0)) as sock:
        try:
            return sock.recv(256)
        except ConnectionResetError:
            return b""


def check_unfit_store(results, site, latest):
    contract_to(site, latest + 1)
    why = "upgrade this program"
    for node in site.nodes:
        s.wait_log(node.tree, SCHEMA_UNFIT, 1)
        code, text = direct_greeting(node)
        results.check("%s greets a new session with 421 and the reason" % node.name, code == "421" and why in text,
                      text)
        results.equal("%s's SFTP closes before its version line" % node.name, sftp_first_bytes(node), b"")
        code, out, err = s.admin(node.tree, "status")
        results.check("%s's status says it takes no new session and why" % node.name,
                      "ready:     NO" in out and why in out, out)
        shown = status_of(node)
        results.check("%s's /status too" % node.name, shown["ready"] is False and why in shown["not_ready"], shown)
    results.check("HAProxy takes both nodes out of both backends",
                  wait_backends(site, {n.name: "DOWN" for n in site.nodes}),
                  [site.haproxy.states(backend) for backend in site.backends()])
    contract_to(site, latest)
    for node in site.nodes:
        s.wait_log(node.tree, SCHEMA_FITS, 1)
    results.check("with the version back both are taken in again",
                  wait_backends(site, {n.name: "UP" for n in site.nodes}),
                  [site.haproxy.states(backend) for backend in site.backends()])
    session = client(site)
    results.equal("and serve through the balancer", session.pwd(), "/")
    session.quit()


def counted_session(site):
    """The account whose home holds folders, logged in through the balancer."""
    ftp = ftplib.FTP(encoding="cp932")
    ftp.source_address = (CLIENT, 0)
    ftp.connect(b.SITE_ADDRESS, site.front, timeout=h.IO_TIMEOUT)
    ftp.login(COUNTED, COUNTED_PASSWORD)
    return ftp


def check_carried(results, site):
    code, out, err = s.admin(site.nodes[1].tree, "ban", "list")
    results.check("the installation's ban is the site's (%s)" % err, code == 0 and BANNED in out, out)
    with counted_session(site) as ftp:
        results.equal("five files in three folders leave one file of a quota of six",
                      h.store_code(ftp, "sixth.txt", b"6")[:1], "2")
        results.equal("and no more", h.store_code(ftp, "seventh.txt", b"7"), "552")
    code, out, err = s.admin(site.nodes[0].tree, "account", "show", COUNTED)
    results.check("the count is of files alone (%s)" % err, "usage-files: 6\n" in out, out)


def prepare_installation(site):
    """What node 1's installation holds before the store is made of it: a
    ban its defender made, and an account whose home holds folders."""
    first = site.nodes[0]
    now = int(time.time())
    h.write_file(os.path.join(first.tree.data, "dat", "ban.txt"),
                 ("# ban list\n%s\t%d\t%d\t1\t20\tguesses\n" % (BANNED, now - 10, now + 86400)).encode())
    home = os.path.join(site.root, COUNTED)
    for folder in ("a", "a/b", "c"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
    for path in ("one.txt", "a/two.txt", "a/b/three.txt", "a/b/four.txt", "c/five.txt"):
        h.write_file(os.path.join(home, path), b"x")
    code, _, err = s.admin(first.tree, "account", "add", COUNTED, "--dir", "/" + COUNTED, "--password-stdin",
                           password=COUNTED_PASSWORD + "\n", env=site.environment)
    if code != 0:
        raise RuntimeError("account add: %s" % err)
    site.admin(first, "account", "change", COUNTED, "--quota-files", "6")


def main():
    options = s.parse_arguments()
    results = h.Results("cluster_upgrade")
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    site = c.Site(options, 2, sftp=True, environment=PREVIOUS)
    clients = None
    try:
        prepare_installation(site)
        site.start(haproxy_program)
        clients = Clients(site, pinned_known_hosts(site))
        latest = check_upgrade(results, site, clients)
        results.run("a store no node runs on", check_unfit_store, results, site, latest)
        results.run("what the store carried", check_carried, results, site)
    finally:
        if clients is not None:
            clients.stop()
        site.stop()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
