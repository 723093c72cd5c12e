"""Two servers of one site on one PostgreSQL store, each an installation
of its own (its own password key) running OrvaFtpServer --service: the
store's password file refused unless only its owner may read it; the
schema made by the admin command; an installation's files imported and
exported back byte for byte, the store holding the yescrypt hashes
themselves; an account added through one server's admin command logs in
through the other, and disabled through one is cut on the other; a site's
setting reaches the other server's files and is reloaded there; the
registry of live sessions holds both servers' sessions; PostgreSQL stopped
under clients (logins and transfers go on from the cache, edits are
refused, the outage recorded once per server, the failure counts made
meanwhile written when it is back)."""

import io
import os
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from pgharness import Postgres  # noqa: E402

ALICE = "alice-pw"
BOB = "bob-pw-2"
READ = 2000090
BACK = 2000091
CUT = 2000092
AWAY = 3000090


def drain(service):
    """Reads the service's standard error (the journal's view) as it comes,
    so that a busy server never waits on a full pipe."""
    def read():
        try:
            while True:
                chunk = os.read(service.process.stderr.fileno(), 65536)
                if not chunk:
                    return
        except (OSError, ValueError):
            return
    thread = threading.Thread(target=read, daemon=True)
    thread.start()
    return thread


def set_store(tree, pg, *more):
    status, out, err = s.admin(tree, "settings", "set", "store", "postgresql", "store-connection", pg.conninfo(), *more)
    if status != 0:
        raise RuntimeError("store settings refused: %s%s" % (out, err))


def check_password_file(results, tree, pg):
    """Only a file its owner alone may read holds the password."""
    path = os.path.join(tree.base, "store-password")
    cases = [  # mode, taken
        (0o600, True),
        (0o400, True),
        (0o640, False),
        (0o644, False),
        (0o606, False),
    ]
    for mode, taken in cases:
        with open(path, "w") as f:
            f.write("secret-of-the-database\n")
        os.chmod(path, mode)
        set_store(tree, pg, "store-password-file", path)
        status, out, err = s.admin(tree, "store", "status")
        if taken:
            results.equal("a password file of mode %o is taken (%s)" % (mode, err), status, 0)
        else:
            results.check("a password file of mode %o is refused" % mode,
                          status == 1 and "may be read or written by others" in err, (status, err))
    os.remove(path)
    status, out, err = s.admin(tree, "store", "status")
    results.check("a missing password file is refused", status == 1 and "cannot be read" in err, (status, err))
    with open(os.path.join(tree.data, "cnf", "store.xml"), "rb") as f:
        written = f.read()
    results.check("store.xml names the file, never the password", b"secret-of" not in written, written)
    set_store(tree, pg, "store-password-file", "")


def check_import_export(results, tree, pg):
    status, out, err = s.admin(tree, "store", "init")
    results.check("store init makes the schema (%s%s)" % (out, err), status == 0 and "to 2" in out)
    status, out, err = s.admin(tree, "store", "init")
    results.check("a second init changes nothing", status == 0 and "already" in out, out + err)
    # The files as the program writes them: a rule whose name is Japanese
    # and would be SQL if it were pasted into a statement.
    status, out, err = s.admin(tree, "settings", "set", "store", "files")
    status, out, err = s.admin(tree, "rule", "add", "拒否'); DROP TABLE account; --", "login", "--code", "530",
                               "--message", "no more", "--disabled")
    results.equal("a rule is added to the files (%s)" % err, status, 0)
    set_store(tree, pg)
    originals = {}
    for path in (tree.account_path, tree.failure_path):
        with open(path, "rb") as f:
            originals[path] = f.read()
    status, out, err = s.admin(tree, "store", "import")
    results.check("the files are imported (%s%s)" % (out, err),
                  status == 0 and "1 accounts and 1 failure rules" in out)
    hashes = pg.query("SELECT password_hash FROM account WHERE name = 'alice'")
    results.check("the store holds the yescrypt hash itself", hashes.startswith("$y$"), hashes)
    results.check("the rule's name is a value, not SQL",
                  pg.query("SELECT name FROM failure_rule") == "拒否'); DROP TABLE account; --")
    status, out, err = s.admin(tree, "store", "export")
    results.equal("the store is exported (%s%s)" % (out, err), status, 0)
    for path, original in originals.items():
        with open(path, "rb") as f:
            results.check("%s comes back byte for byte" % os.path.basename(path), f.read() == original)
    # Without the files, the same fields; the password wrapped anew with
    # this installation's key.
    before = h.records_of(tree.account_path, "account")[1]
    for path in originals:
        os.remove(path)
    status, out, err = s.admin(tree, "store", "export")
    results.equal("the store is exported into no files (%s%s)" % (out, err), status, 0)
    after = h.records_of(tree.account_path, "account")[1]
    strip = lambda records: [{k: v for k, v in r.items() if k != "password"} for r in records]  # noqa: E731
    results.equal("every other field of the accounts is the same", strip(after), strip(before))
    with open(tree.failure_path, "rb") as f:
        results.check("failure.xml comes back byte for byte", f.read() == originals[tree.failure_path])


