"""Accounts from an LDAP directory, against Debian's slapd started by the
test (its own slapd.conf in a temporary folder, the mdb back end, the
memberof overlay, a small schema for sshPublicKey, LDAPS and StartTLS with
a CA made by openssl) and the installed server run as a service, set up by
orva-ftpd-admin's settings as an administrator sets them.

A directory's CA that does not match refuses every directory login with a
temporary reply and a record that says why. With the right CA (and an
unreachable server named first, passed over): directory users log in by
FTP, FTPS and SFTP (sshpass, and a key the directory holds), land in the
home of the pattern (or the one their entry names), any spelling of a
name in the same one, and hold to the default account's quota and folder
rule; their groups are recorded; an edit of another account leaves their
sessions be. A wrong password is refused (530) and
scored until the address is banned; names carrying filter characters and
an empty password find and let in nobody; failed logins by any spelling
lock the one account. Once the directory is stopped,
its users get 421 (SFTP a failure), each recorded with the reason, nobody
is let in and nothing is scored, while a local account still logs in.
With external-identity-amend on, a program source that amends dave (a
lower quota, the partners group in place of his directory groups) holds
his login to both, and is asked without his password."""

import ftplib
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from sftp_service import Client  # noqa: E402

LOCAL_PASSWORD = "alice-pw"
SUFFIX = "dc=example,dc=com"
# The openssh-lpk schema's two definitions, enough for a user's keys.
SSH_SCHEMA = """attributetype ( 1.3.6.1.4.1.24552.500.1.1.1.13 NAME 'sshPublicKey'
    DESC 'OpenSSH public key' EQUALITY octetStringMatch
    SYNTAX 1.3.6.1.4.1.1466.115.121.1.40 )
objectclass ( 1.3.6.1.4.1.24552.500.1.1.2.0 NAME 'ldapPublicKey' SUP top AUXILIARY
    MAY ( sshPublicKey $ uid ) )
"""
USERS = {"carol": "carol-pw", "dave": "dave-pw"}
# Names a filter would give a meaning, each tried with carol's password:
# escaped, each finds nobody.
FILTER_NAMES = ["*", "car*", "*)(uid=carol", "carol)(uid=*", "carol\\", "(carol)"]
KIB = 1024
# A user whose entry names her home (posixAccount's homeDirectory), added
# apart from entries(): the web tests share those.
ERIN = ("erin", "erin-pw")
ERIN_ENTRY = ("dn: uid=erin,ou=people,%s\nobjectClass: inetOrgPerson\nobjectClass: posixAccount\nuid: erin\n"
              "cn: erin\nsn: erin\nuidNumber: 1003\ngidNumber: 100\nhomeDirectory: /homes/erin\n"
              "userPassword: %s\n" % (SUFFIX, ERIN[1]))


def run(command, **options):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)


