"""Two editors of one record: each account and group carries a version
that every write moves on. On the data folder's files and on a PostgreSQL
store: the admin API answers it as the ETag; a write whose If-Match names
a version the record is no longer at is 412 with the record as it now is,
and changes nothing; one with the record's own version or without If-Match
is made and moves the ETag on; so for each failure rule (GET /rules/ID
answers one with its ETag) and each hook, whose remove meets a hook the
other administrator put at the same id. A file without versions (an older
program's) reads as version 0 and its next write adds it.
orva-ftpd-admin's --if-version is refused with exit status 3 when stale,
by itself on the files and through the running service's API, and
account show prints the version.
A ban carries a version too: a lift over the version of a ban the address
had before it was banned again is 412 and lifts nothing. Each setting is
held alone to the value its editor read ("expected"): a save over a value
another set since is 412 naming it and changes nothing, while two saves of
different settings from pages read before either both stay."""

import http.client
import json
import os
import socket
import sys
import threading
import time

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
    and its ETag; (None, None) when there is none."""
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


def hook_versions(tree):
    """Each hook's id and version as hooks list prints them."""
    status, out, err = s.admin(tree, "hooks", "list")
    assert status == 0, out + err
    return [(int(line.split()[0]), int(line.rsplit("version=", 1)[1])) for line in out.splitlines() if "version=" in line]


def check_hooks(results, tree):
    """A hook is never changed in place: the other administrator's change
    is a remove and an add, which takes the same id. A remove over the
    version read before is 412 with the new hook as current and leaves it;
    over the new ETag it is made."""
    made = ask(tree, "POST", "/hooks", {"events": "upload", "command": "/bin/true"})
    results.check("an added hook is answered with its version (%s)" % (made,),
                  made[0] == 201 and made[2].get("version", 0) >= 1)
    hook_id = made[2]["id"]
    opened, etag = record(tree, "/hooks/%d" % hook_id)
    results.check("GET /hooks/ID answers the hook with its version as the ETag (%s %s)" % (opened, etag),
                  opened is not None and etag == tag(opened["version"]))
    # The other administrator, at the command line through the service.
    for words in (("remove", str(hook_id)), ("add", "--events", "download", "--command", "/bin/false")):
        status, out, err = s.admin(tree, "hooks", *words)
        results.check("the other writer's hooks %s (%d %s%s)" % (words[0], status, out, err), status == 0)
    theirs, their_etag = record(tree, "/hooks/%d" % hook_id)
    results.check("the hook added in its place has the same id and a newer version (%s %s)" % (theirs, their_etag),
                  theirs is not None and theirs["command"] == "/bin/false" and their_etag != etag)
    status, stale_etag, refused = ask(tree, "DELETE", "/hooks/%d" % hook_id, if_match=etag)
    results.check("a hook's remove over the version read before is 412 (%s %s)" % (status, refused),
                  status == 412 and isinstance(refused, dict) and "another administrator" in refused.get("error", ""))
    results.check("the 412 holds the other's hook and its ETag (%s)" % (refused,),
                  isinstance(refused, dict) and refused.get("current") == theirs and stale_etag == their_etag)
    results.equal("a stale remove left the other's hook", record(tree, "/hooks/%d" % hook_id), (theirs, their_etag))
    status, _, answer = ask(tree, "DELETE", "/hooks/%d" % hook_id, if_match=their_etag)
    results.check("a hook's remove over its new ETag is made (%s %s)" % (status, answer), status == 200)
    results.equal("... and the hook is gone", record(tree, "/hooks/%d" % hook_id), (None, None))
    results.equal("GET /rules/ID of no rule is 404", ask(tree, "GET", "/rules/99")[0], 404)


# --if-version of each kind's edit commands through the service: (what, the
# record's path, a stale command's words, the good command's words with
# {version} for the version read). A remove comes last of its kind.
COMMANDS = [
    ("a rule's change", "/rules/{rule}", ["rule", "change", "{rule}", "--message", "later"],
     ["rule", "change", "{rule}", "--message", "later", "--if-version", "{version}"]),
    ("a rule's remove", "/rules/{rule}", ["rule", "remove", "{rule}"],
     ["rule", "remove", "{rule}", "--if-version", "{version}"]),
    ("a hook's remove", "/hooks/{hook}", ["hooks", "remove", "{hook}"],
     ["hooks", "remove", "{hook}", "--if-version", "{version}"]),
]