def check_change_reaches(results, a, b, service_b):
    # Alice was imported through a: b, whose files have no account, logs her in.
    ftp = h.login(b.port, "alice", ALICE)
    results.equal("alice logs in through the other server", ftp.pwd(), "/")
    ftp.quit()
    reads = s.log_count(b, READ)
    status, out, err = s.admin(a, "account", "add", "bob", "--dir", "/bob", "--password-stdin", password=BOB + "\n")
    results.equal("bob is added through the first server (%s%s)" % (out, err), status, 0)
    s.wait_log(b, READ, reads + 1)
    ftp = h.login(b.port, "bob", BOB)
    results.equal("bob logs in through the other", ftp.pwd(), "/")
    return ftp


def check_registry(results, a, b, bob):
    alice = h.login(a.port, "alice", ALICE)
    expected = {("%s" % a.port, "alice"), ("%s" % b.port, "bob")}
    seen = set()
    end = time.monotonic() + s.WAIT
    while not expected <= seen and time.monotonic() < end:
        status, out, err = s.admin(a, "store", "sessions")
        seen = set()
        for line in out.splitlines()[1:]:
            words = line.split()
            if len(words) >= 3:
                seen.add((words[0].rsplit(":", 1)[1], words[2]))
    results.check("the registry holds both servers' sessions", expected <= seen, (expected, seen))
    return alice


def check_disable_cuts(results, a, b, bob):
    status, out, err = s.admin(a, "account", "disable", "bob")
    results.equal("bob is disabled through the first server (%s)" % err, status, 0)
    s.wait_log(b, CUT, 1)
    cut = [r.message for r in b.log_records() if r.code == CUT]
    results.check("the other server cuts bob's session", "bob" in cut[0], cut)
    try:
        bob.pwd()
        results.check("bob's session has ended", False)
    except (EOFError, OSError, h.ftplib.Error):
        results.check("bob's session has ended", True)
    refused = h.connect(b.port)
    results.equal("bob no longer logs in there", h.login_code(refused, "bob", BOB), "530")


def check_site_settings(results, a, b):
    """A site's setting set through one server reaches the other's files and
    is reloaded there; one of this machine's own stays with the machine."""
    reloads = s.log_count(b, 2000040)
    status, out, err = s.admin(a, "settings", "set", "utf8-names", "off", "server-limit", "300")
    results.equal("site and machine settings set through the first server (%s%s)" % (out, err), status, 0)
    s.wait_log(b, 2000040, reloads + 1)
    network = b.network_values()
    results.equal("the other server has the site's setting", network.get("utf8Names"), "FALSE")
    results.check("and not the first machine's own", network.get("serverLimit") in (None, "0"), network)


def transfer(port, name, password, count, failures):
    try:
        for number in range(count):
            ftp = h.login(port, name, password)
            h.store(ftp, "load-%s-%d.txt" % (threading.get_ident(), number), b"x" * 4096)
            ftp.quit()
    except Exception as error:  # noqa: BLE001 - counted
        failures.append(repr(error))


