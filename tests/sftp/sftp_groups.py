"""Account groups and the protocols an account may use, on the installed
server run as a service, with real clients (Python's ftplib and FTP_TLS,
paramiko).

- Two accounts of one group, one with a quota of its own: both log in by
  FTP and SFTP into the group's home pattern (/partners/%u), the group's
  folder rule holds, and the group's quota stops the one that has none of
  its own while the other's own quota lets the same upload through.
- account show names where each value comes from (the account, the group,
  the default); group show shows the group.
- A change of the group (orva-ftpd-admin group change) reaches the running
  service at once, without a reload: the group's members may no longer
  use FTP.
- An SFTP-only account is refused over FTP and FTPS with 530 and words
  that are not a wrong password's, and a record (C3000780) that names the
  protocol, never the failed-login record; it logs in over SFTP. An
  FTPS-only account is refused on plain FTP before AUTH TLS, logs in after
  it, and its listings need PROT P.

Every wait is for what the server reports (a reply, a log record)."""

import ftplib
import io
import logging
import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import paramiko  # noqa: E402
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402

PASSWORD = "group-pw"
KIB = 1024
GROUP_QUOTA = 64 * KIB
OWN_QUOTA = 256 * KIB
PROTOCOL_REFUSED = 3000780
LOGIN_FAILED = 3000002
RELOADED = 2000040


def sftp_login(port, user):
    """A logged-in SFTP client (transport, sftp); raises
    paramiko.AuthenticationException when refused."""
    sock = socket.create_connection((h.HOST, port), timeout=s.WAIT)
    transport = paramiko.Transport(sock)
    try:
        transport.start_client(timeout=s.WAIT)
        transport.auth_password(user, PASSWORD)
        return transport, paramiko.SFTPClient.from_transport(transport)
    except Exception:
        transport.close()
        raise


def sftp_refused(port, user):
    try:
        transport, _ = sftp_login(port, user)
    except paramiko.AuthenticationException:
        return True
    transport.close()
    return False


def sftp_put(sftp, path, data):
    """"written", or the refusal's errno."""
    try:
        with sftp.open(path, "wb") as remote:
            remote.write(data)
        return "written"
    except IOError as error:
        return "refused (%s)" % error.errno


def ftp_refusal(login):
    """The 530 a login gets, as text; "" when it is accepted."""
    try:
        ftp = login()
    except ftplib.error_perm as error:
        return str(error)
    ftp.quit()
    return ""


def admin(results, tree, *words):
    code, out, err = s.admin(tree, *words)
    results.equal("%s (%s)" % (" ".join(words[:3]), err.strip()), code, 0)
    return out


def check_show(results, tree):
    shown = admin(results, tree, "account", "show", "p2")
    for line in ("dir: /partners/p2 (group partners)", "quota-bytes: %d (account)" % OWN_QUOTA,
                 "folder-rule: /ro=list, download (group partners)", "max-sessions: 0 (default)",
                 "group: partners"):
        results.check("account show: %s" % line, line in shown.splitlines(), shown)
    shown = admin(results, tree, "account", "show", "p1")
    results.check("account show: the group's quota", "quota-bytes: %d (group partners)" % GROUP_QUOTA
                  in shown.splitlines(), shown)
    shown = admin(results, tree, "account", "show", "alone")
    results.check("an account of no group shows its values alone", "dir: /alone" in shown.splitlines(), shown)
    shown = admin(results, tree, "group", "show", "partners")
    results.check("group show: the pattern and quota", "dir: /partners/%u" in shown.splitlines()
                  and "quota-bytes: %d" % GROUP_QUOTA in shown.splitlines(), shown)
    listed = admin(results, tree, "group", "list")
    results.check("group list: two members", any(line.split()[:2] == ["partners", "2"]
                                                 for line in listed.splitlines()), listed)


def check_members(results, tree, sftp_port):
    home1 = os.path.join(tree.root, "partners", "p1")
    home2 = os.path.join(tree.root, "partners", "p2")
    with h.login(tree.port, "p1", PASSWORD) as ftp:
        results.equal("p1 is at its home's top", ftp.pwd(), "/")
        results.equal("p1 uploads within the group's quota", h.store_code(ftp, "/a.bin", os.urandom(40 * KIB)),
                      "226")
        results.equal("the group's folder rule refuses an upload into /ro",
                      h.store_code(ftp, "/ro/x.bin", b"x"), "553")
    results.check("p1's file is in the group's pattern", os.path.getsize(os.path.join(home1, "a.bin")) == 40 * KIB)
    transport, sftp = sftp_login(sftp_port, "p1")
    try:
        results.check("p1 over SFTP: past the group's quota is refused",
                      sftp_put(sftp, "/b.bin", os.urandom(40 * KIB)).startswith("refused"))
    finally:
        transport.close()
    transport, sftp = sftp_login(sftp_port, "p2")
    try:
        results.equal("p2 over SFTP: its own quota takes what p1's did not",
                      sftp_put(sftp, "/b.bin", os.urandom(80 * KIB)), "written")
        results.check("p2 over SFTP: the group's folder rule refuses /ro",
                      sftp_put(sftp, "/ro/x.bin", b"x").startswith("refused"))
    finally:
        transport.close()
    results.check("p2's file is in its own home of the pattern", os.path.exists(os.path.join(home2, "b.bin")))
    with h.login(tree.port, "p2", PASSWORD) as ftp:
        results.check("p2 over FTP sees its SFTP upload", "b.bin" in ftp.nlst())


