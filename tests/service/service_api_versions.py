"""Two editors of one record: each account and group carries a version
that every write moves on. On the data folder's files and on a PostgreSQL
store: the admin API answers it as the ETag; a write whose If-Match names
a version the record is no longer at is 412 with the record as it now is,
and changes nothing; one with the record's own version or without If-Match
is made and moves the ETag on; so for each failure rule. A file without versions (an older
program's) reads as version 0 and its next write adds it.
orva-ftpd-admin's --if-version is refused with exit status 3 when stale,
by itself on the files and through the running service's API, and
account show prints the version."""

import http.client
import json
import os
import socket
import sys
import threading

import serviceharness as s
from serviceharness import h
from service_api_edits import drain_notices, READ

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "store"))
from pgharness import Postgres  # noqa: E402


class UnixConnection(http.client.HTTPConnection):
    def __init__(self, path):
        super().__init__("localhost", timeout=s.WAIT)
        self.unix_path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(s.WAIT)
        self.sock.connect(self.unix_path)


def ask(tree, method, target, body=None, if_match=None):
    """One request on the API's socket: (status, ETag or None, JSON)."""
    connection = UnixConnection(os.path.join(tree.data, "dat", "orva-ftpd-api.sock"))
    headers = {"Content-Type": "application/json"} if body is not None else {}
    if if_match is not None:
        headers["If-Match"] = if_match
    try:
        connection.request(method, target, json.dumps(body) if body is not None else None, headers)
        answer = connection.getresponse()
        status, etag, text = answer.status, answer.getheader("ETag"), answer.read()
    finally:
        connection.close()
    return status, etag, json.loads(text) if text.strip().startswith(b"{") else text


def record(tree, target):
    """The record as GET answers it (its usage aside: counted, not kept),
    and its ETag; (None, None) when there is none. A rule is one of the
    list (whose answer carries each one's version), its ETag its version's."""
    if target.startswith("/rules/"):
        rules = ask(tree, "GET", "/rules")[2]["rules"]
        found = [r for r in rules if r["id"] == int(target.split("/")[2])]
        return (found[0], tag(found[0]["version"])) if found else (None, None)
    status, etag, body = ask(tree, "GET", target)
    if status != 200:
        return None, None
    body.pop("usage", None)
    return body, etag


def tag(version):
    return '"v%d"' % version


# Every write of a record that takes If-Match: (what, the record's path,
# method, target, body). A record's remove comes last of its kind.
WRITES = [
    ("an account's change", "/accounts/dana", "PATCH", "/accounts/dana", {"quota_bytes": 1048576}),
    ("an account switched off", "/accounts/dana", "PATCH", "/accounts/dana", {"enabled": False}),
    ("an account's password", "/accounts/dana", "PUT", "/accounts/dana/password", {"password": "dana-new-pw"}),
    ("an account's remove", "/accounts/dana", "DELETE", "/accounts/dana", None),
    ("a group's change", "/groups/staff", "PATCH", "/groups/staff", {"quota_files": 100}),
    ("a group's remove", "/groups/staff", "DELETE", "/groups/staff", None),
    ("a rule's change", "/rules/1", "PATCH", "/rules/1", {"message": "busy now"}),
    ("a rule's move", "/rules/1", "PATCH", "/rules/1", {"position": 1}),
    ("a rule switched off", "/rules/1", "PATCH", "/rules/1", {"enabled": False}),
    ("a rule's remove", "/rules/1", "DELETE", "/rules/1", None),
]


def check_writes(results, tree, alice_version):
    """Each write of the table: stale refused and nothing changed; its own
    version and none taken, the ETag moved on each time."""
    status, etag, body = ask(tree, "GET", "/accounts/alice")
    results.check("alice is at the version her file gave her (%s %s)" % (etag, body.get("version")),
                  status == 200 and etag == tag(alice_version) and body.get("version") == alice_version)
    made = ask(tree, "POST", "/accounts", {"name": "dana", "password": "dana-pw", "dir": "/dana", "make_dir": True})
    results.check("a new account starts at version 1 (%s)" % (made,), made[0] == 201 and made[1] == tag(1))
    made = ask(tree, "POST", "/groups", {"name": "staff", "quota_bytes": 2097152})
    results.check("a new group starts at version 1 (%s)" % (made,), made[0] == 201 and made[1] == tag(1))
    made = ask(tree, "POST", "/rules", {"name": "busy", "kind": "login", "code": 421, "message": "busy"})
    results.check("a new rule starts at version 1 (%s)" % (made,),
                  made[0] == 201 and made[1] == tag(1) and made[2]["id"] == 1)

    for what, path, method, target, body in WRITES:
        before, etag = record(tree, path)
        version = before["version"]
        results.equal("%s: the ETag is the version" % what, etag, tag(version))
        status, stale_etag, refused = ask(tree, method, target, body, if_match=tag(version + 7))
        results.check("%s over a stale version is 412 (%s %s)" % (what, status, refused),
                      status == 412 and isinstance(refused, dict) and "another administrator" in refused.get("error", ""))
        current = dict(refused.get("current") or {}) if isinstance(refused, dict) else {}
        current.pop("usage", None)
        results.check("%s: the 412 holds the record as it is, with its ETag" % what,
                      current == before and stale_etag == etag)
        results.equal("%s: a stale write changed nothing" % what, record(tree, path), (before, etag))
        status, _, answer = ask(tree, method, target, body, if_match=etag)
        results.check("%s over its own version is made (%s %s)" % (what, status, answer), status == 200)
        after, new_etag = record(tree, path)
        if method == "DELETE":
            results.check("%s: the record is gone" % what, after is None)
            continue
        results.check("%s: the ETag moved on (%s to %s)" % (what, etag, new_etag),
                      new_etag == tag(version + 1) and after["version"] == version + 1)
        status, _, answer = ask(tree, method, target, body)
        results.check("%s without If-Match is made as before (%s %s)" % (what, status, answer), status == 200)
        results.equal("%s: ... and moves the ETag on too" % what, record(tree, path)[1], tag(version + 2))

    status, _, answer = ask(tree, "PATCH", "/accounts/alice", {"quota_files": 9}, if_match="v0")
    results.check("If-Match that is no ETag of ours is refused at its field (%s %s)" % (status, answer),
                  status == 400 and answer.get("field") == "version")
    status, _, answer = ask(tree, "PATCH", "/accounts/alice", {"quota_files": 9}, if_match="*")
    results.check("If-Match * takes any version (%s)" % status, status == 200)


