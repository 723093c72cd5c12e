"""Two servers of one site on one PostgreSQL store, each an installation
of its own (its own password key) running OrvaFtpServer --service: the
store's password file refused unless only its owner may read it; the
schema made by the admin command; an installation's files imported (its
bans with them) and exported back byte for byte, the store holding the yescrypt hashes
themselves; an account added through one server's admin command logs in
through the other, and disabled through one is cut on the other; a site's
setting reaches the other server's files and is reloaded there, an object
store's as any; the
registry of live sessions holds both servers' sessions, and the admin API
of one lists and ends the sessions of the other, shows the transfer a
session of the other is in and the protocol (FTP or SFTP) each speaks; a ban made on one server (by its defender, its
admin API or the admin command) is refused at the other's accept, and
lifted through the other is greeted again, and reaches a ban hook set on
both servers once on the site (the server that made it tells it; the
command's ban, made on no server, is claimed by one); while the second server is away
from the store (its role may not log in), its own new ban holds there and a
request to end one of its sessions waits, and both take effect on the
first server's side when it is back; each server lists both nodes of the
site, and one that stops leaves the list."""

import json
import os
import re
import sys
import socket
import subprocess
import threading
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl_json, ended_with_421, greeted_from  # noqa: E402
from pgharness import Postgres  # noqa: E402

ALICE = "alice-pw"
BOB = "bob-pw-2"
READ = 2000090
BACK = 2000091
ENDED = 2000060
ASKED = 2000092
AWAY = 3000090
BANNED = 3000080
LIFTED = 2000080
# The defender of both servers: three guesses ban, and a connection that
# ends without a login (how a test looks at a greeting) scores nothing.
DEFENDER = {"threshold": 3, "weightNoLogin": 0}
# The second server's own database role, so that it alone can be held
# away from the store.
ROLE_B = "orvab"
# Client addresses of the bans (loopback, off the allow list).
GUESSER = "127.0.5.5"
BY_API = "127.0.6.6"
BY_COMMAND = "127.0.7.7"
WHILE_AWAY = "127.0.8.8"
# The bans an installation brings into the store.
IMPORTED_BAN = "192.0.2.77"
IMPORTED_ENDED = "192.0.2.78"


# The ban hook of both servers: one JSON line a run into got.jsonl beside it.
RECORDER = r'''#!/usr/bin/python3
import os, sys
fd = os.open(os.path.join(os.path.dirname(__file__), "got.jsonl"), os.O_WRONLY | os.O_APPEND | os.O_CREAT)
os.write(fd, (sys.stdin.read().strip() + "\n").encode())
'''


def add_ban_hook(tree, folder):
    """The recorder in folder, set as a ban hook of the tree's server."""
    recorder = os.path.join(folder, "record.py")
    if not os.path.exists(recorder):
        with open(recorder, "w") as f:
            f.write(RECORDER)
        os.chmod(recorder, 0o755)
    status, out, err = s.admin(tree, "hooks", "add", "--events", "ban", "--command", recorder)
    if status != 0:
        raise RuntimeError("hook refused: %s%s" % (out, err))