def check_protocols(results, tree, sftp_port):
    refused_before = s.log_count(tree, PROTOCOL_REFUSED)
    failed_before = s.log_count(tree, LOGIN_FAILED)
    said = ftp_refusal(lambda: h.login(tree.port, "sftponly", PASSWORD))
    results.check("SFTP-only over FTP: 530, not a wrong password's words",
                  said.startswith("530") and "may not log in over FTP" in said, said)
    said = ftp_refusal(lambda: h.login_tls(tree.port, "sftponly", PASSWORD))
    results.check("SFTP-only over FTPS: 530", said.startswith("530") and "may not log in" in said, said)
    results.check("SFTP-only over SFTP is accepted", not sftp_refused(sftp_port, "sftponly"))
    said = ftp_refusal(lambda: h.login(tree.port, "ftpsonly", PASSWORD))
    results.check("FTPS-only on plain FTP: 530 asking for AUTH TLS", said.startswith("530") and "AUTH TLS" in said,
                  said)
    results.check("FTPS-only over SFTP is refused", sftp_refused(sftp_port, "ftpsonly"))
    s.wait_log(tree, PROTOCOL_REFUSED, refused_before + 4)
    refusals = [r.message for r in tree.log_records() if r.code == PROTOCOL_REFUSED]
    results.check("the records name the protocols",
                  any("sftponly" in m and "プロトコル=[ftp]" in m for m in refusals)
                  and any("sftponly" in m and "プロトコル=[ftps]" in m for m in refusals)
                  and any("ftpsonly" in m and "プロトコル=[sftp]" in m for m in refusals), refusals)
    results.equal("no refusal is recorded as a failed login", s.log_count(tree, LOGIN_FAILED), failed_before)
    with h.login_tls(tree.port, "ftpsonly", PASSWORD) as ftp:
        results.check("FTPS-only under TLS with PROT P lists", isinstance(ftp.nlst(), list))
    ftp = h.login_tls(tree.port, "ftpsonly", PASSWORD, protect=False)
    try:
        results.equal("FTPS-only's listing without PROT P is refused", h.reply_code(ftp, "NLST"), "521")
    finally:
        ftp.close()


def check_group_change(results, tree, sftp_port):
    reloads = s.log_count(tree, RELOADED)
    out = admin(results, tree, "group", "change", "partners", "--protocols", "sftp,web")
    results.check("the running service takes the group's change itself, without a reload",
                  "group partners changed" in out and "reload" not in out, out)
    said = ftp_refusal(lambda: h.login(tree.port, "p1", PASSWORD))
    results.check("the group's change reaches the running service: p1 refused over FTP",
                  said.startswith("530") and "may not log in over FTP" in said, said)
    results.check("p1 still logs in over SFTP", not sftp_refused(sftp_port, "p1"))
    results.equal("no reload ran", s.log_count(tree, RELOADED), reloads)


def run(results, options):
    accounts = [h.Account(name, PASSWORD, "") for name in ("p1", "p2")] + \
        [h.Account(name, PASSWORD, "/" + name) for name in ("alone", "sftponly", "ftpsonly")]
    tree = h.Tree(options, accounts, tls={})
    service = notify = None
    try:
        s.install_programs(tree, options)
        for folder in ("partners/p1/ro", "partners/p2/ro", "alone", "sftponly", "ftpsonly"):
            os.makedirs(os.path.join(tree.root, folder))
        admin(results, tree, "group", "add", "partners", "--dir", "/partners/%u", "--folder-rule",
              "/ro=list,download", "--quota-bytes", "%dK" % (GROUP_QUOTA // KIB))
        admin(results, tree, "account", "change", "p1", "--group", "partners")
        admin(results, tree, "account", "change", "p2", "--group", "partners", "--quota-bytes",
              "%dK" % (OWN_QUOTA // KIB))
        admin(results, tree, "account", "change", "sftponly", "--protocols", "sftp")
        admin(results, tree, "account", "change", "ftpsonly", "--protocols", "ftps")
        tree.write_config()
        results.run("account show", check_show, results, tree)
        sftp_port = h.free_port()
        admin(results, tree, "settings", "set", "sftp-port", str(sftp_port))
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        results.run("members", check_members, results, tree, sftp_port)
        results.run("protocols", check_protocols, results, tree, sftp_port)
        results.run("group change", check_group_change, results, tree, sftp_port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        s.finish(service, notify, tree)


def main():
    options = s.parse_arguments()
    logging.getLogger("paramiko").setLevel(logging.CRITICAL)
    results = h.Results("sftp_groups")
    run(results, options)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
