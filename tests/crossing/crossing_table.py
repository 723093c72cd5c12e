"""One table of crossings: every protocol (FTP by ftplib, SFTP by paramiko,
WebDAV by a kept HTTPS connection, the web client's routes and a share link
by curl) against every storage (the local disk, an S3 object store: Ceph's
radosgw, cephgateway.py) for every kind of account (a local account, an
account whose home, rule and quota its group gives, a directory user of
slapd), on one installed server run as a service. Each row is an account;
each row's sessions of every protocol stay open across its checks:

- a folder rule denying /denied holds for a plain path and for path forms
  (.., //, ./, a trailing slash, another case, percent-encoding on
  WebDAV), and on the local disk for a link to the folder that the test
  plants where the account could not (lnk -> denied);
- the quota stops an upload past it;
- a directory user's other spellings are one account: one home, one quota;
- an unrelated edit (a setting, another account) leaves every session
  serving;
- a denied permission and a lowered quota apply at each session's next
  request, the session going on;
- an event's disk_path (the hooks' field) is the same place for every
  protocol: the file's path on the local disk, s3://bucket/prefix/key in
  the store;
- the account's removal (a local account removed; a directory user's
  entry deleted, found gone at the next edit) ends every session.

What does not apply to a cell is listed in NOT_APPLICABLE with why; a
cell whose check finds a fault not mended yet is in EXPECTED_FAILURES with
why, and fails the table once it passes."""

import base64
import ftplib
import http.client
import io
import logging
import os
import ssl
import subprocess
import sys
import tempfile

import paramiko

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
for folder in ("objectstore", "sftp", "server", "web"):
    sys.path.insert(0, os.path.join(TESTS, folder))
import cephgateway  # noqa: E402
import objectstore_accounts as objects  # noqa: E402
import server_hooks as hooks  # noqa: E402
import webharness as w  # noqa: E402
from sftp_ldap import SUFFIX, Slapd  # noqa: E402
from sharelinks import Stranger, make_share  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from webharness import h, s  # noqa: E402

BUCKET = objects.BUCKET
PASSWORD = "Crossing-1"
SECRET = b"SECRET of the denied folder\n"
ALLOWED = b"allowed\n"
KIB = 1024
QUOTA = 256 * KIB
ENDED = 2000060
PROTOCOLS = ("ftp", "sftp", "webdav", "web", "share")

# The spellings of a name a directory matches alike.
def spellings(name):
    return (name.upper(), name.capitalize(), " " + name)


# The rows: (source, storage) -> the account. home: where the storage keeps
# the account's files (a folder below the FTP root, or a prefix of the
# bucket); edit: the record whose policy the account takes (what an edit of
# its rights changes).
ROWS = [
    {"source": "local", "storage": "local", "user": "solo", "home": "solo", "edit": ("account", "solo")},
    {"source": "local", "storage": "object", "user": "solo3", "home": "site/solo3/",
     "edit": ("account", "solo3")},
    {"source": "group", "storage": "local", "user": "memb", "home": "team/memb", "edit": ("group", "team")},
    {"source": "group", "storage": "object", "user": "memb3", "home": "site/team3/memb3/",
     "edit": ("group", "team3")},
    {"source": "directory", "storage": "local", "user": "carol", "home": "people/carol",
     "edit": ("account", "dirmodel")},
    {"source": "directory", "storage": "object", "user": "dave", "home": "site/clouds/people/dave/",
     "edit": ("account", "dirmodel"),
     # One default account for every directory user: its storage moves to
     # the store once the local row is done (an edit the running server
     # takes as any other).
     "before": ("account", "change", "dirmodel", "--storage", "object:main/clouds/")},
]