def check_command_line(results, tree):
    """--if-version through the running service's API: stale refused with
    exit status 3 and its message, nothing changed; the version show
    prints is taken."""
    before, etag = record(tree, "/accounts/alice")
    status, out, err = s.admin(tree, "account", "show", "alice")
    results.check("account show prints the version (%s)" % out,
                  status == 0 and ("version: %d\n" % before["version"]) in out)
    status, out, err = s.admin(tree, "account", "change", "alice", "--quota-files", "77",
                               "--if-version", str(before["version"] + 3))
    results.check("a stale --if-version through the service ends with 3 and says why (%d %s%s)" % (status, out, err),
                  status == 3 and "changed by another administrator" in err)
    results.equal("... and changed nothing", record(tree, "/accounts/alice"), (before, etag))
    status, out, err = s.admin(tree, "account", "disable", "alice", "--if-version", str(before["version"]))
    results.check("the version account show printed is taken (%d %s%s)" % (status, out, err),
                  status == 0 and "account alice disabled" in out)
    results.equal("... and moved on", record(tree, "/accounts/alice")[0]["version"], before["version"] + 1)

    made = ask(tree, "POST", "/groups", {"name": "crew"})
    results.equal("a group for the command line is made", made[0], 201)
    status, out, err = s.admin(tree, "group", "show", "crew")
    results.check("group show prints the version (%s)" % out, status == 0 and "version: 1\n" in out)
    status, out, err = s.admin(tree, "group", "remove", "crew", "--if-version", "4")
    results.check("a stale --if-version of a group ends with 3 (%d %s%s)" % (status, out, err), status == 3)
    results.equal("... and the group is still there", ask(tree, "GET", "/groups/crew")[0], 200)


def check_service(results, tree, alice_version):
    check_writes(results, tree, alice_version)
    check_command_line(results, tree)


def check_files_alone(results, tree):
    """--if-version where no server runs: the command edits the files."""
    status, out, err = s.admin(tree, "account", "show", "alice")
    results.check("a file without versions shows version 0 (%s%s)" % (out, err), status == 0 and "version: 0\n" in out)
    with open(tree.account_path, "rb") as f:
        kept = f.read()
    status, out, err = s.admin(tree, "account", "change", "alice", "--quota-files", "5", "--if-version", "4")
    results.check("a stale --if-version on the files ends with 3 (%d %s%s)" % (status, out, err),
                  status == 3 and "changed by another administrator" in err)
    with open(tree.account_path, "rb") as f:
        results.check("... and account.xml is as it was", f.read() == kept)
    status, out, err = s.admin(tree, "account", "change", "alice", "--quota-files", "5", "--if-version", "x")
    results.equal("--if-version that is no number is bad input", status, 2)
    status, out, err = s.admin(tree, "account", "change", "alice", "--quota-files", "5", "--if-version", "0")
    results.check("--if-version 0 is taken (%d %s%s)" % (status, out, err), status == 0)
    versions = [a.get("version") for a in h.parse_xml(tree.account_path).iter("account")]
    results.equal("the write put the version into account.xml", versions, ["1"])
    status, out, err = s.admin(tree, "account", "show", "alice")
    results.check("account show prints it (%s)" % out, "version: 1\n" in out)


def run(results, options, name, pg=None):
    tree = h.Tree(options, [h.Account("alice", "alice-pw", "/")])
    notify = service = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        os.makedirs(os.path.join(tree.root, "dana"), exist_ok=True)
        if pg is not None:
            for words in (["settings", "set", "store", "postgresql", "store-connection", pg.conninfo()],
                          ["store", "init"], ["store", "import"]):
                status, out, err = s.admin(tree, *words)
                if status != 0:
                    raise RuntimeError("%s: %s%s" % (" ".join(words), out, err))
        else:
            results.run("the command line on the files", check_files_alone, results, tree)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        if pg is not None:
            s.wait_log(tree, READ, 1)
        # On the files the command line's edit came first; the store took
        # a file without versions.
        results.run("versions on %s" % name, check_service, results, tree, 0 if pg is not None else 1)
    finally:
        if service is not None:
            results.equal("the service on %s stops cleanly" % name, service.stop(), 0)
        if notify is not None:
            notify.close()
        tree.cleanup()


def main():
    options = s.parse_arguments()
    results = h.Results("service_api_versions")
    run(results, options, "the files")
    pg = Postgres()
    try:
        run(results, options, "a PostgreSQL store", pg)
    finally:
        pg.close()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