def check_command_kinds(results, tree):
    """Each kind's --if-version: stale ends with 3 and changes nothing; the
    version read is taken."""
    rule = ask(tree, "POST", "/rules", {"name": "late", "kind": "login", "code": 421, "message": "late"})[2]["id"]
    hook = ask(tree, "POST", "/hooks", {"events": "upload", "command": "/bin/true"})[2]["id"]
    for what, path, stale, good in COMMANDS:
        names = {"rule": rule, "hook": hook}
        path = path.format(**names)
        before, etag = record(tree, path)
        version = before["version"]
        words = [w.format(**names) for w in stale] + ["--if-version", str(version + 5)]
        status, out, err = s.admin(tree, *words)
        results.check("%s with a stale --if-version ends with 3 and says why (%d %s%s)" % (what, status, out, err),
                      status == 3 and "changed by another administrator" in err)
        results.equal("%s: ... and changed nothing" % what, record(tree, path), (before, etag))
        status, out, err = s.admin(tree, *[w.format(version=version, **names) for w in good])
        results.check("%s with the version read is made (%d %s%s)" % (what, status, out, err), status == 0)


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


def bans(tree):
    return {b["address"]: b["version"] for b in ask(tree, "GET", "/bans")[2]["bans"]}


def check_bans(results, tree):
    """A lift over the version read: stale (the address banned again since)
    412 with the ban as it is and nothing lifted; over its own version made;
    a lift of a ban another lifted already 404; a prefix alike; none
    without If-Match as before."""
    status, etag, made = ask(tree, "POST", "/bans", {"address": "192.0.2.50", "seconds": 600})
    results.check("a ban is answered with its version as the ETag (%s %s)" % (etag, made),
                  status == 201 and etag == tag(made["ban"]["version"]) and made["ban"]["version"] > 0)
    opened, read = record(tree, "/bans/192.0.2.50")
    results.check("GET /bans/ADDRESS answers the ban with its ETag (%s %s)" % (opened, read),
                  opened is not None and read == etag and opened["version"] == made["ban"]["version"])
    # The other administrator bans the address again: a new ban, a new version.
    status, their_etag, theirs = ask(tree, "POST", "/bans", {"address": "192.0.2.50", "seconds": 1200})
    results.check("banned again, the ban has a new version (%s %s)" % (their_etag, read),
                  status == 201 and their_etag != read)
    now, now_etag = record(tree, "/bans/192.0.2.50")
    status, stale_etag, refused = ask(tree, "DELETE", "/bans/192.0.2.50", if_match=read)
    results.check("a lift over the version read before is 412 (%s %s)" % (status, refused),
                  status == 412 and isinstance(refused, dict) and "another administrator" in refused.get("error", ""))
    results.check("the 412 holds the ban as it is, with its ETag (%s)" % (refused,),
                  isinstance(refused, dict) and refused.get("current") == now and stale_etag == now_etag)
    results.equal("a stale lift lifted nothing", record(tree, "/bans/192.0.2.50"), (now, now_etag))
    status, _, answer = ask(tree, "DELETE", "/bans/192.0.2.50", if_match=now_etag)
    results.check("a lift over the ban's own version is made (%s %s)" % (status, answer),
                  status == 200 and answer.get("lifted") == ["192.0.2.50"])
    results.check("... and the ban is gone", "192.0.2.50" not in bans(tree))
    status, _, answer = ask(tree, "DELETE", "/bans/192.0.2.50", if_match=now_etag)
    results.check("a lift of a ban another lifted already is 404 (%s %s)" % (status, answer), status == 404)

    status, etag, _ = ask(tree, "POST", "/bans", {"address": "198.51.100.0/24", "seconds": 600})
    results.equal("a prefix's ban is read by its two segments", record(tree, "/bans/198.51.100.0/24")[1], etag)
    results.equal("a client's address names the ban of its prefix", record(tree, "/bans/198.51.100.7")[1], etag)
    status, _, answer = ask(tree, "DELETE", "/bans/198.51.100.0/24", if_match=tag(1))
    results.equal("a prefix's lift over another version is 412", status, 412)
    status, _, answer = ask(tree, "DELETE", "/bans/198.51.100.0/24", if_match=etag)
    results.check("... over its own it is made (%s %s)" % (status, answer), status == 200)
    ask(tree, "POST", "/bans", {"address": "192.0.2.51", "seconds": 600})
    status, _, answer = ask(tree, "DELETE", "/bans/192.0.2.51")
    results.check("a lift without If-Match is made as before (%s %s)" % (status, answer),
                  status == 200 and "192.0.2.51" not in bans(tree))


def setting(tree, key):
    return next(r["value"] for r in ask(tree, "GET", "/settings")[2]["settings"] if r["key"] == key)