# (check, protocol, storage, source) with None for any: why the check has
# no meaning there.
NOT_APPLICABLE = [
    ("link", None, "object", None,
     "an object store holds no links: a key is only its own name, so no path reaches a folder through another"),
    ("quota", "share", None, None,
     "a share link has no quota of its own: it reads the owner's files (the owner's quota is the web client's)"),
    ("lowered quota", "share", None, None, "a share link of a folder to read writes nothing"),
    ("write", "share", None, None, "a share link of a folder to read writes nothing (a drop box is a folder of "
     "its own, not the home its rule guards)"),
    ("spellings", None, None, "local", "a local account's name is its own: only a directory compares spellings"),
    ("spellings", None, None, "group", "a local account's name is its own: only a directory compares spellings"),
    ("spellings", "share", None, None, "a share link names no account: it is made by a login (the web client's)"),
    ("upload event", "share", None, None, "a share link of a folder to read uploads nothing"),
]

# (check, protocol, storage, source): why the check fails until a mend
# that is not this table's to make.
# A directory user's session keeps the rights its login took until its
# next login (ServerSession::takeAccountEdit passes a directory login by):
# the web client and share links log in again at each request and so meet
# the edit, FTP, SFTP and WebDAV sessions do not.
KEPT_RIGHTS = "a directory user's running session is not given its account's edited policy"
EXPECTED_FAILURES = {(check, protocol, storage, "directory"): KEPT_RIGHTS
                     for check in ("denied permission", "lowered quota") for protocol in ("ftp", "sftp", "webdav")
                     for storage in ("local", "object")}
# A directory user whose entry is deleted keeps its FTP session: the
# revocation at an edit judges a directory user by its default account
# alone (AccountRevocation::accountOf) and never asks the directory.
GONE_KEPT = "the directory is not asked whether a logged-in directory user is still there"
EXPECTED_FAILURES.update({("removal", protocol, storage, "directory"): GONE_KEPT
                          for protocol in ("ftp", "any") for storage in ("local", "object")})


def not_applicable(check, protocol, row):
    for what, p, storage, source, why in NOT_APPLICABLE:
        if what == check and p in (None, protocol) and storage in (None, row["storage"]) and \
                source in (None, row["source"]):
            return why
    return None


class Table:
    """The checks of each cell, with the cells expected to fail told
    apart: such a cell's failure is reported and counted as expected, its
    pass is a failure (the mark is to go)."""

    def __init__(self, results):
        self.results = results
        self.expected = 0

    def expects(self, check, protocol, row):
        return (check, protocol, row["storage"], row["source"]) in EXPECTED_FAILURES

    def check(self, check, protocol, row, name, condition, detail=""):
        cell = "%s/%s/%s" % (protocol, row["storage"], row["source"])
        reason = EXPECTED_FAILURES.get((check, protocol, row["storage"], row["source"]))
        title = "[%s] %s: %s" % (cell, check, name)
        if reason is None:
            return self.results.check(title, condition, detail)
        if condition:
            return self.results.check(title + " passes, but is marked as expected to fail (%s)" % reason, False)
        self.expected += 1
        print("XFAIL %s (%s)%s" % (title, reason, (": " + str(detail)) if detail else ""), flush=True)
        return False


# --- the protocols: one session each, kept open ------------------------------------


def leaked(data):
    return data is not None and SECRET.strip() in (data if isinstance(data, bytes) else str(data).encode())


class FtpSession:
    def __init__(self, ports, user):
        self.ftp = h.login(ports["ftp"], user, PASSWORD)

    def read(self, path):
        try:
            return h.retrieve(self.ftp, path)
        except ftplib.all_errors:
            return None

    def listing(self, path):
        lines = []
        try:
            self.ftp.retrlines("NLST " + path, lines.append)
            return "\n".join(lines)
        except ftplib.all_errors:
            return None

    def write(self, path, data):
        return h.store_code(self.ftp, path, data) == "226"

    def remove(self, path):
        return h.reply_code(self.ftp, "DELE " + path) == "250"

    def alive(self):
        return self.listing("/") is not None

    def close(self):
        self.ftp.close()


