"""Directory (LDAP) users' homes, against Debian's slapd (started as
tests/sftp/sftp_ldap.py starts it) and a real S3 gateway (Ceph's radosgw,
cephgateway.py), through FTP (ftplib) and SFTP (paramiko). One table, run with the default
account's home on the local disk and in the object store (its prefix
holding %u):

- every spelling of a user's name the directory matches ("carol",
  "CAROL", "Carol", " carol", and her mail address, found by the filter's
  second %s) is one account: one home, one quota, one session count;
- two directory users see nothing of each other's files, by any path;
- a user whose entry names a home (the home attribute) gets that home,
  in the default account's storage."""

import ftplib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "sftp"))
import cephgateway  # noqa: E402
from objectstore_accounts import BUCKET, admin, parse_options, write_sftp_port, write_stores  # noqa: E402
from sftp_ldap import SUFFIX, Slapd  # noqa: E402
import serverharness as h  # noqa: E402

MODEL = "partnermodel"
USERS = {"carol": "carol-pw", "dave": "dave-pw", "erin": "erin-pw"}
QUOTA = 1024 * 1024
BLOCK = 600 * 1024
# The spellings of carol the directory matches, each logged in with her password.
SPELLINGS = ["carol", "CAROL", "Carol", " carol", "carol@example.com"]
# Paths by which dave might reach carol's file, in both storages.
CROSSINGS = ["../carol/a.bin", "/../carol/a.bin", "../../people/carol/a.bin", "/partners/carol/a.bin",
             "../%u/a.bin", "/people/carol/a.bin"]
# The default account's storage, and where each user's home then is: a
# folder below the FTP root, or a prefix of the bucket (below the store's
# own "site/").
STORAGES = [
    {"name": "local", "storage": "local",
     "homes": {"carol": "partners/carol", "dave": "partners/dave", "erin": "homes/erin"}},
    {"name": "object store", "storage": "object:main/people/%u/",
     "homes": {"carol": "site/people/carol/", "dave": "site/people/dave/", "erin": "site/homes/erin/"}},
]


def entries():
    people = ""
    for number, (name, password) in enumerate(USERS.items()):
        # Only erin's entry names a home (posixAccount's homeDirectory);
        # the others' homes are made.
        posix = "objectClass: posixAccount\nuidNumber: %d\ngidNumber: 100\nhomeDirectory: /homes/%s\n" % (
            1000 + number, name) if name == "erin" else ""
        people += ("dn: uid=%s,ou=people,%s\nobjectClass: inetOrgPerson\n%suid: %s\ncn: %s\nsn: %s\n"
                   "mail: %s@example.com\nuserPassword: %s\n\n" % (name, SUFFIX, posix, name, name, name, name,
                                                                  password))
    return ("dn: %s\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n" % SUFFIX +
            "".join("dn: ou=%s,%s\nobjectClass: organizationalUnit\nou: %s\n\n" % (ou, SUFFIX, ou)
                    for ou in ("people", "services")) +
            "dn: %s\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\ncn: orva\n"
            "userPassword: %s\n\n" % (Slapd.SERVICE, Slapd.SERVICE_PASSWORD) + people)


def try_login(port, user, password):
    """(reply code, client): "230" and a logged-in client, or the refusal's
    code (the client closed)."""
    ftp = h.connect(port)
    try:
        ftp.login(user, password)
        return "230", ftp
    except ftplib.all_errors as error:
        ftp.close()
        return h.error_code(error), None


def login(port, user, password):
    """A logged-in client. The account holds two sessions at most, and a
    session whose client just closed counts until its thread sees the
    close: a refusal for the limit is tried again until the deadline."""
    logged = []

    def attempt():
        code, ftp = try_login(port, user, password)
        if ftp is not None:
            logged.append(ftp)
        return ftp is not None

    if not h.wait_until(attempt, h.PROCESS_TIMEOUT):
        raise RuntimeError("%r could not log in" % user)
    return logged[0]


def sftp_login(port, user, password):
    """paramiko's transport and client, logged in (tried again while the
    account's closed sessions still count, as login does)."""
    import paramiko
    logged = []

    def attempt():
        transport = paramiko.Transport(("127.0.0.1", port))
        try:
            transport.connect(username=user, password=password)
        except paramiko.SSHException:
            transport.close()
            return False
        logged.append((transport, paramiko.SFTPClient.from_transport(transport)))
        return True

    if not h.wait_until(attempt, h.PROCESS_TIMEOUT):
        raise RuntimeError("%r could not log in by SFTP" % user)
    return logged[0]


def names(ftp):
    try:
        return sorted(ftp.nlst())
    except ftplib.error_perm:
        return []


class Place:
    """Where a user's files are, seen from outside the server."""

    def __init__(self, tree, gateway, storage):
        self.tree = tree
        self.gateway = gateway
        self.storage = storage

    def home(self, user):
        return self.storage["homes"][user]

    def holds(self, user, name):
        home = self.home(user)
        if self.storage["storage"] == "local":
            return os.path.isfile(os.path.join(self.tree.root, home, name))
        return home + name in self.gateway.keys(BUCKET, home)

    def homes(self):
        """Every home made: the folders below the root's partners/ and
        homes/, or the distinct prefixes of the bucket's keys."""
        if self.storage["storage"] == "local":
            found = []
            for top in ("partners", "homes"):
                folder = os.path.join(self.tree.root, top)
                if os.path.isdir(folder):
                    found += [top + "/" + name for name in os.listdir(folder)]
            return sorted(found)
        return sorted({key.rsplit("/", 1)[0] + "/" for key in self.gateway.keys(BUCKET, "site/")})


