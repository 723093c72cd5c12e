"""Connections to the directory kept between logins, against Debian's slapd
(its monitor counts the connections it took) and the installed server run
as a service.

Logins one after another, right passwords and wrong ones, open one
connection, not one each; many logins at once leave no more idle
connections than the bound; after the directory restarts (every kept
connection closed under the server) the next login opens a fresh one and
succeeds; with the directory away, a login is a temporary refusal as
before."""

import concurrent.futures
import ftplib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from sftp_ldap import USERS, Slapd, entries, ftp_login, run, set_settings, start_service  # noqa: E402

# Idle connections the server keeps per directory server.
MOST_IDLE = 8
ROUNDS = 20
# Twice the bound, so that more connections are open at once than may stay.
LOGINS_AT_ONCE = 2 * MOST_IDLE


def opened_during(slapd, action):
    """Connections the directory took while action ran (the count's own
    search left out), and action's result."""
    before = slapd.connections("Total")
    result = action()
    return slapd.connections("Total") - before - 1, result


def check_one_after_another(results, tree, slapd):
    # The first login opens the connection the others take again.
    results.equal("a first login", ftp_login(tree.port, "carol", USERS["carol"]), "230")
    codes = []

    def logins():
        for i in range(ROUNDS):
            user = "carol" if i % 2 == 0 else "dave"
            password = USERS[user] if i % 4 < 2 else "wrong"
            codes.append((user, password == USERS[user], ftp_login(tree.port, user, password)))
        return codes

    opened, _ = opened_during(slapd, logins)
    results.check("each login's answer is the directory's (230 right, 530 wrong)",
                  all(code == ("230" if right else "530") for _, right, code in codes), codes)
    results.check("%d logins, right and wrong passwords, open no new connection (%d opened)" % (ROUNDS, opened),
                  opened == 0, opened)


def refused_or_login(port):
    """A greeting refused (the session limit) is an answer too, shown with the
    others rather than ending the check."""
    try:
        return ftp_login(port, "carol", USERS["carol"])
    except ftplib.all_errors as error:
        return h.error_code(error)


def check_at_once(results, tree, slapd):
    with concurrent.futures.ThreadPoolExecutor(max_workers=LOGINS_AT_ONCE) as pool:
        codes = list(pool.map(lambda i: refused_or_login(tree.port), range(LOGINS_AT_ONCE)))
    refusals = [(r.code, r.message) for r in tree.log_records() if r.code in (3000001, 3000081)]
    results.check("%d logins at once all log in" % LOGINS_AT_ONCE, all(c == "230" for c in codes),
                  (codes, refusals))
    # Our own search is one of the current connections.
    current = slapd.connections("Current") - 1
    results.check("no more than %d connections stay open (%d)" % (MOST_IDLE, current), 1 <= current <= MOST_IDLE,
                  current)


def check_directory_restarted(results, tree, slapd):
    slapd.stop()
    results.equal("the directory away: a temporary refusal", ftp_login(tree.port, "carol", USERS["carol"]), "421")
    slapd.start()
    results.equal("back: the next login opens a fresh connection and logs in",
                  ftp_login(tree.port, "carol", USERS["carol"]), "230")
    results.equal("a wrong password is still wrong", ftp_login(tree.port, "carol", "wrong"), "530")


def main():
    options = s.parse_arguments()
    results = h.Results("sftp_ldap_connections")
    if subprocess.run(["which", "ldapadd", "ldapsearch"], stdout=subprocess.DEVNULL).returncode != 0 \
            or not os.path.exists("/usr/sbin/slapd"):
        print("slapd or ldap-utils is missing")
        return 77
    # Many logins at once: the session limit (written into the settings at
    # each start) leaves room for them and for those still closing.
    tree = h.Tree(options, [h.Account("partnermodel", "never-" + os.urandom(8).hex(), "/partnermodel")],
                  tls={}, user_number=100)
    slapd = None
    service = notify = None
    try:
        os.makedirs(os.path.join(tree.root, "partnermodel"))
        slapd = Slapd(tree.base)
        slapd.start()
        key = os.path.join(tree.base, "carol_key")
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key])
        with open(key + ".pub") as f:
            slapd.add(entries(f.read().strip()))
        s.install_programs(tree, options)
        tree.write_config()
        set_settings(results, tree, [
            ("make-home", "on"),
            ("ldap-servers", "ldap://127.0.0.1:%d" % slapd.ldap_port), ("ldap-starttls", "on"),
            ("ldap-ca-file", os.path.join(slapd.folder, "ca.pem")),
            ("ldap-base", "ou=people,dc=example,dc=com"), ("ldap-bind-dn", Slapd.SERVICE),
            ("ldap-bind-password-file", Slapd.service_password_file(tree.base)),
            ("ldap-default-account", "partnermodel"), ("ldap-home", "/partners/%u"), ("ldap-timeout", "10"),
            # Failed logins here are the test's: never a ban or a lock; and
            # many logins at once from the one address.
            ("defender", "off"), ("per-address-limit", "0")])
        service, notify = start_service(tree, "service")
        results.run("logins one after another", check_one_after_another, results, tree, slapd)
        results.run("logins at once", check_at_once, results, tree, slapd)
        results.run("the directory restarted", check_directory_restarted, results, tree, slapd)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if slapd is not None:
            slapd.stop()
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