def check_settings(results, tree):
    """Each setting held alone to what its editor read."""
    control, data = setting(tree, "control-timeout"), setting(tree, "data-timeout")
    # Two pages read before either saves; each saves a setting of its own.
    status, _, answer = ask(tree, "PATCH", "/settings", {"control-timeout": control + 10,
                                                         "expected": {"control-timeout": control}})
    results.check("a save over the value read is made (%s %s)" % (status, answer), status == 200)
    status, _, answer = ask(tree, "PATCH", "/settings", {"data-timeout": data + 10, "expected": {"data-timeout": data}})
    results.check("the other page's save of another setting is made too (%s %s)" % (status, answer), status == 200)
    results.equal("both saves stay", (setting(tree, "control-timeout"), setting(tree, "data-timeout")),
                  (control + 10, data + 10))
    # The second page saves the setting the first set since it read it.
    status, _, refused = ask(tree, "PATCH", "/settings", {"control-timeout": control + 20, "data-timeout": data + 30,
                                                          "expected": {"control-timeout": control, "data-timeout": data + 10}})
    current = refused.get("current") if isinstance(refused, dict) else None
    results.check("a save over a value another set since is 412 naming it (%s %s)" % (status, refused),
                  status == 412 and refused.get("field") == "control-timeout" and
                  "another administrator" in refused.get("error", ""))
    results.check("the 412 holds that setting as it is now, and no other (%s)" % (current,),
                  isinstance(current, dict) and list(current) == ["control-timeout"] and
                  current["control-timeout"]["value"] == control + 10)
    results.equal("the stale save changed nothing, its other setting neither",
                  (setting(tree, "control-timeout"), setting(tree, "data-timeout")), (control + 10, data + 10))
    status, _, answer = ask(tree, "PATCH", "/settings", {"control-timeout": control + 20,
                                                         "expected": {"control-timeout": control + 10}})
    results.check("a save over the value now is made (%s %s)" % (status, answer),
                  status == 200 and setting(tree, "control-timeout") == control + 20)
    status, _, answer = ask(tree, "PATCH", "/settings", {"control-timeout": control, "expected": []})
    results.check("expected that is no object is bad input at its member (%s %s)" % (status, answer),
                  status == 400 and answer.get("field") == "expected")
    status, _, answer = ask(tree, "PATCH", "/settings", {"control-timeout": control})
    results.check("a save without expected is made as before (%s %s)" % (status, answer),
                  status == 200 and setting(tree, "control-timeout") == control)

    # An object store's settings are held alike, key by key.
    status, _, answer = ask(tree, "PATCH", "/settings", {"object-store.vault.region": "us-east-1"})
    results.check("an object store is made by its first setting (%s %s)" % (status, answer), status == 200)
    ask(tree, "PATCH", "/settings", {"object-store.vault.region": "eu-west-1"})
    status, _, refused = ask(tree, "PATCH", "/settings", {"object-store.vault.region": "ap-south-1",
                                                          "expected": {"object-store.vault.region": "us-east-1"}})
    results.check("an object store's setting over a value another set since is 412 (%s %s)" % (status, refused),
                  status == 412 and refused.get("field") == "object-store.vault.region" and
                  setting(tree, "object-store.vault.region") == "eu-west-1")
    status, _, answer = ask(tree, "PATCH", "/settings", {"object-store.vault.region": "ap-south-1",
                                                         "expected": {"object-store.vault.region": "eu-west-1"}})
    results.check("... over the value now it is made (%s %s)" % (status, answer),
                  status == 200 and setting(tree, "object-store.vault.region") == "ap-south-1")

    # The command line's --if-value, through the service.
    status, out, err = s.admin(tree, "settings", "set", "data-timeout", "200", "--if-value", "data-timeout=%d" % data)
    results.check("settings set over a stale --if-value ends with 3 and names the setting (%d %s%s)"
                  % (status, out, err), status == 3 and "data-timeout" in err and str(data + 10) in err)
    results.equal("... and changed nothing", setting(tree, "data-timeout"), data + 10)
    status, out, err = s.admin(tree, "settings", "set", "data-timeout", "200", "--if-value", "data-timeout=%d" % (data + 10))
    results.check("settings set over the value read is made (%d %s%s)" % (status, out, err),
                  status == 0 and setting(tree, "data-timeout") == 200)
    status, out, err = s.admin(tree, "settings", "set", "data-timeout", "200", "--if-value", "data-timeout")
    results.equal("--if-value without a value is bad input", status, 2)


# ban remove --if-version (ban show prints the version): (what, the ban's
# words, the version given as a function of the version read, exit status).
BAN_COMMANDS = [
    ("another version", lambda v: str(v + 1), 3),
    ("no number", lambda v: "x", 2),
    ("the version read", lambda v: str(v), 0),
]