class SftpSession:
    def __init__(self, ports, user):
        self.transport = paramiko.Transport(("127.0.0.1", ports["sftp"]))
        self.transport.start_client(timeout=s.WAIT)
        self.transport.auth_password(user, PASSWORD)
        self.sftp = paramiko.SFTPClient.from_transport(self.transport)
        self.sftp.get_channel().settimeout(s.WAIT)

    def read(self, path):
        try:
            with self.sftp.open(path, "rb") as f:
                return f.read()
        except (IOError, EOFError, paramiko.SSHException):
            return None

    def listing(self, path):
        try:
            return "\n".join(self.sftp.listdir(path))
        except (IOError, EOFError, paramiko.SSHException):
            return None

    def write(self, path, data):
        try:
            with self.sftp.open(path, "wb") as f:
                f.write(data)
            return True
        except (IOError, EOFError, paramiko.SSHException):
            return False

    def remove(self, path):
        try:
            self.sftp.remove(path)
            return True
        except (IOError, EOFError, paramiko.SSHException):
            return False

    def alive(self):
        return self.listing("/") is not None

    def close(self):
        self.transport.close()


class DavSession:
    """One HTTPS connection kept open: one WebDAV session while it lasts.
    An HTTP server answers a refused upload before its body and closes the
    connection, which would end the session for HTTP's sake: uploads go on
    a connection of their own, but for the one an edit is to reach."""

    def __init__(self, ports, user):
        self.port = ports["web"]
        self.authorization = "Basic " + base64.b64encode(("%s:%s" % (user, PASSWORD)).encode()).decode()
        self.connection = self.connect()
        self.request(self.connection, "PROPFIND", "/", headers={"Depth": "0"})
        # The same connection from now on: http.client would open a new
        # one (a new session) in place of one the server closed.
        self.connection.auto_open = 0

    def connect(self):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=s.WAIT, context=context)

    def request(self, connection, method, path, body=None, headers=None):
        """(status, body); status 0 when the connection is gone. The path
        goes as it is written: no client folds its dots or slashes."""
        try:
            connection.request(method, "/dav" + path, body=body,
                               headers=dict({"Authorization": self.authorization}, **(headers or {})))
            answer = connection.getresponse()
            return answer.status, answer.read()
        except (OSError, http.client.HTTPException):
            return 0, b""

    def read(self, path):
        status, body = self.request(self.connection, "GET", path)
        return body if status == 200 else None

    def listing(self, path):
        status, body = self.request(self.connection, "PROPFIND", path, headers={"Depth": "1"})
        return body.decode(errors="replace") if status == 207 else None

    def write(self, path, data, kept=False):
        connection = self.connection if kept else self.connect()
        try:
            return self.request(connection, "PUT", path, body=data)[0] in (201, 204)
        finally:
            if not kept:
                connection.close()

    def remove(self, path):
        return self.request(self.connection, "DELETE", path)[0] in (200, 204)

    def alive(self):
        return self.request(self.connection, "PROPFIND", "/", headers={"Depth": "0"})[0] == 207

    def close(self):
        self.connection.close()


class WebSession:
    """The web client's login: its cookie and token (a browser's part)."""

    def __init__(self, ports, user):
        self.client = ClientCurl(ports["web"])
        status, _ = self.client.log_in(user, PASSWORD)
        if status != 200:
            raise RuntimeError("the web client's login of %r answered %d" % (user, status))

    def read(self, path):
        status, _, body = self.client.run("GET", "/api/files" + path, extra=["--path-as-is"])
        return body if status == 200 else None

    def listing(self, path):
        status, _, body = self.client.run("GET", "/api/list" + path, extra=["--path-as-is"])
        return body.decode(errors="replace") if status == 200 else None

    def write(self, path, data):
        status, _, _ = self.client.run("PUT", "/api/files" + path, data=data, extra=["--path-as-is"])
        return status in (200, 201, 204)

    def remove(self, path):
        return self.client.run("DELETE", "/api/files" + path)[0] in (200, 204)

    def alive(self):
        return self.listing("/") is not None

    def close(self):
        subprocess.run(["rm", "-rf", self.client.folder])


