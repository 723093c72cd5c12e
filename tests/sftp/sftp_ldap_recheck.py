"""The directory asked again of its users' live sessions, against Debian's
slapd and the installed server run as a service (ldap-recheck-interval 1).

A directory user moved to another directory group takes, at its next
request and without logging in again, the policy of the account group of
that name (its denied delete, its quota): the server says so (2000762)
once the directory told it. A user removed from the directory loses its
open FTP and SFTP sessions (2000060), while another directory user's
session goes on."""

import ftplib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from sftp_ldap import (SUFFIX, USERS, Slapd, entries, records_with, run, set_settings,  # noqa: E402
                       start_service, wait_record)

KIB = 1024


def ldap_modify(slapd, ldif):
    run(["ldapmodify", "-x", "-H", "ldap://127.0.0.1:%d" % slapd.ldap_port, "-D", Slapd.ROOT,
         "-w", Slapd.ROOT_PASSWORD], input=ldif.encode())


def ldap_delete(slapd, dn):
    run(["ldapdelete", "-x", "-H", "ldap://127.0.0.1:%d" % slapd.ldap_port, "-D", Slapd.ROOT,
         "-w", Slapd.ROOT_PASSWORD, dn])


def sftp_session(port, user, password):
    import paramiko
    transport = paramiko.Transport(("127.0.0.1", port))
    # The server's banner waits for its session's thread, which a machine
    # loaded by the sanitizers and other tests may start late: wait for it
    # longer than paramiko's 15 s before calling it lost.
    transport.banner_timeout = 120
    transport.connect(username=user, password=password)
    return transport, paramiko.SFTPClient.from_transport(transport)


def check_moved(results, tree, slapd):
    home = os.path.join(tree.root, "partners", "carol")
    ftp = h.login(tree.port, "carol", USERS["carol"])
    h.store(ftp, "one.txt", b"one\n")
    h.store(ftp, "two.txt", b"two\n")
    results.equal("in partners, carol deletes", h.reply_code(ftp, "DELE one.txt"), "250")
    results.equal("... and stores under no quota", h.store_code(ftp, "big.bin", b"b" * (8 * KIB)), "226")
    changed = s.log_count(tree, 2000762)
    # Moved in the directory from partners to readers.
    # (A group of names keeps one member: dave takes carol's place.)
    ldap_modify(slapd, "dn: cn=partners,ou=groups,%s\nchangetype: modify\nreplace: member\n"
                       "member: uid=dave,ou=people,%s\n\n"
                       "dn: cn=readers,ou=groups,%s\nchangetype: modify\nadd: member\n"
                       "member: uid=carol,ou=people,%s\n" % (SUFFIX, SUFFIX, SUFFIX, SUFFIX))
    s.wait_log(tree, 2000762, changed + 1)
    results.check("the server tells carol's new groups (2000762)",
                  records_with(tree, 2000762, "グループ=[readers]"),
                  [r.message for r in tree.log_records() if r.code == 2000762])
    results.check("at its next request the session takes readers' denied delete",
                  h.reply_code(ftp, "DELE two.txt")[0] == "5" and os.path.exists(os.path.join(home, "two.txt")))
    results.equal("... and readers' quota", h.store_code(ftp, "more.bin", b"m" * (8 * KIB)), "552")
    results.equal("the session was never ended", records_with(tree, 2000060, "carol"), [])
    ftp.quit()


def check_removed(results, tree, slapd):
    ftp = h.login(tree.port, "carol", USERS["carol"])
    transport, sftp = sftp_session(tree.sftp_port, "carol", USERS["carol"])
    dave = h.login(tree.port, "dave", USERS["dave"])
    results.check("carol's SFTP session lists her home", "two.txt" in sftp.listdir("."))
    ended = s.log_count(tree, 2000060)
    ldap_delete(slapd, "uid=carol,ou=people," + SUFFIX)
    s.wait_log(tree, 2000060, ended + 2)
    results.equal("both of carol's sessions end as removed", len(records_with(tree, 2000060, "削除")), 2)
    try:
        code = h.reply_code(ftp, "NOOP")
    except (ftplib.all_errors, OSError, EOFError):
        code = "closed"
    results.check("carol's FTP session is over (%s)" % code, code != "200")
    try:
        sftp.listdir(".")
        listed = True
    except Exception:  # paramiko's errors of a closed channel vary
        listed = False
    results.check("carol's SFTP session is over", not listed)
    transport.close()
    results.equal("dave's session goes on", h.reply_code(dave, "NOOP"), "200")
    dave.quit()
    results.equal("carol logs in no more", ftp_code(tree.port, "carol", USERS["carol"]), "530")


def ftp_code(port, user, password):
    ftp = h.connect(port)
    try:
        ftp.login(user, password)
        return "230"
    except ftplib.all_errors as error:
        return h.error_code(error)
    finally:
        ftp.close()


def main():
    options = s.parse_arguments()
    results = h.Results("sftp_ldap_recheck")
    if subprocess.run(["which", "ldapadd", "ldapmodify", "ldapdelete"], stdout=subprocess.DEVNULL).returncode != 0 \
            or not os.path.exists("/usr/sbin/slapd"):
        print("slapd or ldap-utils is missing")
        return 77
    try:
        import paramiko  # noqa: F401
    except ImportError:
        print("python3-paramiko is missing")
        return 77
    tree = h.Tree(options, [h.Account("partnermodel", "never-" + os.urandom(8).hex(), "/partnermodel")],
                  tls={})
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
        slapd.add("dn: cn=readers,ou=groups,%s\nobjectClass: groupOfNames\ncn: readers\n"
                  "member: uid=dave,ou=people,%s\n" % (SUFFIX, SUFFIX))
        s.install_programs(tree, options)
        tree.write_config()
        tree.sftp_port = h.free_port()
        set_settings(results, tree, [
            ("sftp-port", str(tree.sftp_port)), ("make-home", "on"),
            ("ldap-servers", "ldap://127.0.0.1:%d" % slapd.ldap_port), ("ldap-starttls", "on"),
            ("ldap-ca-file", os.path.join(slapd.folder, "ca.pem")),
            ("ldap-base", "ou=people," + SUFFIX), ("ldap-bind-dn", Slapd.SERVICE),
            ("ldap-bind-password-file", Slapd.service_password_file(tree.base)),
            ("ldap-default-account", "partnermodel"), ("ldap-home", "/partners/%u"), ("ldap-timeout", "10"),
            ("ldap-recheck-interval", "1")])
        service, notify = start_service(tree, "service")
        code, _, err = s.admin(tree, "group", "add", "readers", "--deny", "delete", "--quota-bytes", "4K")
        results.equal("an account group named as the directory's readers (%s)" % err.strip(), code, 0)
        results.run("a user moved to another group", check_moved, results, tree, slapd)
        results.run("a user removed from the directory", check_removed, results, tree, slapd)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if slapd is not None:
            slapd.stop()
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