def hooked_bans(folder):
    """The ban events the hooks of both servers took, by address."""
    try:
        with open(os.path.join(folder, "got.jsonl")) as f:
            events = [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return {}
    by_address = {}
    for event in events:
        by_address.setdefault(event.get("address"), []).append(event.get("node"))
    return by_address


def serve(trees, services, notifies):
    """Starts each tree's service and waits until it has read the store."""
    for tree in trees:
        notify = s.NotifySocket(tree.base)
        notifies.append(notify)
        services.append(s.Service(tree, notify))
        notify.wait_for("READY=1")
        s.wait_log(tree, READ, 1)


def leave(services, notifies, trees, pg):
    """Stops what is left running and removes the trees and the store."""
    for service in services:
        if service.process.poll() is None:
            service.stop()
    for notify in notifies:
        notify.close()
    for tree in trees:
        tree.cleanup()
    if pg is not None:
        pg.close()


def set_store(tree, pg, *more, conninfo=None):
    status, out, err = s.admin(tree, "settings", "set", "store", "postgresql", "store-connection",
                               conninfo or pg.conninfo(), *more)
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
    results.check("store init makes the schema (%s%s)" % (out, err), status == 0 and
                  re.search(r"moved from version 0 to \d+\n", out) is not None)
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
    # The installation's bans as its defender kept them: one in force (a
    # second ban of its address), one ended that still counts as a repeat.
    now = int(time.time())
    h.write_file(os.path.join(tree.data, "dat", "ban.txt"),
                 ("# address\tsince\tuntil\trepeat\tscore\tcauses\n"
                  "%s\t%d\t%d\t2\t21\tログイン失敗×21\n%s\t%d\t%d\t1\t20\t\n"
                  % (IMPORTED_BAN, now - 60, now + 3600, IMPORTED_ENDED, now - 600, now - 300)).encode("cp932"))
    status, out, err = s.admin(tree, "store", "import")
    results.check("the files are imported (%s%s)" % (out, err),
                  status == 0 and "1 accounts and 1 failure rules" in out and "2 bans imported" in out)
    results.equal("the site's ban list holds the installation's bans, each with its repeat",
                  pg.query("SELECT address || ' ' || repeat || CASE WHEN until > now() THEN ' in force' ELSE ' ended'"
                           " END FROM ban ORDER BY address"),
                  "%s 2 in force\n%s 1 ended" % (IMPORTED_BAN, IMPORTED_ENDED))
    status, out, err = s.admin(tree, "ban", "list")
    results.check("ban list on the store shows the ban in force (%s%s)" % (out, err),
                  status == 0 and IMPORTED_BAN in out and IMPORTED_ENDED not in out)
    status, out, err = s.admin(tree, "store", "import")
    results.check("a second import takes no ban twice (%s%s)" % (out, err), status == 0 and "0 bans imported" in out)
    pg.query("DELETE FROM ban")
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


def ended_on(tree, name):
    return [r.message for r in tree.log_records() if r.code == ENDED and "ユーザ=[%s]" % name in r.message]


def check_sessions_across(results, a, b):
    """The admin API of one server lists the other's sessions with their
    server, and ends one there: by its id, or by its account."""
    node_b = ":%d" % b.port
    for words in (("id",), ("--user", "bob")):
        bob = h.login(b.port, "bob", BOB)
        port = bob.sock.getsockname()[1]
        entry = None
        end = time.monotonic() + s.WAIT
        while entry is None and time.monotonic() < end:
            code, listing = curl_json(a, "GET", "/sessions")
            entry = next((e for e in listing.get("sessions", []) if e["account"] == "bob" and e["port"] == port),
                         None)
        results.check("the first server's API lists bob's session on the other with its node",
                      entry is not None and entry["node"].endswith(node_b), listing)
        if entry is None:
            bob.close()
            continue
        status, out, err = s.admin(a, "session", "list")
        results.check("session list shows the node first (%s)" % err,
                      status == 0 and out.startswith("NODE ") and node_b in out, out)
        before = len(ended_on(b, "bob"))
        asked = s.log_count(a, ASKED)
        kill = [str(entry["id"])] if words == ("id",) else list(words)
        status, out, err = s.admin(a, "session", "kill", *kill)
        results.check("session kill %s through the first server names the other (%s)" % (words[0], err),
                      status == 0 and "ended session %d" % entry["id"] in out and node_b in out, out)
        reply = ended_with_421(bob)
        results.check("bob's client on the other server reads 421 (%s)" % words[0], reply.startswith("421"), reply)
        bob.close()
        s.wait_log(a, ASKED, asked + 1)
        end = time.monotonic() + s.WAIT
        while len(ended_on(b, "bob")) <= before and time.monotonic() < end:
            time.sleep(0.05)
        records = ended_on(b, "bob")[before:]
        results.check("the other server records the end with who asked (%s)" % words[0],
                      records and "管理API" in records[-1], records)


def until(predicate):
    return h.wait_until(predicate, s.WAIT)


def site_bans(tree):
    code, listing = curl_json(tree, "GET", "/bans")
    return sorted(ban["address"] for ban in listing.get("bans", []))


def check_bans_shared(results, pg, a, b):
    """A ban made through one server, by each of its makers, holds at the
    other's accept; lifted through the other, it is greeted at the first."""
    results.equal("the guesser's wrong passwords are answered", h.fail_logins(a, GUESSER, 3), ["530"] * 3)
    results.check("and banned by the first server's defender",
                  until(lambda: any(r.code == BANNED and "[%s]" % GUESSER in r.message for r in a.log_records())))
    results.check("and refused at the other's accept", until(lambda: not greeted_from(b, GUESSER)))
    code, made = curl_json(a, "POST", "/bans", data=json.dumps({"address": BY_API, "seconds": 600}))
    results.equal("POST /bans through the first server", code, 201)
    results.check("the API's ban is refused at the other's accept", until(lambda: not greeted_from(b, BY_API)))
    status, out, err = s.admin(b, "ban", "add", BY_COMMAND, "--time", "600")
    results.equal("orva-ftpd-admin ban add through the other server (%s)" % err, status, 0)
    results.check("the command's ban is refused at the first's accept", until(lambda: not greeted_from(a, BY_COMMAND)))
    # Each server's record of the administrator's bans (both write one);
    # a server's event of a ban comes before its record, and the hooks
    # queued by then have run when the servers stop.
    for tree, which in ((a, "first"), (b, "other")):
        for address in (BY_API, BY_COMMAND):
            results.check("%s's ban is recorded on the %s server" % (address, which),
                          until(lambda: any(r.code == BANNED and "[%s]" % address in r.message
                                            for r in tree.log_records())))
    everyone = sorted([GUESSER, BY_API, BY_COMMAND])
    results.check("GET /bans of either server lists the site's bans",
                  until(lambda: site_bans(a) == everyone and site_bans(b) == everyone), (site_bans(a), site_bans(b)))
    status, out, err = s.admin(a, "ban", "list")
    results.check("ban list reads the store's list",
                  status == 0 and all(address in out for address in everyone), out + err)
    for address in (GUESSER, BY_API):
        code, answer = curl_json(b, "DELETE", "/bans/" + address)
        results.equal("DELETE /bans/%s through the other server" % address, (code, answer),
                      (200, {"lifted": [address], "told": ["%s no longer banned" % address], "warnings": []}))
        results.check("%s is greeted at the first server again" % address, until(lambda: greeted_from(a, address)))
    status, out, err = s.admin(a, "ban", "remove", BY_COMMAND)
    results.equal("ban remove through the first server (%s)" % err, status, 0)
    results.check("greeted at the other again", until(lambda: greeted_from(b, BY_COMMAND)))
    results.check("the first server records the lift made on the other",
                  any(r.code == LIFTED and "[%s]" % GUESSER in r.message for r in a.log_records()))
    results.equal("the store holds no ban in force", pg.query("SELECT count(*) FROM ban WHERE until > now()"), "0")


def registry_entry(tree, account, node_port, local_port):
    """The first server's API's entry of the session, once the registry has it."""
    found = []

    def look():
        code, listing = curl_json(tree, "GET", "/sessions")
        found[:] = [e for e in listing.get("sessions", [])
                    if e["account"] == account and e["port"] == local_port and
                    (e["node"] or "").endswith(":%d" % node_port)]
        return bool(found)
    until(look)
    return found[0] if found else None


class SlowReader:
    """Reads a download's data connection a little at a time on a thread of
    its own, so that the transfer stays under way until closed."""

    def __init__(self, connection):
        self.connection = connection
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        try:
            while not self.stopped.is_set() and self.connection.recv(4096):
                self.stopped.wait(0.01)
        except OSError:
            pass

    def close(self):
        self.stopped.set()
        self.thread.join()
        self.connection.close()


def check_transfer_shown(results, a, b):
    """The first server shows the transfer a session of the other is in."""
    with open(os.path.join(b.root, "large.bin"), "wb") as f:
        f.truncate(1 << 30)
    ftp = h.login(b.port, "alice", ALICE)
    reader = SlowReader(ftp.transfercmd("RETR large.bin"))
    try:
        port = ftp.sock.getsockname()[1]
        shown = []

        def moving():
            entry = registry_entry(a, "alice", b.port, port)
            shown[:] = [entry]
            return entry is not None and entry["transfer"] is not None and entry["transfer"]["bytes"] > 0
        results.check("GET /sessions shows the other server's transfer", until(moving), shown)
        status, out, err = s.admin(a, "session", "list")
        node = ":%d" % b.port
        results.check("and session list (%s)" % err,
                      status == 0 and any(line.split()[0].endswith(node) and "alice" in line and " B at " in line
                                          for line in out.splitlines()[1:]), out)
    finally:
        reader.close()
        ftp.close()
        os.remove(os.path.join(b.root, "large.bin"))


def listener_column(out, node, account):
    """The LISTENER column of a listing's lines of the account on the node
    (the columns line up under the header)."""
    lines = out.splitlines()
    column = lines[0].find("LISTENER") if lines else -1
    return sorted(line[column:].split()[0] for line in lines[1:]
                  if line.split()[0].endswith(node) and account in line.split())


def check_protocols(results, a, b, sftp_port):
    """An SFTP and an FTP session of alice on the other server at once: the
    first server's /sessions, session list and store sessions name each
    one's protocol, and its session kill ends the SFTP one there."""
    node = ":%d" % b.port
    sftp = subprocess.Popen(["sshpass", "-p", ALICE, "sftp", "-P", str(sftp_port), "-o", "StrictHostKeyChecking=no",
                             "-o", "UserKnownHostsFile=/dev/null", "-o", "PubkeyAuthentication=no",
                             "-o", "LogLevel=ERROR", "alice@127.0.0.1"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    ftp = h.login(b.port, "alice", ALICE)
    try:
        listed = {}
        nodes = {}

        def both():
            code, listing = curl_json(a, "GET", "/sessions")
            entries = [e for e in listing.get("sessions", [])
                       if e["account"] == "alice" and (e["node"] or "").endswith(node)]
            listed.clear()
            listed.update({e["id"]: e["listener"] for e in entries})
            nodes.update({e["id"]: e["node"] for e in entries})
            return sorted(listed.values()) == ["ftp", "sftp"]
        results.check("the first server's /sessions names the protocol of the other's sessions", until(both), listed)
        status, out, err = s.admin(a, "session", "list")
        results.equal("and session list (%s)" % err, listener_column(out, node, "alice"), ["ftp", "sftp"])
        status, out, err = s.admin(a, "store", "sessions")
        results.equal("and store sessions (%s)" % err, listener_column(out, node, "alice"), ["ftp", "sftp"])
        sftp_id = next((id for id, listener in listed.items() if listener == "sftp"), None)
        status, out, err = s.admin(a, "session", "kill", str(sftp_id), "--node", nodes.get(sftp_id, node))
        results.check("session kill of the SFTP session on the other server (%s)" % err,
                      status == 0 and "ended session %s" % sftp_id in out, out)
        results.check("the sftp client finds its session ended", *s.sftp_ended(sftp))
        results.equal("the FTP session goes on", ftp.voidcmd("NOOP")[:3], "200")
    finally:
        if sftp.poll() is None:
            sftp.kill()
        sftp.communicate()
        ftp.close()


def hold_away(pg, away):
    """The second server's role may (not) log in; away, its connections end."""
    pg.query("ALTER ROLE %s %s" % (ROLE_B, "NOLOGIN" if away else "LOGIN"))
    if away:
        pg.query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%s'" % ROLE_B)


def check_away(results, pg, a, b):
    """While the second server cannot reach the store, its own new ban holds
    there and a request to end one of its sessions waits in the store; when
    it is back the ban reaches the first server and the session ends."""
    alice = h.login(b.port, "alice", ALICE)
    entry = registry_entry(a, "alice", b.port, alice.sock.getsockname()[1])
    results.check("the first server lists alice's session on the other", entry is not None)
    if entry is None:
        alice.close()
        return
    hold_away(pg, True)
    try:
        s.wait_log(b, AWAY, 1)
        code, made = curl_json(b, "POST", "/bans", data=json.dumps({"address": WHILE_AWAY, "seconds": 600}))
        results.equal("POST /bans on the server away from the store", code, 201)
        results.check("its ban holds there at once", not greeted_from(b, WHILE_AWAY))
        status, out, err = s.admin(a, "session", "kill", str(entry["id"]), "--node", entry["node"])
        results.check("session kill of a session on the server away is taken (%s)" % err,
                      status == 0 and "ended session %d" % entry["id"] in out, out)
        results.equal("the session goes on while its server is away", alice.voidcmd("NOOP")[:3], "200")
    finally:
        hold_away(pg, False)
    s.wait_log(b, BACK, 1)
    reply = ended_with_421(alice)
    results.check("once back, the server ends the session it was asked to end", reply.startswith("421"), reply)
    alice.close()
    results.check("with its record naming who asked",
                  until(lambda: any("管理API" in r for r in ended_on(b, "alice"))), ended_on(b, "alice"))
    results.check("the ban made while away holds on the first server",
                  until(lambda: not greeted_from(a, WHILE_AWAY)))
    code, answer = curl_json(a, "DELETE", "/bans/" + WHILE_AWAY)
    results.equal("and is lifted through it", code, 200)
    results.check("everywhere", until(lambda: greeted_from(b, WHILE_AWAY)))


def check_disable_cuts(results, a, b, bob):
    before = len(ended_on(b, "bob"))
    status, out, err = s.admin(a, "account", "disable", "bob")
    results.equal("bob is disabled through the first server (%s)" % err, status, 0)
    reply = ended_with_421(bob)
    results.check("the other server ends bob's session with 421", reply.startswith("421"), reply)
    end = time.monotonic() + s.WAIT
    while len(ended_on(b, "bob")) <= before and time.monotonic() < end:
        time.sleep(0.05)
    cut = ended_on(b, "bob")[before:]
    results.check("and records why, as a reload there would", cut and "アカウントが無効にされました" in cut[-1], cut)
    refused = h.connect(b.port)
    results.equal("bob no longer logs in there", h.login_code(refused, "bob", BOB), "530")


def wait_reload(results, tree, reloads, what):
    """Waits for the server's reload after reloads of them; what fails,
    with its last records, when none comes."""
    try:
        s.wait_log(tree, 2000040, reloads + 1)
    except RuntimeError:
        results.check(what, False, [(r.code, r.message) for r in tree.log_records()][-12:])
        raise


def check_site_settings(results, a, b):
    """A site's setting set through one server reaches the other's files and
    is reloaded there; one of this machine's own stays with the machine."""
    reloads = s.log_count(b, 2000040)
    status, out, err = s.admin(a, "settings", "set", "utf8-names", "off", "server-limit", "300")
    results.equal("site and machine settings set through the first server (%s%s)" % (out, err), status, 0)
    wait_reload(results, b, reloads, "the other server reloads the site's setting")
    network = b.network_values()
    results.equal("the other server has the site's setting", network.get("utf8Names"), "FALSE")
    results.check("and not the first machine's own", network.get("serverLimit") in (None, "0"), network)


def check_object_store_site(results, pg, a, b):
    """An object store set through one server is the site's: the store
    holds its rows under the store's own group, and the other server
    writes its file, shows it and reloads."""
    reloads = s.log_count(b, 2000040)
    endpoint = "http://127.0.0.1:7480"
    status, out, err = s.admin(a, "settings", "set", "object-store.shared.endpoint", endpoint,
                               "object-store.shared.bucket", "site", "object-store.shared.credentials", "env")
    results.equal("an object store set through the first server (%s%s)" % (out, err), status, 0)
    results.equal("the store holds each of its rows as the site's",
                  pg.query("SELECT count(*) FROM site_setting WHERE file = 'object-store.shared'"), "14")
    wait_reload(results, b, reloads, "the other server reloads the store's settings")
    path = os.path.join(b.data, "cnf", "object-store-shared.xml")
    results.check("the other server writes the store's file", os.path.exists(path))
    status, out, err = s.admin(b, "settings", "show")
    shown = [line for line in out.splitlines() if "object-store.shared." in line]
    results.check("and shows the store as set (%s)" % err,
                  status == 0 and any("endpoint" in line and endpoint in line for line in shown)
                  and any("bucket" in line and "site" in line for line in shown), shown)
    status, out, err = s.admin(b, "settings", "set", "object-store.shared.region", "eu-west-1")
    results.equal("the store changed through the other server (%s%s)" % (out, err), status, 0)
    results.equal("the change is the site's",
                  pg.query("SELECT value FROM site_setting WHERE file = 'object-store.shared' AND element = 'region'"),
                  "eu-west-1")


def node_names(tree):
    code, listing = curl_json(tree, "GET", "/nodes")
    return sorted((n["name"], n["state"]) for n in listing.get("nodes", [])), listing


def check_nodes(results, a, b, service_b):
    """Each server lists both nodes of the site, answering, with its
    listener; the one that stops cleanly leaves the list."""
    names = {}
    for tree in (a, b):
        names[tree] = curl_json(tree, "GET", "/status")[1]["node"]
    both = sorted((names[tree], "answering") for tree in (a, b))
    for tree in (a, b):
        listed, listing = node_names(tree)
        results.equal("a server lists both nodes of the site, answering", listed, both)
        mine = [n for n in listing.get("nodes", []) if n["name"] == names[b]]
        results.check("with the other's host, listener and process",
                      len(mine) == 1 and mine[0]["host"] == socket.gethostname()
                      and "ftp %d" % b.port in mine[0]["addresses"] and mine[0]["pid"] == service_b.process.pid,
                      listing)
    results.equal("the other server stops cleanly", service_b.stop(), 0)
    results.equal("and leaves the list of the one that runs", node_names(a)[0], [(names[a], "answering")])


def main():
    options = s.parse_arguments()
    results = h.Results("store_nodes")
    pg = None
    trees = []
    services = []
    notifies = []
    try:
        pg = Postgres()
        pg.query("CREATE ROLE %s LOGIN IN ROLE %s" % (ROLE_B, Postgres.USER))
        a = h.Tree(options, [h.Account("alice", ALICE, "/")], user_number=60)
        b = h.Tree(options, [], user_number=60)
        trees = [a, b]
        for tree in trees:
            # One shared file system in a real site; the same folders here.
            os.makedirs(os.path.join(tree.root, "bob"))
            s.install_programs(tree, options)
            tree.write_config()
            h.write_defender_settings(tree.data, DEFENDER)
            set_store(tree, pg, conninfo=pg.conninfo(ROLE_B) if tree is b else None)
        # The other server serves SFTP too.
        sftp_port = h.free_port()
        status, out, err = s.admin(b, "settings", "set", "sftp-port", str(sftp_port))
        results.equal("the other server's sftp-port is set (%s)" % err, status, 0)
        hooks = os.path.join(a.base, "hooks")
        os.makedirs(hooks)
        for tree in trees:
            add_ban_hook(tree, hooks)
        results.run("the password file", check_password_file, results, a, pg)
        results.run("import and export", check_import_export, results, a, pg)
        serve(trees, services, notifies)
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
            bob.close()
            results.run("sessions across the servers", check_sessions_across, results, a, b)
            bob = h.login(b.port, "bob", BOB)
            results.run("disabled on one, cut on the other", check_disable_cuts, results, a, b, bob)
        results.run("a ban shared", check_bans_shared, results, pg, a, b)
        results.run("a transfer on the other server", check_transfer_shown, results, a, b)
        results.run("the protocols of the other server's sessions", check_protocols, results, a, b, sftp_port)
        results.run("a server away from the store", check_away, results, pg, a, b)
        results.run("the site's settings", check_site_settings, results, a, b)
        results.run("an object store of the site", check_object_store_site, results, pg, a, b)
        results.run("the site's nodes", check_nodes, results, a, b, services[1])
        if alice is not None:
            alice.close()
        for tree, service in zip(trees, services):
            if service.process.poll() is None:
                results.equal("the server stops cleanly", service.stop(), 0)
        bans = hooked_bans(hooks)
        results.equal("each ban reached the ban hooks of the site once",
                      {address: len(bans.get(address, [])) for address in (GUESSER, BY_API, BY_COMMAND, WHILE_AWAY)},
                      {GUESSER: 1, BY_API: 1, BY_COMMAND: 1, WHILE_AWAY: 1})
        results.check("told by the server that made it", len(set(bans.get(GUESSER, []) + bans.get(BY_API, []))) == 1,
                      bans)
        if pg is not None:
            results.equal("the stopped servers leave no sessions in the registry",
                          pg.query("SELECT count(*) FROM live_session"), "0")
            results.equal("nor nodes", pg.query("SELECT count(*) FROM node"), "0")
        with open(b.account_path, "rb") as f:
            results.check("the other server's files never receive the store's accounts", b"alice" not in f.read())
    finally:
        leave(services, notifies, trees, pg)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