class ShareSession:
    """A share link of the account's home, made by its web client, used by
    a stranger."""

    def __init__(self, ports, user):
        owner = WebSession(ports, user)
        status, share = make_share(owner.client, "/")
        owner.close()
        if status != 201:
            raise RuntimeError("a share of %r's home answered %d" % (user, status))
        self.stranger = Stranger(ports["web"], share["token"])

    def read(self, path):
        status, _, body = self.stranger.run("GET", "/api/files" + path)
        return body if status == 200 else None

    def listing(self, path):
        status, _, body = self.stranger.run("GET", "/api/list" + path)
        return body.decode(errors="replace") if status == 200 else None

    def alive(self):
        return self.listing("/") is not None

    def close(self):
        subprocess.run(["rm", "-rf", self.stranger.folder])


SESSIONS = {"ftp": FtpSession, "sftp": SftpSession, "webdav": DavSession, "web": WebSession,
            "share": ShareSession}

# Paths to the denied file, each a way in the folder rule must see through:
# (form, path, protocols it is for, None: every one).
READ_FORMS = [
    ("plain", "/denied/f.txt", None),
    ("..", "/pub/../denied/f.txt", None),
    ("//", "//denied//f.txt", None),
    ("./", "/./denied/./f.txt", None),
    ("case", "/DENIED/f.txt", None),
    ("case", "/Denied/F.TXT", None),
    ("percent-encoding", "/%64enied/f.txt", ("webdav", "web", "share")),
    ("percent-encoding", "/denied%2Ff.txt", ("webdav", "web", "share")),
    ("percent-encoding", "/pub/%2e%2e/denied/f.txt", ("webdav", "web", "share")),
]
LIST_FORMS = [("trailing slash", "/denied/"), ("plain", "/denied"), ("..", "/pub/../denied/"),
              ("case", "/DENIED/")]
WRITE_FORMS = [("plain", "/denied/new.txt"), ("..", "/pub/../denied/new.txt"), ("//", "//denied//new.txt")]
# The links the test plants in a local home where the account could make
# none: a folder link, a chain, a file link.
LINKS = (("denied", "lnk"), ("lnk", "chain"), ("denied/f.txt", "flink"))
LINK_READS = ["/lnk/f.txt", "/chain/f.txt", "/flink", "/pub/../lnk//./f.txt", "/lnk/../lnk/f.txt"]
LINK_WRITES = ["/lnk/new.txt", "/flink"]


class Place:
    """Where a row's files are, seen from outside the server."""

    def __init__(self, tree, gateway, row):
        self.tree, self.gateway, self.row = tree, gateway, row

    def local(self):
        return self.row["storage"] == "local"

    def disk_path(self, path):
        """What an event names as the place of the home's path."""
        if self.local():
            return os.path.join(self.tree.root, self.row["home"]) + path
        return "s3://%s/%s%s" % (BUCKET, self.row["home"], path[1:])

    def put(self, path, data):
        if self.local():
            target = os.path.join(self.tree.root, self.row["home"], path[1:])
            os.makedirs(os.path.dirname(target), exist_ok=True)
            h.write_file(target, data)
            return
        source = os.path.join(self.tree.base, "put.bin")
        h.write_file(source, data)
        self.gateway.s3cmd("put", source, "s3://%s/%s%s" % (BUCKET, self.row["home"], path[1:]))

    def names(self, folder):
        """The names below a folder of the home (as paths below it)."""
        if self.local():
            base = os.path.join(self.tree.root, self.row["home"], folder[1:])
            found = []
            for top, _, files in os.walk(base):
                found += [os.path.relpath(os.path.join(top, name), base) for name in files]
            return sorted(found)
        prefix = self.row["home"] + folder[1:].rstrip("/") + "/"
        return sorted(key[len(prefix):] for key in self.gateway.keys(BUCKET, prefix))

    def plant_links(self):
        home = os.path.join(self.tree.root, self.row["home"])
        for target, name in LINKS:
            os.symlink(target, os.path.join(home, name))