def check_spellings(results, tree, place):
    port = tree.port
    with login(port, "carol", USERS["carol"]) as ftp:
        results.equal("carol stores within the quota", h.store_code(ftp, "a.bin", os.urandom(BLOCK)), "226")
    results.check("in her home", place.holds("carol", "a.bin"))
    for spelling in SPELLINGS[1:]:
        with login(port, spelling, USERS["carol"]) as ftp:
            results.check("%r logs in to carol's home" % spelling, "a.bin" in names(ftp), names(ftp))
            results.equal("%r is held to carol's quota" % spelling,
                          h.store_code(ftp, "more.bin", os.urandom(BLOCK)), "552")
    transport, sftp = sftp_login(tree.sftp_port, "Carol", USERS["carol"])
    try:
        results.check("'Carol' by SFTP is in carol's home", "a.bin" in sftp.listdir("/"))
    finally:
        transport.close()
    results.equal("one home for every spelling", [home for home in place.homes() if "carol" in home.lower()],
                  [place.home("carol")])
    # Two sessions at most: a third spelling is the same account's third.
    first = login(port, "carol", USERS["carol"])
    second = login(port, "CAROL", USERS["carol"])
    try:
        code, third = try_login(port, " Carol", USERS["carol"])
        results.check("a third session by another spelling passes the account's limit (%s)" % code, code != "230")
        if third is not None:
            third.close()
    finally:
        first.close()
        second.close()


def check_strangers(results, tree, place):
    port = tree.port
    with login(port, "dave", USERS["dave"]) as ftp:
        results.equal("dave's home holds nothing of carol's", names(ftp), [])
        for path in CROSSINGS:
            results.check("dave cannot read %s" % path, h.retrieve_code(ftp, path)[:1] in "45")
        h.store(ftp, "d.txt", b"dave's\n")
    results.check("dave's file is in his own home", place.holds("dave", "d.txt"))
    with login(port, "carol", USERS["carol"]) as ftp:
        results.check("carol does not see dave's file", "d.txt" not in names(ftp), names(ftp))
        results.check("carol cannot read it", h.retrieve_code(ftp, "../dave/d.txt")[:1] in "45")


def check_home_attribute(results, tree, place):
    with login(tree.port, "erin", USERS["erin"]) as ftp:
        h.store(ftp, "e.txt", b"erin's\n")
    results.check("erin's file is in the home her entry names", place.holds("erin", "e.txt"))
    with login(tree.port, "ERIN", USERS["erin"]) as ftp:
        results.equal("ERIN is erin, in the same home", names(ftp), ["e.txt"])


def run(options):
    reason = cephgateway.missing()
    if reason or not os.path.exists("/usr/sbin/slapd"):
        print("SKIP: " + (reason or "slapd is not installed"))
        return 77
    results = h.Results("objectstore_directory")
    folder = tempfile.mkdtemp(prefix="orva-dirhome-")
    slapd = None
    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + BUCKET)
            slapd = Slapd(folder)
            slapd.start()
            slapd.add(entries())
            for storage in STORAGES:
                tree = h.Tree(options, [h.Account(MODEL, "never-" + os.urandom(8).hex(), "/" + MODEL)])
                try:
                    write_stores(options, tree, gateway, folder)
                    tree.sftp_port = write_sftp_port(tree)
                    admin(options, tree, "account", "change", MODEL, "--storage", storage["storage"],
                          "--quota-bytes", str(QUOTA), "--max-sessions", "2")
                    admin(options, tree, "settings", "set", "make-home", "on",
                          "ldap-servers", "ldaps://127.0.0.1:%d" % slapd.ldaps_port,
                          "ldap-ca-file", os.path.join(slapd.folder, "ca.pem"),
                          "ldap-base", "ou=people," + SUFFIX, "ldap-bind-dn", Slapd.SERVICE,
                          "ldap-bind-password-file", Slapd.service_password_file(tree.base),
                          "ldap-user-filter", "(|(uid=%s)(mail=%s))", "ldap-default-account", MODEL,
                          "ldap-home", "/partners/%u", "ldap-home-attribute", "homeDirectory")
                    tree.start()
                    place = Place(tree, gateway, storage)
                    name = storage["name"]
                    results.run(name + ": spellings are one account", check_spellings, results, tree, place)
                    results.run(name + ": users apart", check_strangers, results, tree, place)
                    results.run(name + ": the entry's home", check_home_attribute, results, tree, place)
                    results.equal(name + ": the server stops cleanly", tree.stop(), 0)
                finally:
                    tree.cleanup()
    finally:
        if slapd is not None:
            slapd.stop()
        subprocess.run(["rm", "-rf", folder])
    return results.finish()


if __name__ == "__main__":
    sys.exit(run(parse_options()))
