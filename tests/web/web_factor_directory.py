"""A directory (LDAP) user's second factor is the directory's: on the web
client's account routes it is told so and can neither enrol nor remove
one, while a local account of the same server is offered its own. Against
Debian's slapd (started as sftp_ldap starts it) and the installed server
run as a service, through curl as the page's JavaScript calls them."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "sftp"))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from sftp_ldap import SUFFIX, USERS, Slapd, entries  # noqa: E402

LOCAL_PASSWORD = "alice-pw"


def check_directory_user(results, tree, port):
    carol = ClientCurl(port)
    results.equal("the directory user logs in to the web client", carol.log_in("carol", USERS["carol"])[0], 200)
    results.equal("its page is told the factor is the directory's", carol.factor("factor"),
                  (200, {"directory": True, "enrolled": False}))
    for route, body in (("factor/new", {}), ("factor", {"code": "123456"}),
                        ("factor/remove", {"password": USERS["carol"], "code": "123456"})):
        results.equal("%s is refused for it" % route, carol.factor(route, body), (400, {"error": "directory"}))
    alice = ClientCurl(port)
    results.equal("a local account logs in beside it", alice.log_in("alice", LOCAL_PASSWORD)[0], 200)
    status, made = alice.factor("factor/new", {})
    results.check("... and is offered a key of its own", status == 200 and made["name"] == "alice", made)


def main():
    options = s.parse_arguments()
    results = h.Results("web_factor_directory")
    if not os.path.exists("/usr/sbin/slapd") or subprocess.run(["which", "ldapadd"],
                                                                stdout=subprocess.DEVNULL).returncode != 0:
        print("slapd or ldap-utils is missing: skipped")
        return 77
    tree = h.Tree(options, [h.Account("alice", LOCAL_PASSWORD, "/alice"),
                            h.Account("partnermodel", "never-" + os.urandom(8).hex(), "/partnermodel")], tls={})
    slapd = None
    service = None
    try:
        for folder in ("alice", "partnermodel", "partners"):
            os.makedirs(os.path.join(tree.root, folder))
        slapd = Slapd(tree.base)
        slapd.start()
        # carol's key is never used here: she logs in by her password.
        slapd.add(entries("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE7u1mWmBzLQ3b5t0bW2n4dQ2ZBqk3uTQw0Yp2Yq2Ygd carol"))
        password_file = Slapd.service_password_file(tree.base)
        service, port = w.start(options, tree, (
            ("make-home", "on"), ("ldap-servers", "ldaps://127.0.0.1:%d" % slapd.ldaps_port),
            ("ldap-starttls", "off"), ("ldap-ca-file", os.path.join(slapd.folder, "ca.pem")),
            ("ldap-base", "ou=people," + SUFFIX), ("ldap-bind-dn", Slapd.SERVICE),
            ("ldap-bind-password-file", password_file), ("ldap-default-account", "partnermodel"),
            ("ldap-home", "/partners/%u"), ("ldap-timeout", "10")))
        results.run("directory user", check_directory_user, results, tree, port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        if slapd is not None:
            slapd.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