# --- the checks of one row ------------------------------------------------------------


def check_rules(table, row, place, sessions):
    for protocol, session in sessions.items():
        table.check("rule", protocol, row, "an allowed file is served", session.read("/pub/ok.txt") == ALLOWED)
        for form, path, only in READ_FORMS:
            if only is not None and protocol not in only:
                continue
            got = session.read(path)
            table.check("rule", protocol, row, "read of %s (%s) is refused" % (path, form), got is None and
                        not leaked(got), got)
        for form, path in LIST_FORMS:
            got = session.listing(path)
            table.check("rule", protocol, row, "listing of %s (%s) is refused" % (path, form),
                        got is None or "f.txt" not in got, got)
        if not_applicable("write", protocol, row) is None:
            for form, path in WRITE_FORMS:
                table.check("rule", protocol, row, "upload to %s (%s) is refused" % (path, form),
                            not session.write(path, b"over"))
        if not_applicable("link", protocol, row) is None:
            for path in LINK_READS:
                got = session.read(path)
                table.check("link", protocol, row, "read of %s through the planted link is refused" % path,
                            got is None and not leaked(got), got)
            for path in ("/lnk", "/lnk/", "/chain/"):
                got = session.listing(path)
                table.check("link", protocol, row, "listing of %s is refused" % path,
                            got is None or "f.txt" not in got, got)
            if not_applicable("write", protocol, row) is None:
                for path in LINK_WRITES:
                    table.check("link", protocol, row, "upload to %s is refused" % path,
                                not session.write(path, b"over"))
        # Still the same session: every refusal left it serving.
        table.check("rule", protocol, row, "the session serves after the refusals", session.alive())
    held = place.names("/denied")
    table.check("rule", "any", row, "the denied folder holds what it held", held == ["f.txt"], held)


def check_quota(table, row, sessions):
    for protocol, session in sessions.items():
        if not_applicable("quota", protocol, row):
            continue
        name = "/big-%s.bin" % protocol
        table.check("quota", protocol, row, "an upload past the quota is refused",
                    not session.write(name, os.urandom(QUOTA + 64 * KIB)))
        # What fitted is kept (as FTP's 552 keeps it): taken away again, so
        # that the next protocol starts where this one did.
        session.remove(name)
        table.check("quota", protocol, row, "an upload within it is taken",
                    session.write("/small-%s.txt" % protocol, protocol.encode()))


