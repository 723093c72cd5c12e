"""A site upgraded from the release before, on that release's own store:
fixtures/release-store-7.sql, a plain dump of a store the release before's
orva-ftpd-admin made (schema 7: accounts, failure rules, bans, the site's
settings), restored into a PostgreSQL of the test's own, with the row of a
node of that release in the node table, as its program writes it (it says
nothing of the schema it serves), kept seen by the test as its program's
beat would. Building that release's program takes longer than a test may,
so the node of the release before is that row: what this release's program
must do beside it is what is tested.

With ftplib clients and OpenSSH's sftp logging in, uploading and reading
back through HAProxy all along (clustersite with SFTP: PostgreSQL, HAProxy
and two services, all real):
  1. n1 starts on the store of schema 7 and runs its version's expand as it
     connects (C2000094), n2 starts beside it; the old node's row is left
     as it was and every record of the kept store is there;
  2. each node in turn is drained in HAProxy, stopped (SIGTERM, its own
     drain) and started again;
  3. store migrate says the expand is done and that the contract waits
     for the old node, named; --contract is refused (exit 1) while it is
     seen; once it leaves (its row goes, as its stop does) the contract
     runs, and the store says it was contracted;
  4. n2 started as the program of a version before the contract (a node
     left behind) is not ready: 421 and the reason to a client, its status
     says why, HAProxy keeps it out; started as this release's again, it
     serves.
No client meets a refusal of any kind meanwhile (no 530, no 421), every
file comes back whole, and at the end the kept store's accounts, rules,
bans and settings are all there, field for field, and a kept account logs
in with its password through the balancer.

Waits are for what the parts report (log records, replies, HAProxy's
stats, the clients' own progress), each bounded."""

import ftplib
import os
import re
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from cluster_nodes import CLIENT  # noqa: E402
from cluster_sftp import pinned_known_hosts  # noqa: E402
from cluster_upgrade import Clients, direct_greeting, haproxy_command, status_of, wait_backends  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "release-store-7.sql")
RELEASE_SCHEMA = 7
# The kept store's accounts: the site's (the clients' own), and one more
# whose password the end tries.
SITE_PASSWORD = "release-Site-7"
KEPT = "alice"
KEPT_PASSWORD = "alice-Pw-7"
# The node of the release before, as its program names and writes itself.
OLD_NODE = "old@192.0.2.40:21"
EXPANDED = 2000094
SCHEMA_UNFIT = 3000092
DRAIN_DONE = 2000111
# The kept records, each table's rows as text in one order: what the
# upgrade must leave as it found.
KEPT_ROWS = {
    "account": "SELECT name, password_hash, permission, status, user_dir, login_dir, extra::text FROM account"
               " ORDER BY name",
    "failure_rule": "SELECT position, id, is_enable, name, cond_user_name, request_type, code, message"
                    " FROM failure_rule ORDER BY position",
    "ban": "SELECT address, reason, until, repeat FROM ban ORDER BY address",
    "site_setting": "SELECT file, element, value FROM site_setting ORDER BY file, element",
}


def restore(pg):
    """The kept store into the new PostgreSQL, with the old node's row."""
    pg._run("psql", "-h", pg.folder, "-U", pg.USER, "-d", pg.DATABASE, "-v", "ON_ERROR_STOP=1", "-q",
            "-f", FIXTURE)
    pg.query("INSERT INTO node (name, host, addresses, pid) VALUES ('%s', 'old-host', 'ftp 21', 4242)" % OLD_NODE)


def kept_records(pg):
    return {table: pg.query(sql) for table, sql in KEPT_ROWS.items()}


class OldNodeBeat:
    """The old node's beat: its row seen now, every few seconds, until it
    leaves (its row deleted, as its program's stop does)."""

    def __init__(self, pg):
        self.pg = pg
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stopping.wait(3):
            self.pg.query("UPDATE node SET seen = now() WHERE name = '%s'" % OLD_NODE)

    def leave(self):
        self.stopping.set()
        self.thread.join(s.WAIT)
        self.pg.query("DELETE FROM node WHERE name = '%s'" % OLD_NODE)