def check_outage(results, pg, trees, services, alice):
    pg.stop()
    try:
        outage(results, pg, trees, alice)
    finally:
        if not os.path.exists(os.path.join(pg.data, "postmaster.pid")):
            pg.start()


def outage(results, pg, trees, alice):
    for tree in trees:
        s.wait_log(tree, AWAY, 1)
    failures = []
    clients = [threading.Thread(target=transfer, args=(tree.port, "alice", ALICE, 3, failures))
               for tree in trees for _ in range(10)]
    for client in clients:
        client.start()
    status, out, err = s.admin(trees[0], "account", "add", "carol", "--dir", "/", "--password-stdin",
                               password="carol-pw\n")
    results.check("an edit is refused while the store is away",
                  status == 1 and "the store cannot be reached" in err and "nothing changed" in err, (status, err))
    for client in clients:
        client.join()
    results.equal("logins and transfers go on from the cache", failures, [])
    # After the last login that succeeds, which clears the count.
    for _ in range(3):
        refused = h.connect(trees[1].port)
        results.equal("a wrong password is refused from the cache", h.login_code(refused, "alice", "wrong"), "530")
    pg.start()
    for tree in trees:
        s.wait_log(tree, BACK, 1)
        results.equal("the outage is recorded once (%s)" % tree.port, s.log_count(tree, AWAY), 1)
    count = pg.query("SELECT fail_count FROM account WHERE name = 'alice'")
    results.equal("the failures made meanwhile are written when the store is back", count, "3")
    status, out, err = s.admin(trees[0], "account", "add", "carol", "--dir", "/", "--password-stdin",
                               password="carol-pw\n")
    results.equal("edits are taken again (%s)" % err, status, 0)
    # Idle all along: the control time-out may have ended it on a slow build.
    alice.close()


def main():
    options = s.parse_arguments()
    results = h.Results("store_nodes")
    pg = None
    trees = []
    services = []
    notifies = []
    try:
        pg = Postgres()
        a = h.Tree(options, [h.Account("alice", ALICE, "/")], user_number=60)
        b = h.Tree(options, [], user_number=60)
        trees = [a, b]
        for tree in trees:
            # One shared file system in a real site; the same folders here.
            os.makedirs(os.path.join(tree.root, "bob"))
            s.install_programs(tree, options)
            tree.write_config()
            set_store(tree, pg)
        results.run("the password file", check_password_file, results, a, pg)
        results.run("import and export", check_import_export, results, a, pg)
        for tree in trees:
            notify = s.NotifySocket(tree.base)
            notifies.append(notify)
            services.append(s.Service(tree, notify))
            drain(services[-1])
            notify.wait_for("READY=1")
            s.wait_log(tree, READ, 1)
        bob = alice = None
        try:
            bob = check_change_reaches(results, a, b, services[1])
        except Exception:  # noqa: BLE001 - counted
            results.check("a change reaches the other server", False, traceback.format_exc())
        if bob is not None:
            try:
                alice = check_registry(results, a, b, bob)
            except Exception:  # noqa: BLE001 - counted
                results.check("the registry", False, traceback.format_exc())
            results.run("disabled on one, cut on the other", check_disable_cuts, results, a, b, bob)
        results.run("the site's settings", check_site_settings, results, a, b)
        if alice is not None:
            results.run("the store goes away", check_outage, results, pg, trees, services, alice)
        for tree, service in zip(trees, services):
            results.equal("the server stops cleanly", service.stop(), 0)
        if pg is not None:
            results.equal("the stopped servers leave no sessions in the registry",
                          pg.query("SELECT count(*) FROM live_session"), "0")
        with open(b.account_path, "rb") as f:
            results.check("the other server's files never receive the store's accounts", b"alice" not in f.read())
    finally:
        for service in services:
            if service.process.poll() is None:
                service.stop()
        for notify in notifies:
            notify.close()
        for tree in trees:
            tree.cleanup()
        if pg is not None:
            pg.close()
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