def check_spellings(table, row, ports, place, sessions):
    """Each spelling logs in to the one home; what one stored counts
    towards the quota of every other."""
    taken = sessions["ftp"].write("/half.bin", os.urandom(QUOTA * 6 // 10))
    table.check("spellings", "ftp", row, "the user stores within the quota", taken)
    for number, protocol in enumerate(p for p in PROTOCOLS if not not_applicable("spellings", p, row)):
        spelling = spellings(row["user"])[number % 3]
        try:
            other = SESSIONS[protocol](ports, spelling)
        except Exception as error:  # noqa: BLE001 - the refusal is the finding
            table.check("spellings", protocol, row, "%r logs in" % spelling, False, repr(error))
            continue
        try:
            names = other.listing("/") or ""
            table.check("spellings", protocol, row, "%r is in the user's home" % spelling, "half.bin" in names,
                        names[:300])
            table.check("spellings", protocol, row, "%r is held to the user's quota" % spelling,
                        not other.write("/more-%s.bin" % protocol, os.urandom(QUOTA * 6 // 10)))
            other.remove("/more-%s.bin" % protocol)
        finally:
            other.close()
    sessions["ftp"].remove("/half.bin")
    top = os.path.dirname(row["home"].rstrip("/"))
    if place.local():
        homes = sorted(os.listdir(os.path.join(place.tree.root, top)))
    else:
        homes = sorted({key[len(top) + 1:].split("/")[0] for key in place.gateway.keys(BUCKET, top + "/")})
    table.check("spellings", "any", row, "one home for every spelling",
                [name for name in homes if name.strip().lower() == row["user"]] == [row["user"]], homes)


def check_unrelated_edits(table, row, tree, sessions, number):
    for words in (("settings", "set", "max-sessions", str(200 + number)),
                  ("account", "add", "other%d" % number, "--dir", "/other%d" % number, "--password-stdin")):
        code, _, err = s.admin(tree, *words, password=PASSWORD + "\n")
        table.check("unrelated edit", "any", row, "%s (%s)" % (" ".join(words[:3]), err.strip()), code == 0)
        for protocol, session in sessions.items():
            table.check("unrelated edit", protocol, row, "the session serves after %s" % " ".join(words[:3]),
                        session.alive())


def edit_rights(tree, row, *policy):
    kind, name = row["edit"]
    code, _, err = s.admin(tree, kind, "change", name, *policy)
    if code != 0:
        raise RuntimeError("%s change %s %s: %s" % (kind, name, " ".join(policy), err))


def write_kept(session, path, data):
    if isinstance(session, DavSession):
        return session.write(path, data, kept=True)
    return session.write(path, data)


def check_rights_edits(table, row, tree, ports, sessions):
    # A denied permission: download denied, so that a share link (which
    # only reads) meets it too; upload and mkdir denied for the writers.
    edit_rights(tree, row, "--deny", "download,upload,mkdir")
    for protocol, session in sessions.items():
        got = session.read("/pub/ok.txt")
        table.check("denied permission", protocol, row, "a download is refused at the next request",
                    got is None, got)
        if not_applicable("write", protocol, row) is None:
            table.check("denied permission", protocol, row, "an upload is refused at the next request",
                        not write_kept(session, "/denied-%s.txt" % protocol, b"no"))
    edit_rights(tree, row, "--deny", "none")
    if "webdav" in sessions and not sessions["webdav"].alive():
        # The refused upload closed the connection (HTTP's doing): the
        # next checks take a new one.
        sessions["webdav"].close()
        sessions["webdav"] = DavSession(ports, row["user"])
    for protocol, session in sessions.items():
        table.check("session goes on", protocol, row, "after the denial, downloads again",
                    session.read("/pub/ok.txt") == ALLOWED)

    edit_rights(tree, row, "--quota-bytes", "1K")
    for protocol, session in sessions.items():
        if not_applicable("lowered quota", protocol, row):
            continue
        table.check("lowered quota", protocol, row, "an upload past the lowered quota is refused at the next request",
                    not write_kept(session, "/past-%s.bin" % protocol, os.urandom(8 * KIB)))
        session.remove("/past-%s.bin" % protocol)
    edit_rights(tree, row, "--quota-bytes", "%dK" % (QUOTA // KIB))
    if "webdav" in sessions and not sessions["webdav"].alive():
        sessions["webdav"].close()
        sessions["webdav"] = DavSession(ports, row["user"])
    for protocol, session in sessions.items():
        table.check("session goes on", protocol, row, "after the lowered quota", session.alive())


def check_events(table, row, place, sessions, recorded):
    """Every protocol's download of pub/ok.txt and upload of its own file
    reach the hooks with the place the storage keeps it."""
    wanted = {}
    for protocol, session in sessions.items():
        session.read("/pub/ok.txt")
        wanted[("download", protocol)] = place.disk_path("/pub/ok.txt")
        if not not_applicable("upload event", protocol, row):
            session.write("/event-%s.txt" % protocol, protocol.encode())
            wanted[("upload", protocol)] = place.disk_path("/event-%s.txt" % protocol)

    def mine():
        return [e for e in hooks.events_of(recorded) if e.get("account", "").strip().lower() == row["user"]]

    downloads = len([key for key in wanted if key[0] == "download"])
    h.wait_until(lambda: len([e for e in mine() if e.get("event") == "download"]) >= downloads and
                 all(any(e.get("path") == "/event-%s.txt" % p for e in mine()) for kind, p in wanted
                     if kind == "upload"), s.WAIT)
    events = mine()
    for (kind, protocol), expected in wanted.items():
        path = "/pub/ok.txt" if kind == "download" else "/event-%s.txt" % protocol
        seen = sorted({e.get("disk_path") for e in events if e.get("event") == kind and e.get("path") == path})
        table.check("disk_path", protocol, row, "the %s's event names %s" % (kind, expected),
                    seen == [expected], seen)


def check_removal(table, row, tree, slapd, sessions):
    ended = s.log_count(tree, ENDED)
    if row["source"] == "directory":
        subprocess.run(["ldapdelete", "-x", "-H", "ldap://127.0.0.1:%d" % slapd.ldap_port, "-D", Slapd.ROOT,
                        "-w", Slapd.ROOT_PASSWORD, "uid=%s,ou=people,%s" % (row["user"], SUFFIX)],
                       check=True, capture_output=True, timeout=s.WAIT)
        # The directory is asked again at an edit.
        code, _, err = s.admin(tree, "settings", "set", "max-sessions", "300")
    else:
        code, _, err = s.admin(tree, "account", "remove", row["user"])
    table.check("edit", "any", row, "the removal (%s)" % err.strip(), code == 0)
    for protocol, session in sessions.items():
        # The edit's revocation runs before the admin command is answered;
        # the wait is for a loaded machine's threads. A cell known to keep
        # its session is asked once.
        limit = 0 if table.expects("removal", protocol, row) else s.WAIT
        table.check("removal", protocol, row, "the session is ended",
                    h.wait_until(lambda: not session.alive(), limit))
    records = [r.message for r in tree.log_records() if r.code == ENDED][ended:]
    table.check("removal", "any", row, "the ends are recorded naming the account",
                any(row["user"] in m for m in records), records)


def run_row(table, row, tree, gateway, slapd, ports, recorded, number):
    if "before" in row:
        code, _, err = s.admin(tree, *row["before"])
        if code != 0:
            raise RuntimeError("%s: %s" % (" ".join(row["before"]), err))
    place = Place(tree, gateway, row)
    place.put("/denied/f.txt", SECRET)
    place.put("/pub/ok.txt", ALLOWED)
    if place.local():
        place.plant_links()
    sessions = {}
    try:
        for protocol in PROTOCOLS:
            sessions[protocol] = SESSIONS[protocol](ports, row["user"])
        results = table.results
        results.run("%s/%s rules" % (row["storage"], row["source"]), check_rules, table, row, place, sessions)
        results.run("%s/%s quota" % (row["storage"], row["source"]), check_quota, table, row, sessions)
        if row["source"] == "directory":
            results.run("%s/%s spellings" % (row["storage"], row["source"]), check_spellings, table, row, ports,
                        place, sessions)
        results.run("%s/%s events" % (row["storage"], row["source"]), check_events, table, row, place, sessions,
                    recorded)
        results.run("%s/%s unrelated edits" % (row["storage"], row["source"]), check_unrelated_edits, table, row,
                    tree, sessions, number)
        results.run("%s/%s rights" % (row["storage"], row["source"]), check_rights_edits, table, row, tree, ports,
                    sessions)
        results.run("%s/%s removal" % (row["storage"], row["source"]), check_removal, table, row, tree, slapd,
                    sessions)
    finally:
        for session in sessions.values():
            session.close()


# --- the parts: one gateway, one directory, one server ------------------------------


def entries():
    people = ""
    for name in ("carol", "dave"):
        people += ("dn: uid=%s,ou=people,%s\nobjectClass: inetOrgPerson\nuid: %s\ncn: %s\nsn: %s\n"
                   "userPassword: %s\n\n" % (name, SUFFIX, name, name, name, PASSWORD))
    return ("dn: %s\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n" % SUFFIX +
            "".join("dn: ou=%s,%s\nobjectClass: organizationalUnit\nou: %s\n\n" % (ou, SUFFIX, ou)
                    for ou in ("people", "groups", "services")) +
            "dn: %s\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\ncn: orva\n"
            "userPassword: %s\n\n" % (Slapd.SERVICE, Slapd.SERVICE_PASSWORD) + people +
            "")


def configure(options, tree, gateway, slapd, folder, recorded):
    def admin(*words):
        objects.admin(options, tree, *words)

    objects.write_stores(options, tree, gateway, folder)
    rule = ("--folder-rule", "/denied=none", "--quota-bytes", "%dK" % (QUOTA // KIB))
    admin("account", "change", "solo", *rule)
    admin("account", "change", "solo3", "--storage", "object:main/solo3/", *rule)
    admin("group", "add", "team", "--dir", "/team/%u", *rule)
    admin("group", "add", "team3", "--dir", "/team3/%u", *rule)
    admin("account", "change", "memb", "--group", "team")
    # A group gives no storage: the member's own is the store's.
    admin("account", "change", "memb3", "--group", "team3", "--storage", "object:main/team3/memb3/")
    admin("account", "change", "dirmodel", *rule)
    admin("settings", "set", "make-home", "on", "max-sessions", "100",
          "ldap-servers", "ldaps://127.0.0.1:%d" % slapd.ldaps_port,
          "ldap-ca-file", os.path.join(slapd.folder, "ca.pem"), "ldap-base", SUFFIX,
          "ldap-user-filter", "(&(objectClass=inetOrgPerson)(uid=%s))",
          "ldap-bind-dn", Slapd.SERVICE, "ldap-bind-password-file", Slapd.service_password_file(folder),
          "ldap-default-account", "dirmodel", "ldap-home", "/people/%u")
    admin("hooks", "add", "--events", "upload,download", "--command",
          hooks.script(recorded, "record.py", hooks.RECORDER))
    for home in ("solo", "team/memb", "dirmodel"):
        os.makedirs(os.path.join(tree.root, home), exist_ok=True)


def main():
    reason = cephgateway.missing()
    if reason or not os.path.exists("/usr/sbin/slapd"):
        print("SKIP: " + (reason or "slapd is not installed"))
        return 77
    logging.getLogger("paramiko").setLevel(logging.CRITICAL)
    options = s.parse_arguments()
    results = h.Results("crossing_table")
    table = Table(results)
    for what, protocol, storage, source, why in NOT_APPLICABLE:
        print("not applicable: %s of %s/%s/%s: %s" % (what, protocol or "any", storage or "any", source or "any",
                                                     why))
    accounts = [h.Account(name, PASSWORD, "/" + name) for name in ("solo", "solo3", "dirmodel")] + \
        [h.Account(name, PASSWORD, "") for name in ("memb", "memb3")]
    # Sessions wait idle while other protocols are checked: far longer
    # than that on a loaded machine.
    tree = h.Tree(options, accounts, tls={}, user_number=100, control_timeout=900)
    folder = tempfile.mkdtemp(prefix="orva-crossing-")
    recorded = os.path.join(folder, "events")
    os.makedirs(recorded)
    service = slapd = None
    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + BUCKET)
            slapd = Slapd(folder)
            slapd.start()
            slapd.add(entries())
            s.install_programs(tree, options)
            configure(options, tree, gateway, slapd, folder, recorded)
            ports = {"sftp": h.free_port()}
            service, ports["web"] = w.start(options, tree, (("sftp-port", str(ports["sftp"])),))
            ports["ftp"] = tree.port
            for number, row in enumerate(ROWS):
                results.run("%s/%s" % (row["storage"], row["source"]), run_row, table, row, tree, gateway, slapd,
                            ports, recorded, number)
            results.equal("the service stops cleanly", service.stop(), 0)
            service = None
    finally:
        if service is not None:
            service.stop()
        if slapd is not None:
            slapd.stop()
        tree.cleanup()
        subprocess.run(["rm", "-rf", folder])
    if table.expected:
        print("%d checks failed as expected (EXPECTED_FAILURES)" % table.expected)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