def restart(results, site, node, other, environment=None, taken_in=True):
    """docs/site.md's steps for one node: out of the balancer, drained,
    started again (environment: as another program), in again."""
    haproxy_command(site, "drain", node)
    results.check("%s: HAProxy sends it nothing more and its sessions end" % node.name,
                  h.wait_until(lambda: all(site.haproxy.sessions(backend)[node.name] == 0
                                           for backend in site.backends()), s.WAIT),
                  [site.haproxy.sessions(backend) for backend in site.backends()])
    drained = s.log_count(node.tree, DRAIN_DONE)
    node.send(signal.SIGTERM)
    results.equal("%s: drains and ends cleanly" % node.name, node.wait(), 0)
    results.equal("%s: its drain ended with its sessions" % node.name, s.log_count(node.tree, DRAIN_DONE),
                  drained + 1)
    # Gone for HAProxy's checks too: in again, it is taken only once they
    # pass against the new program.
    results.check("%s: HAProxy's checks see it gone" % node.name, wait_backends(site, {node.name: "DOWN"}),
                  [site.haproxy.states(backend) for backend in site.backends()])
    node.environment = environment or {}
    node.start()
    if taken_in:
        # docs/site.md's step 3: in again once its status says it serves.
        results.check("%s: says it is ready" % node.name,
                      h.wait_until(lambda: answered_status(node).get("ready") is True, s.WAIT),
                      answered_status(node))
        haproxy_command(site, "ready", node)
        results.check("%s: taken in again by both backends" % node.name,
                      wait_backends(site, {node.name: "UP", other.name: "UP"}),
                      [site.haproxy.states(backend) for backend in site.backends()])


def answered_status(node):
    """The node's status, or {} while its API does not answer yet (it
    starts)."""
    try:
        return status_of(node)
    except RuntimeError:
        return {}


def admin_migrate(node, *more):
    return s.admin(node.tree, "store", "migrate", *more)


def check_expand(results, site, clients, before):
    n1, n2 = site.nodes
    names = [n.name for n in site.nodes]
    latest = status_of(n1)["store"]["schema"]["program"]
    results.check("n1 expanded the store of schema %d to its own %d as it connected" % (RELEASE_SCHEMA, latest),
                  s.log_count(n1.tree, EXPANDED) == 1 and s.log_count(n2.tree, EXPANDED) == 0 and
                  site.pg.query("SELECT version FROM store_version") == str(latest))
    for node in site.nodes:
        results.check("%s runs on it and is ready" % node.name, status_of(node)["ready"], status_of(node))
    results.equal("the old node's row is as its program wrote it",
                  site.pg.query("SELECT name, schema IS NULL FROM node WHERE name = '%s'" % OLD_NODE),
                  OLD_NODE + "|t")
    results.equal("every record of the kept store is there after the expand", kept_records(site.pg), before)
    results.check("the site serves", clients.wait_phase("expanded", names), clients.served[-5:])
    return latest


def check_node_by_node(results, site, clients):
    n1, n2 = site.nodes
    names = [n.name for n in site.nodes]
    clients.phase = "n1 restarted"
    restart(results, site, n1, n2)
    results.check("n1 serves again beside n2", clients.wait_phase("n1 restarted", names), clients.served[-5:])
    clients.phase = "n2 restarted"
    restart(results, site, n2, n1)
    results.check("n2 serves again beside n1", clients.wait_phase("n2 restarted", names), clients.served[-5:])


def check_contract(results, site, clients, old_node, latest):
    n1, n2 = site.nodes
    names = [n.name for n in site.nodes]
    code, out, err = admin_migrate(n1)
    # The newest version that has a contract: a version may only expand.
    waiting = re.search(r"contract: version ([0-9, ]+) waits", out)
    contracted = int(waiting.group(1).split(",")[-1]) if waiting else 0
    results.check("store migrate says the expand is done and the contract waits for the old node (%s%s)"
                  % (out, err), code == 0 and "expand: the store's schema is at version %d already" % latest in out
                  and 10 <= contracted <= latest and OLD_NODE in out and
                  "a program before schema" in out and n1.address not in out)
    code, out, err = admin_migrate(n1, "--contract")
    results.check("--contract is refused while the old node is seen, naming it (%s%s)" % (out, err),
                  code == 1 and OLD_NODE in err and "contracted" not in out)
    results.equal("nothing was contracted", site.pg.query("SELECT oldest FROM store_version"), "0")
    old_node.leave()
    clients.phase = "contracted"
    code, out, err = admin_migrate(n1, "--contract")
    results.check("with the old node gone the contract runs (%s%s)" % (out, err),
                  code == 0 and "contract: the store is contracted for version %d" % contracted in out)
    code, out, err = s.admin(n2.tree, "store", "status")
    results.check("store status says how far it was contracted (%s)" % err,
                  "contracted for %d" % contracted in out, out)
    code, out, err = admin_migrate(n2)
    results.check("and store migrate that nothing waits (%s)" % err, code == 0 and "contract: nothing waits" in out,
                  out)
    results.check("the contracted site serves", clients.wait_phase("contracted", names), clients.served[-5:])
    return contracted