def check_ban_commands(results, tree, through):
    """ban remove --if-version, through the service or on the files."""
    status, out, err = s.admin(tree, "ban", "add", "203.0.113.40", "--time", "600")
    results.check("ban add %s (%d %s%s)" % (through, status, out, err), status == 0)
    status, out, err = s.admin(tree, "ban", "show", "203.0.113.40")
    shown = dict(line.split(None, 1) for line in out.splitlines() if line.strip())
    results.check("ban show prints the version %s (%s%s)" % (through, out, err),
                  status == 0 and shown.get("version", "").isdigit() and int(shown["version"]) > 0)
    version = int(shown["version"])
    for what, given, code in BAN_COMMANDS:
        status, out, err = s.admin(tree, "ban", "remove", "203.0.113.40", "--if-version", given(version))
        results.check("ban remove --if-version of %s %s ends with %d (%d %s%s)" % (what, through, code, status, out, err),
                      status == code and (code != 3 or "changed by another administrator" in err))
        listed = s.admin(tree, "ban", "show", "203.0.113.40")[0] == 0
        results.equal("... and the ban is %s" % ("lifted" if code == 0 else "still there"), listed, code != 0)


def check_service(results, tree, alice_version):
    check_writes(results, tree, alice_version)
    check_hooks(results, tree)
    check_command_line(results, tree)
    check_command_kinds(results, tree)
    results.run("bans", check_bans, results, tree)
    results.run("ban remove --if-version through the service", check_ban_commands, results, tree,
                "through the service")
    results.run("settings", check_settings, results, tree)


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

    # A hook: its file keeps each one's version, and the highest given, so
    # that one added where one was removed takes a newer.
    hooks = os.path.join(tree.data, "cnf", "hooks.xml")
    for words in (("add", "--events", "upload", "--command", "/bin/true"), ("remove", "1"),
                  ("add", "--events", "upload", "--command", "/bin/true")):
        status, out, err = s.admin(tree, "hooks", *words)
        results.check("hooks %s on the files (%d %s%s)" % (words[0], status, out, err), status == 0)
    results.equal("a hook added in a removed one's place takes a newer version", hook_versions(tree), [(1, 2)])
    with open(hooks, "rb") as f:
        kept = f.read()
    status, out, err = s.admin(tree, "hooks", "remove", "1", "--if-version", "1")
    results.check("a stale hooks remove --if-version on the files ends with 3 (%d %s%s)" % (status, out, err),
                  status == 3 and "changed by another administrator" in err)
    with open(hooks, "rb") as f:
        results.check("... and hooks.xml is as it was", f.read() == kept)
    status, out, err = s.admin(tree, "hooks", "remove", "1", "--if-version", "2")
    results.check("hooks remove over its version on the files is made (%d %s%s)" % (status, out, err), status == 0)
    # A hooks file written by hand, without versions, reads as version 0.
    with open(hooks, "w", encoding="shift_jis") as f:
        f.write('<?xml version="1.0" encoding="Shift_JIS"?>\r\n<application><hooks><hook><id>4</id>'
                '<events>upload</events><command>/bin/true</command></hook></hooks></application>\r\n')
    results.equal("a hook written by hand is at version 0", hook_versions(tree), [(4, 0)])
    status, out, err = s.admin(tree, "hooks", "remove", "4", "--if-version", "0")
    results.check("and is removed over version 0 (%d %s%s)" % (status, out, err), status == 0)

    check_ban_commands(results, tree, "on the files")
    # settings set --if-value where no server runs: the command holds the
    # files to it itself.
    with open(tree.config_path, "rb") as f:
        kept = f.read()
    status, out, err = s.admin(tree, "settings", "set", "control-timeout", "140", "--if-value", "control-timeout=1")
    results.check("settings set over a stale --if-value on the files ends with 3 (%d %s%s)" % (status, out, err),
                  status == 3 and "control-timeout" in err)
    with open(tree.config_path, "rb") as f:
        results.check("... and the settings file is as it was", f.read() == kept)
    # A ban list of an older program (no version field) reads at version 0,
    # and a lift over it is taken; the list written keeps the version last.
    ban_path = os.path.join(tree.data, "dat", "ban.txt")
    now = int(time.time())
    with open(ban_path, "w") as f:
        f.write("# address\tsince\tuntil\trepeat\tscore\tcauses\n192.0.2.77\t%d\t%d\t1\t20\tguesses\n"
                % (now, now + 3600))
    status, out, err = s.admin(tree, "ban", "show", "192.0.2.77")
    results.check("a ban an older program wrote is at version 0 (%s%s)" % (out, err),
                  status == 0 and "version  0\n" in out)
    status, out, err = s.admin(tree, "ban", "add", "192.0.2.78")
    with open(ban_path, encoding="shift_jis") as f:
        lines = [line.split("\t") for line in f.read().splitlines() if not line.startswith("#")]
    results.check("the file keeps the older ban and puts each version last, after the causes (%s)" % lines,
                  [line[0] for line in lines] == ["192.0.2.77", "192.0.2.78"] and
                  [len(line) for line in lines] == [7, 7] and lines[0][5:] == ["guesses", "0"] and
                  int(lines[1][6]) > 0)
    status, out, err = s.admin(tree, "ban", "clear")
    results.equal("ban clear on the files", status, 0)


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
