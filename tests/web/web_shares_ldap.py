"""Share links of a directory (LDAP) user, against Debian's slapd started
by the test (as sftp_ldap starts it) and the installed server run as a
service. The user logs in to the web client with the directory's
password, makes, lists and revokes links as a local account does (the
admin command lists and revokes them too); a stranger downloads through
one, under the account group its directory group names as that group is
now, and a drop box takes uploads into the user's home under the default
account's quota. Each use asks the directory afresh: stopped, the link is
refused for now (the connection closed unanswered, recorded as
unavailable) and works again once it answers; the user deleted from the
directory, its links are gone (404)."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sftp"))
from webharness import h, s  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from sharelinks import Stranger, make_share  # noqa: E402
from sftp_ldap import SUFFIX, USERS, Slapd, entries, records_with, run, set_settings, start_service, \
    wait_record  # noqa: E402

KIB = 1024
QUOTA = 64 * KIB
SHARE_USED = 2000720
SHARE_REFUSED = 3000720


def prepare_home(tree):
    home = os.path.join(tree.root, "partners", "carol")
    for folder in ("docs", "inbox"):
        os.makedirs(os.path.join(home, folder))
    h.write_file(os.path.join(home, "notes.txt"), b"carol's notes\n")
    h.write_file(os.path.join(home, "docs", "a.txt"), b"alpha\n")
    return home


def refused_for(tree, share, reason):
    return wait_record(tree, SHARE_REFUSED, share["id"]) and \
        any(reason in r.message for r in records_with(tree, SHARE_REFUSED, share["id"]))


def check_made_and_used(results, tree, port, client, made):
    status, share = make_share(client, "/notes.txt")
    results.equal("a directory user makes a link in the web client", status, 201)
    stranger = Stranger(port, share["token"])
    status, _, body = stranger.run("GET", "/api/files")
    results.equal("a stranger downloads through it", (status, body), (200, b"carol's notes\n"))
    results.check("the use is recorded naming the share and the user",
                  wait_record(tree, SHARE_USED, share["id"]) and
                  "carol" in records_with(tree, SHARE_USED, share["id"])[-1].message)
    status, _, body = client.run("GET", "/api/shares")
    listed = json.loads(body)["shares"] if status == 200 else []
    results.check("the user lists it, its use counted",
                  [x["uses"] for x in listed if x["id"] == share["id"]] == [1], (status, listed))
    # carol's directory group "partners" maps to the account group of that
    # name: made now, its denied download holds for the next use.
    # The running server takes each edit through its API before the
    # command returns: no reload to wait for.
    code, _, err = s.admin(tree, "group", "add", "partners", "--deny", "download")
    results.equal("an account group named as the user's directory group (%s)" % err.strip(), code, 0)
    status = stranger.run("GET", "/api/files")[0]
    results.check("the group's denied download holds for the link's next use (%d)" % status, status in (403, 550))
    code, _, err = s.admin(tree, "group", "remove", "partners")
    results.equal("the group removed (%s)" % err.strip(), code, 0)
    results.equal("the link downloads again", stranger.run("GET", "/api/files")[:3:2], (200, b"carol's notes\n"))

    status, folder = make_share(client, "/docs")
    code, out, err = s.admin(tree, "share", "list", "carol")
    results.check("the admin command lists the user's links by id (%s)" % err.strip(),
                  code == 0 and share["id"] in out and folder["id"] in out and share["token"] not in out, out)
    code, _, err = s.admin(tree, "share", "revoke", folder["id"])
    results.equal("... and revokes one (%s)" % err.strip(), code, 0)
    results.equal("a link the admin revoked is gone", Stranger(port, folder["token"]).error("GET", "/api/list/"),
                  (404, "gone"))
    made["share"] = share


def check_drop_box(results, tree, port, client, home):
    status, share = make_share(client, "/inbox", kind="drop")
    results.equal("the user makes a drop box", status, 201)
    stranger = Stranger(port, share["token"])
    results.equal("a stranger's upload is taken", stranger.run("PUT", "/api/files/report.txt", data=b"report\n")[0],
                  201)
    results.equal("... into the user's home", h.read_file(os.path.join(home, "inbox", "report.txt")), b"report\n")
    big = os.path.join(tree.base, "big.bin")
    h.write_file(big, os.urandom(2 * QUOTA))
    results.equal("the default account's quota stops a larger one",
                  stranger.run("PUT", "/api/files/big.bin", upload=big)[0], 507)
    kept = os.path.join(home, "inbox", "big.bin")
    results.check("... which keeps no more than the quota",
                  not os.path.exists(kept) or os.path.getsize(kept) <= QUOTA)
    status, _, _ = client.run("DELETE", "/api/shares/" + share["id"])
    results.equal("the user revokes the drop box", status, 200)
    results.equal("a revoked link is gone", stranger.error("PUT", "/api/files/late.txt", data=b"late\n"),
                  (404, "gone"))


def check_directory_down(results, tree, port, slapd, share):
    slapd.stop()
    stranger = Stranger(port, share["token"])
    status, _, _ = stranger.run("GET", "/api/files")
    results.equal("the directory stopped: the use is closed unanswered, not gone", status, 0)
    results.check("... recorded as unavailable", refused_for(tree, share, "unavailable"),
                  [r.message for r in records_with(tree, SHARE_REFUSED, share["id"])])
    slapd.start()
    status, _, body = stranger.run("GET", "/api/files")
    results.equal("the directory back: the link works again", (status, body), (200, b"carol's notes\n"))


def check_user_removed(results, tree, port, slapd, share):
    run(["ldapdelete", "-x", "-H", "ldap://127.0.0.1:%d" % slapd.ldap_port, "-D", Slapd.ROOT,
         "-w", Slapd.ROOT_PASSWORD, "uid=carol,ou=people," + SUFFIX])
    results.equal("the user deleted from the directory: its link is gone",
                  Stranger(port, share["token"]).error("GET", "/api/files"), (404, "gone"))
    results.check("... recorded as the account's refusal", refused_for(tree, share, "account"),
                  [r.message for r in records_with(tree, SHARE_REFUSED, share["id"])])
    code, out, _ = s.admin(tree, "share", "list")
    results.check("the admin command still lists it, to revoke", code == 0 and share["id"] in out, out)


def main():
    options = s.parse_arguments()
    results = h.Results("web_shares_ldap")
    if any(not os.path.exists(p) for p in ("/usr/sbin/slapd", "/usr/bin/ldapadd", "/usr/bin/ldapdelete")):
        print("slapd or ldap-utils is missing")
        return 77
    tree = h.Tree(options, [h.Account("partnermodel", "never-" + os.urandom(8).hex(), "/partnermodel")],
                  tls={}, defender=True)
    slapd = service = notify = None
    try:
        os.makedirs(os.path.join(tree.root, "partnermodel"))
        home = prepare_home(tree)
        slapd = Slapd(tree.base)
        slapd.start()
        slapd.add(entries("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB7u6DhqZ0fVnVEd6OAk0mUpTQKcQy4mL6vRkG5sZXXp x"))
        password_file = Slapd.service_password_file(tree.base)
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        code, _, err = s.admin(tree, "account", "change", "partnermodel", "--quota-bytes", str(QUOTA))
        results.equal("the default account's quota (%s)" % err.strip(), code, 0)
        set_settings(results, tree, [
            ("web-port", str(port)), ("make-home", "on"),
            ("ldap-servers", "ldaps://127.0.0.1:%d" % slapd.ldaps_port),
            ("ldap-ca-file", os.path.join(slapd.folder, "ca.pem")),
            ("ldap-base", "ou=people," + SUFFIX), ("ldap-bind-dn", Slapd.SERVICE),
            ("ldap-bind-password-file", password_file), ("ldap-default-account", "partnermodel"),
            ("ldap-home", "/partners/%u"), ("ldap-timeout", "10")])
        service, notify = start_service(tree, "service")

        client = ClientCurl(port)
        results.equal("carol logs in to the web client with the directory's password",
                      client.log_in("carol", USERS["carol"])[0], 200)
        made = {}
        results.run("links made and used", check_made_and_used, results, tree, port, client, made)
        results.run("a drop box", check_drop_box, results, tree, port, client, home)
        share = made.get("share")
        if share is not None:
            results.run("the directory down", check_directory_down, results, tree, port, slapd, share)
            results.run("the user removed", check_user_removed, results, tree, port, slapd, share)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if slapd is not None:
            slapd.stop()
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