def check_left_behind(results, site, clients, contracted):
    """n2 started as the program before the contract: not ready, kept out;
    then this release's again."""
    n1, n2 = site.nodes
    clients.phase = "left behind"
    restart(results, site, n2, n1, environment={"ORVA_TEST_STORE_SCHEMA": str(contracted - 1)}, taken_in=False)
    why = "upgrade this program"
    s.wait_log(n2.tree, SCHEMA_UNFIT, 1)
    code, text = direct_greeting(n2)
    results.check("it greets a client with 421 and the reason", code == "421" and why in text, text)
    h.wait_until(lambda: answered_status(n2) != {}, s.WAIT)
    shown = status_of(n2)
    results.check("its status says it is not ready and why", shown["ready"] is False and why in shown["not_ready"],
                  shown)
    results.check("HAProxy's checks keep it out of both backends",
                  wait_backends(site, {n2.name: "DOWN", n1.name: "UP"}),
                  [site.haproxy.states(backend) for backend in site.backends()])
    results.check("n1 serves alone meanwhile", clients.wait_phase("left behind", [n1.name]), clients.served[-5:])
    clients.phase = "upgraded"
    restart(results, site, n2, n1)
    results.check("upgraded, it serves again", clients.wait_phase("upgraded", [n.name for n in site.nodes]),
                  clients.served[-5:])


def check_kept(results, site, before):
    results.equal("every record of the kept store is there, field for field", kept_records(site.pg), before)
    ftp = ftplib.FTP(encoding="cp932")
    ftp.source_address = (CLIENT, 0)
    ftp.connect(b.SITE_ADDRESS, site.front, timeout=h.IO_TIMEOUT)
    try:
        results.check("a kept account logs in with its password through the balancer",
                      ftp.login(KEPT, KEPT_PASSWORD).startswith("230"))
        results.equal("and is at home", ftp.pwd(), "/")
        ftp.quit()
    except ftplib.Error as error:
        results.check("a kept account logs in with its password through the balancer", False, repr(error))


def main():
    options = s.parse_arguments()
    results = h.Results("cluster_release_upgrade")
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    site = c.Site(options, 2, password=SITE_PASSWORD, sftp=True)
    clients = None
    old_node = None
    try:
        # The kept accounts' homes on the site's root.
        for name in ("alice", "bob"):
            os.makedirs(os.path.join(site.root, name), exist_ok=True)
        kept = {}

        def made_store(pg):
            restore(pg)
            kept.update(kept_records(pg))
            code, out, err = s.admin(site.nodes[0].tree, "store", "status")
            results.check("this release's store status runs on the kept store of schema %d (%s)"
                          % (RELEASE_SCHEMA, err), code == 0 and "schema: version %d of" % RELEASE_SCHEMA in out
                          and "store migrate" not in out, out)
        site.start(haproxy_program, made_store=made_store)
        results.check("the kept store holds records of every kind", all(kept.values()), kept)
        old_node = OldNodeBeat(site.pg)
        clients = Clients(site, pinned_known_hosts(site))
        clients.phase = "expanded"
        latest = check_expand(results, site, clients, kept)
        results.run("node by node", check_node_by_node, results, site, clients)
        # The newest version with a contract, which the node left behind is one before.
        found = {}
        results.run("the contract",
                    lambda: found.update(contracted=check_contract(results, site, clients, old_node, latest)))
        results.run("a node left behind", check_left_behind, results, site, clients, found.get("contracted", latest))
        clients.stop()
        results.equal("no client met a refusal or a broken file all along", clients.failures[:5], [])
        results.check("the clients were at work all along", len(clients.served) > 0)
        check_kept(results, site, kept)
    finally:
        if clients is not None:
            clients.stop()
        if old_node is not None:
            old_node.stopping.set()
        site.stop()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