class Slapd:
    """Debian's slapd on two loopback ports of its own (LDAPS, and LDAP
    for StartTLS and the test's own loading), in a folder of its own."""

    ROOT = "cn=admin," + SUFFIX
    ROOT_PASSWORD = "root-secret"
    SERVICE = "cn=orva,ou=services," + SUFFIX
    SERVICE_PASSWORD = "service-secret"

    @classmethod
    def service_password_file(cls, folder):
        """The service's password in a file of mode 0600 in folder, as the
        server's ldap-bind-password-file setting takes it: its path."""
        path = os.path.join(folder, "service-password")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(cls.SERVICE_PASSWORD + "\n")
        return path

    def __init__(self, base):
        self.folder = os.path.join(base, "slapd")
        os.makedirs(os.path.join(self.folder, "db"))
        self.make_certificates()
        with open(os.path.join(self.folder, "ssh.schema"), "w") as f:
            f.write(SSH_SCHEMA)
        self.ldaps_port = h.free_port()
        self.ldap_port = h.free_port()
        f = self.folder
        with open(os.path.join(f, "slapd.conf"), "w") as conf:
            conf.write("\n".join([
                "include /etc/ldap/schema/core.schema", "include /etc/ldap/schema/cosine.schema",
                "include /etc/ldap/schema/nis.schema", "include /etc/ldap/schema/inetorgperson.schema",
                "include %s/ssh.schema" % f,
                "modulepath /usr/lib/ldap", "moduleload back_mdb", "moduleload memberof",
                "pidfile %s/slapd.pid" % f,
                "TLSCACertificateFile %s/ca.pem" % f, "TLSCertificateFile %s/server.pem" % f,
                "TLSCertificateKeyFile %s/server.key" % f,
                "database mdb", "maxsize 16777216", 'suffix "%s"' % SUFFIX, 'rootdn "%s"' % self.ROOT,
                "rootpw %s" % self.ROOT_PASSWORD, "directory %s/db" % f, "overlay memberof",
                "access to attrs=userPassword by anonymous auth by * none",
                "access to * by users read by * none",
                # The server's own counts of connections, for the tests of
                # kept connections; the root alone reads them.
                "database monitor", 'access to * by dn.exact="%s" read by * none' % self.ROOT, ""]))
        self.process = None

    def make_certificates(self):
        f = self.folder
        key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
        run(["openssl", "req", "-x509"] + key + ["-keyout", f + "/ca.key", "-out", f + "/ca.pem", "-days", "2",
                                                 "-subj", "/CN=Directory Test CA"])
        run(["openssl", "req"] + key + ["-keyout", f + "/server.key", "-out", f + "/server.csr",
                                        "-subj", "/CN=127.0.0.1"])
        with open(f + "/names", "w") as names:
            names.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        run(["openssl", "x509", "-req", "-in", f + "/server.csr", "-CA", f + "/ca.pem", "-CAkey", f + "/ca.key",
             "-CAcreateserial", "-out", f + "/server.pem", "-days", "2", "-extfile", f + "/names"])
        # A CA that signed nothing of the directory's.
        run(["openssl", "req", "-x509"] + key + ["-keyout", f + "/other.key", "-out", f + "/other-ca.pem",
                                                 "-days", "2", "-subj", "/CN=Another CA"])

    def start(self):
        urls = "ldaps://127.0.0.1:%d ldap://127.0.0.1:%d" % (self.ldaps_port, self.ldap_port)
        # -d keeps it in the foreground, a child of the test's own.
        self.process = subprocess.Popen(["/usr/sbin/slapd", "-f", self.folder + "/slapd.conf", "-h", urls, "-d", "0"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        deadline = time.monotonic() + s.WAIT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("slapd ended: " + self.process.stderr.read().decode(errors="replace"))
            asked = subprocess.run(["ldapsearch", "-x", "-H", "ldap://127.0.0.1:%d" % self.ldap_port, "-b", "",
                                    "-s", "base", "namingContexts"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if asked.returncode == 0:
                return
            time.sleep(0.05)
        raise RuntimeError("slapd did not answer")

    def connections(self, which):
        """The directory's own count of connections: "Total" (opened since
        its start, this search's own included) or "Current"."""
        found = run(["ldapsearch", "-x", "-LLL", "-H", "ldap://127.0.0.1:%d" % self.ldap_port, "-D", self.ROOT,
                     "-w", self.ROOT_PASSWORD, "-b", "cn=%s,cn=Connections,cn=Monitor" % which, "-s", "base",
                     "monitorCounter"]).stdout.decode()
        for line in found.splitlines():
            if line.startswith("monitorCounter:"):
                return int(line.split(":", 1)[1])
        raise RuntimeError("no count of connections: " + found)

    def add(self, ldif):
        run(["ldapadd", "-x", "-H", "ldap://127.0.0.1:%d" % self.ldap_port, "-D", self.ROOT,
             "-w", self.ROOT_PASSWORD], input=ldif.encode())

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(s.WAIT)
            self.process.stderr.close()
        self.process = None


def entries(public_key):
    people = ""
    for name, password in USERS.items():
        people += ("dn: uid=%s,ou=people,%s\nobjectClass: inetOrgPerson\nobjectClass: ldapPublicKey\n"
                   "uid: %s\ncn: %s\nsn: %s\nuserPassword: %s\n" % (name, SUFFIX, name, name, name, password))
        if name == "carol":
            people += "sshPublicKey: %s\n" % public_key
        people += "\n"
    return ("dn: %s\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n" % SUFFIX +
            "".join("dn: ou=%s,%s\nobjectClass: organizationalUnit\nou: %s\n\n" % (ou, SUFFIX, ou)
                    for ou in ("people", "groups", "services")) +
            "dn: %s\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\ncn: orva\n"
            "userPassword: %s\n\n" % (Slapd.SERVICE, Slapd.SERVICE_PASSWORD) +
            people +
            "dn: cn=partners,ou=groups,%s\nobjectClass: groupOfNames\ncn: partners\n"
            "member: uid=carol,ou=people,%s\n\n" % (SUFFIX, SUFFIX) +
            # A group of the other layout, found only by a search: a
            # posixGroup naming its members by their names.
            "dn: cn=auditors,ou=groups,%s\nobjectClass: posixGroup\ncn: auditors\ngidNumber: 5001\n"
            "memberUid: dave\n" % SUFFIX)


def ftp_login(port, user, password, source=None):
    """"230", or the code of the reply that refused the login."""
    ftp = h.connect(port, source=source)
    try:
        ftp.login(user, password)
        return "230"
    except ftplib.all_errors as error:
        return h.error_code(error)
    finally:
        ftp.close()


def records_with(tree, code, text):
    return [r for r in tree.log_records() if r.code == code and text in r.message]


def wait_record(tree, code, text):
    deadline = time.monotonic() + s.WAIT
    while time.monotonic() < deadline:
        if records_with(tree, code, text):
            return True
        time.sleep(0.05)
    return False


def set_settings(results, tree, pairs):
    for key, value in pairs:
        code, _, err = s.admin(tree, "settings", "set", key, value)
        results.equal("settings set %s (%s)" % (key, err.strip()), code, 0)


def start_service(tree, name):
    folder = os.path.join(tree.base, name)
    os.makedirs(folder)
    notify = s.NotifySocket(folder)
    service = s.Service(tree, notify)
    notify.wait_for("READY=1")
    return service, notify


def check_wrong_ca(results, tree):
    results.equal("a directory whose certificate the CA does not sign: 421", ftp_login(tree.port, "carol",
                  USERS["carol"]), "421")
    results.check("the record says why (the TLS handshake of StartTLS)",
                  wait_record(tree, 3000760, "StartTLS: Connect error: the TLS handshake failed"),
                  [r.message for r in tree.log_records() if r.code == 3000760])
    results.equal("nobody let in", s.log_count(tree, 2000005), 0)


def check_directory_users(results, tree, key):
    port = tree.port
    reloads = s.log_count(tree, 2000040)
    home = os.path.join(tree.root, "partners", "carol")
    with h.login(port, "carol", USERS["carol"]) as ftp:
        h.store(ftp, "hello.txt", b"from carol\n")
        results.equal("carol's upload lands in the pattern's home", h.read_file(os.path.join(home, "hello.txt")),
                      b"from carol\n")
        results.equal("the default account's folder rule holds (upload in /locked)",
                      h.store_code(ftp, "/locked/no.txt", b"no"), "553")
        results.equal("the folder rule lets what it names (download)", h.retrieve(ftp, "/locked/kept.txt"), b"kept\n")
        results.equal("the default account's quota holds", h.store_code(ftp, "big.bin", b"b" * (80 * KIB)), "552")
    results.check("carol's groups are recorded (2000760)", wait_record(tree, 2000760, "グループ=[partners]"),
                  [r.message for r in tree.log_records() if r.code == 2000760])
    # The directory group "partners" maps to the account group of that
    # name: its denied delete holds for carol (a member), not for dave.
    code, _, err = s.admin(tree, "group", "add", "partners", "--deny", "delete")
    # The running server took it through its API before the command
    # returned: no reload to wait for.
    results.equal("an account group named as the directory's (%s)" % err.strip(), code, 0)
    results.equal("... taken without a reload", s.log_count(tree, 2000040), reloads)
    with h.login(port, "carol", USERS["carol"]) as ftp:
        results.check("the group's denied delete holds for a member",
                      h.reply_code(ftp, "DELE hello.txt")[0] == "5" and os.path.exists(os.path.join(home, "hello.txt")))
    ftp = h.login_tls(port, "dave", USERS["dave"])
    h.store(ftp, "gone.txt", b"gone\n")
    results.equal("and not for a user outside the group", h.reply_code(ftp, "DELE gone.txt"), "250")
    ftp.quit()
    results.check("dave over FTPS: his home made by the pattern",
                  os.path.isdir(os.path.join(tree.root, "partners", "dave")))

    # An edit of the accounts judges a directory user's session by its
    # default account and the home its login made: an edit elsewhere
    # leaves it be (a session by another spelling, and one in the home the
    # entry names, too), disabling the default account ends it.
    ftp = h.login(port, "carol", USERS["carol"])
    spelled = h.login(port, "CAROL", USERS["carol"])
    results.equal("CAROL is carol, in her home", sorted(spelled.nlst()), sorted(os.listdir(home)))
    erin = h.login(port, "erin", ERIN[1])
    h.store(erin, "e.txt", b"erin's\n")
    results.check("erin's upload lands in the home her entry names",
                  os.path.isfile(os.path.join(tree.root, "homes", "erin", "e.txt")))
    code, _, err = s.admin(tree, "account", "change", "alice", "--upload-limit", "4096")
    results.equal("an edit of another account (%s)" % err.strip(), code, 0)
    results.equal("carol's session goes on after it", h.reply_code(ftp, "NOOP"), "200")
    results.equal("so does CAROL's", h.reply_code(spelled, "NOOP"), "200")
    results.equal("so does erin's, in the home her entry names", h.reply_code(erin, "NOOP"), "200")
    spelled.close()
    erin.close()
    ended = s.log_count(tree, 2000060)
    code, _, err = s.admin(tree, "account", "disable", "partnermodel")
    results.equal("the default account disabled (%s)" % err.strip(), code, 0)
    s.wait_log(tree, 2000060, ended + 1)
    results.check("carol's session ends with it", records_with(tree, 2000060, "無効"),
                  [r.message for r in tree.log_records() if r.code == 2000060])
    ftp.close()
    results.equal("no directory user logs in while it is disabled", ftp_login(port, "carol", USERS["carol"]), "530")
    code, _, err = s.admin(tree, "account", "enable", "partnermodel")
    results.equal("the default account enabled again (%s)" % err.strip(), code, 0)

    client = Client(tree, tree.sftp_port)
    code, out, err = client.batch(["ls -1"], user="carol", password=USERS["carol"])
    results.check("carol by SFTP with her directory password", code == 0 and "hello.txt" in out, err)
    code, out, err = client.batch(["ls -1"], key=key, user="carol")
    results.check("carol by SFTP with the key the directory holds", code == 0 and "hello.txt" in out, err)
    code, out, err = client.batch(["ls -1"], key=key, user="dave")
    results.check("dave's login by carol's key is refused", code != 0, out)


# An external source that amends the directory user dave alone: a quota
# below the default account's, and the account group partners in place of
# the directory's groups. It says so only when the question carries no
# password.
AMENDER = """#!/usr/bin/python3
import json, sys
question = json.loads(sys.stdin.readline())
if question.get("account") == "directory" and question.get("user") == "dave" and \\
        "password" not in question.get("secret", {}):
    print(json.dumps({"result": "allow", "quota": {"bytes": 4096}, "groups": ["partners"]}))
else:
    print(json.dumps({"result": "unknown"}))
"""


def check_amended_directory_user(results, tree):
    program = os.path.join(tree.base, "amender.py")
    with open(program, "w") as f:
        f.write(AMENDER)
    os.chmod(program, 0o755)
    set_settings(results, tree, [("external-identity-program", program), ("external-identity-timeout", "50"),
                                 ("external-identity-amend", "on")])
    with h.login(tree.port, "dave", USERS["dave"]) as ftp:
        results.equal("amended dave uploads below the source's quota", h.store_code(ftp, "small.txt", b"s" * KIB),
                      "226")
        results.equal("... past it is refused", h.store_code(ftp, "big.bin", b"b" * (8 * KIB)), "552")
        results.check("... the group the source named denies his delete",
                      h.reply_code(ftp, "DELE small.txt")[0] == "5")
    results.check("his login is recorded as amended (2000763)", wait_record(tree, 2000763, "groups,quota"),
                  [r.message for r in tree.log_records() if r.code == 2000763])
    set_settings(results, tree, [("external-identity-amend", "off")])
    with h.login(tree.port, "dave", USERS["dave"]) as ftp:
        results.equal("amendments off: dave deletes as the directory makes him", h.reply_code(ftp, "DELE small.txt"),
                      "250")
    set_settings(results, tree, [("external-identity-program", "")])


def check_group_search(results, tree):
    """Groups from a search of group entries rather than the user's
    memberOf: a groupOfNames naming the user's entry (member=%d) and a
    posixGroup naming the user (memberUid=%s), each found below the group
    base, which lies outside the users' base."""
    set_settings(results, tree, [("ldap-group-attribute", ""),
                                 ("ldap-group-filter", "(|(memberUid=%s)(member=%d))"),
                                 ("ldap-group-base", "ou=groups," + SUFFIX)])
    try:
        for user, groups in (("carol", "partners"), ("dave", "auditors")):
            before = len(records_with(tree, 2000760, "グループ=[%s]" % groups))
            results.equal("%s logs in" % user, ftp_login(tree.port, user, USERS[user]), "230")
            results.check("%s's groups are the search's: %s" % (user, groups),
                          h.wait_until(lambda: len(records_with(tree, 2000760, "グループ=[%s]" % groups)) > before,
                                       s.WAIT),
                          [r.message for r in tree.log_records() if r.code == 2000760][-3:])
        # The posixGroup's group maps to the account group of its name as
        # memberOf's do: its denied delete holds for dave.
        code, _, err = s.admin(tree, "group", "add", "auditors", "--deny", "delete")
        results.equal("an account group named as the posixGroup (%s)" % err.strip(), code, 0)
        with h.login(tree.port, "dave", USERS["dave"]) as ftp:
            h.store(ftp, "audited.txt", b"kept\n")
            results.check("the searched group's denied delete holds for its member",
                          h.reply_code(ftp, "DELE audited.txt")[0] == "5")
        code, _, err = s.admin(tree, "group", "remove", "auditors")
        results.equal("group remove auditors (%s)" % err.strip(), code, 0)
    finally:
        set_settings(results, tree, [("ldap-group-attribute", "memberOf"), ("ldap-group-filter", ""),
                                     ("ldap-group-base", "")])


def check_refusals(results, tree):
    port = tree.port
    for name in FILTER_NAMES:
        results.equal("%r with carol's password finds nobody" % name, ftp_login(port, name, USERS["carol"]), "530")
    raw = h.Raw(port)
    raw.reply()
    raw.command("USER carol\0*")
    code, _ = raw.command("PASS " + USERS["carol"])
    results.check("a name holding NUL finds nobody (%s)" % code, code not in ("230", "421"))
    raw.close()
    results.equal("an empty password is refused", ftp_login(port, "carol", ""), "530")
    results.equal("unavailable was never said", s.log_count(tree, 3000760), 1)
    # Threshold 3: the third wrong password bans the address.
    codes = [ftp_login(port, "carol", "wrong", "127.0.0.6") for _ in range(3)]
    results.equal("wrong passwords: 530", codes[:2], ["530", "530"])
    results.check("wrong directory passwords are scored until a ban",
                  wait_record(tree, 3000080, "アドレス=[127.0.0.6]"))


def check_lock(results, tree):
    """Failed logins lock the directory's one account, whichever spelling
    made them or comes next: a guesser gains nothing by changing case."""
    set_settings(results, tree, [("account-lock-failures", "2")])
    codes = [ftp_login(tree.port, spelling, "wrong", source)
             for spelling, source in (("dave", "127.0.0.11"), ("DAVE", "127.0.0.12"))]
    results.equal("wrong passwords by two spellings: 530", codes, ["530", "530"])
    results.check("they lock dave (3000082)", wait_record(tree, 3000082, "dave"),
                  [r.message for r in tree.log_records() if r.code == 3000082])
    results.equal("the right password by a third spelling is refused while locked",
                  ftp_login(tree.port, " Dave", USERS["dave"], "127.0.0.13"), "530")
    set_settings(results, tree, [("account-lock-failures", "0")])


def check_directory_down(results, tree, slapd, key):
    slapd.stop()
    unavailable = s.log_count(tree, 3000760)
    logins = s.log_count(tree, 2000005)
    for attempt in range(4):
        results.equal("directory down, attempt %d: 421" % attempt,
                      ftp_login(tree.port, "carol", USERS["carol"], "127.0.0.5"), "421")
    client = Client(tree, tree.sftp_port)
    code, _, err = client.batch(["ls"], user="carol", password=USERS["carol"])
    results.check("directory down: SFTP's password login fails", code != 0, err)
    code, _, err = client.batch(["ls"], key=key, user="carol")
    results.check("directory down: SFTP's key login fails", code != 0, err)
    s.wait_log(tree, 3000760, unavailable + 5)
    results.equal("nobody let in while it is down", s.log_count(tree, 2000005), logins)
    results.equal("nothing scored: no ban of 127.0.0.5", records_with(tree, 3000080, "127.0.0.5"), [])
    results.equal("the local account logs in while the directory is down",
                  ftp_login(tree.port, "alice", LOCAL_PASSWORD, "127.0.0.5"), "230")


def main():
    options = s.parse_arguments()
    results = h.Results("sftp_ldap")
    if subprocess.run(["which", "slapd", "ldapadd", "sshpass", "sftp"], stdout=subprocess.DEVNULL).returncode != 0 \
            and not os.path.exists("/usr/sbin/slapd"):
        print("slapd, ldap-utils, sshpass or OpenSSH's client is missing")
        return 77
    tree = h.Tree(options, [h.Account("alice", LOCAL_PASSWORD, "/alice"),
                            h.Account("partnermodel", "never-" + os.urandom(8).hex(), "/partnermodel")],
                  tls={}, defender=True)
    slapd = None
    service = notify = None
    try:
        for folder in ("alice", "partnermodel", "partners/carol/locked"):
            os.makedirs(os.path.join(tree.root, folder), exist_ok=True)
        h.write_file(os.path.join(tree.root, "partners", "carol", "locked", "kept.txt"), b"kept\n")
        key = os.path.join(tree.base, "carol_key")
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key])
        with open(key + ".pub") as f:
            public_key = f.read().strip()
        slapd = Slapd(tree.base)
        slapd.start()
        slapd.add(entries(public_key))
        slapd.add(ERIN_ENTRY)
        password_file = Slapd.service_password_file(tree.base)

        s.install_programs(tree, options)
        tree.write_config()
        tree.sftp_port = h.free_port()
        code, _, err = s.admin(tree, "account", "change", "partnermodel", "--quota-bytes", "64K",
                               "--folder-rule", "/locked=list,download")
        results.equal("the default account's quota and rule (%s)" % err.strip(), code, 0)
        set_settings(results, tree, [
            ("sftp-port", str(tree.sftp_port)), ("make-home", "on"),
            ("defender-threshold", "3"), ("defender-weight-no-login", "0"),
            ("ldap-servers", "ldap://127.0.0.1:%d" % slapd.ldap_port), ("ldap-starttls", "on"),
            ("ldap-ca-file", os.path.join(slapd.folder, "other-ca.pem")),
            ("ldap-base", "ou=people," + SUFFIX), ("ldap-bind-dn", Slapd.SERVICE),
            ("ldap-bind-password-file", password_file), ("ldap-default-account", "partnermodel"),
            ("ldap-home", "/partners/%u"), ("ldap-home-attribute", "homeDirectory"), ("ldap-timeout", "10")])

        service, notify = start_service(tree, "first")
        results.run("a CA that does not match", check_wrong_ca, results, tree)
        results.equal("the service stops cleanly", service.stop(), 0)
        notify.close()
        service = notify = None

        # An unreachable server first: passed over for the next.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        unreachable = closed.getsockname()[1]
        closed.close()
        set_settings(results, tree, [
            ("ldap-servers", "ldaps://127.0.0.1:%d, ldaps://127.0.0.1:%d" % (unreachable, slapd.ldaps_port)),
            ("ldap-starttls", "off"), ("ldap-ca-file", os.path.join(slapd.folder, "ca.pem"))])
        service, notify = start_service(tree, "second")
        results.run("directory users", check_directory_users, results, tree, key)
        results.run("a directory user amended", check_amended_directory_user, results, tree)
        results.run("groups by search", check_group_search, results, tree)
        results.run("refusals", check_refusals, results, tree)
        results.run("one lock for every spelling", check_lock, results, tree)
        results.run("the directory down", check_directory_down, results, tree, slapd, key)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if slapd is not None:
            slapd.stop()
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
