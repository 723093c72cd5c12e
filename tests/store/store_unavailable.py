"""A store that cannot be reached is said so: a server on a PostgreSQL
store whose account has a quota (its room taken from the store), with an
FTP and an SFTP session logged in. PostgreSQL stopped mid-session, an FTP
STOR gets 451 with the store's words, an SFTP put a failure saying the store
cannot be reached and a WebDAV PUT 503 with Retry-After, never the quota's
552, "Quota exceeded" or 507; each is recorded (3000094), none as the quota
(3000062), and nothing is made. Once the store is back the same uploads
succeed in the same sessions. So do renames of an account whose home holds
the quota account's (its room asked of the store as an upload's): FTP RNTO
451, SFTP rename the store's failure, WebDAV MOVE 503 with Retry-After, each
recorded as the store away, the file left where it was; once the store is
back each moves.

And logins reuse the store's connections: 20 logins (FTP, SFTP and WebDAV)
open no connection to PostgreSQL, as its log of connections and its list of
backends (pg_stat_activity) show."""

import ftplib
import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import paramiko  # noqa: E402
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from pgharness import Postgres  # noqa: E402
from store_nodes import BACK, leave, set_store, until  # noqa: E402
from webharness import Curl  # noqa: E402

PASSWORD = "unavailable-pw"
AWAY = 3000090
READ = 2000090
QUOTA_REACHED = 3000062
STORE_UNAVAILABLE = 3000094
PAYLOAD = b"u" * 4096
LOGINS = 20
SESSION_SECONDS = 900


def sftp_login(port, user="quota"):
    sock = socket.create_connection((h.HOST, port), timeout=s.WAIT)
    transport = paramiko.Transport(sock)
    transport.start_client(timeout=s.WAIT)
    transport.auth_password(user, PASSWORD)
    return transport, paramiko.SFTPClient.from_transport(transport)


def sftp_put(sftp, path):
    """"written", or the refusal's words."""
    try:
        with sftp.open(path, "wb") as remote:
            remote.write(PAYLOAD)
        return "written"
    except IOError as error:
        return "refused: %s" % error


def ftp_store(ftp, path):
    """The reply's code and text."""
    try:
        ftp.voidcmd("TYPE I")
        reply = h.store(ftp, path, PAYLOAD)
        return reply[:3], reply
    except ftplib.all_errors as error:
        return h.error_code(error), str(error)


def dav_put(dav, path):
    """(status, headers and body, lower case)"""
    status, head, body = dav.run("PUT", path, data=PAYLOAD)
    return status, (head + body.decode(errors="replace")).lower()


def ftp_rename(ftp, source, target):
    """The RNTO's code and text."""
    try:
        ftp.sendcmd("RNFR " + source)
        reply = ftp.sendcmd("RNTO " + target)
        return reply[:3], reply
    except ftplib.all_errors as error:
        return h.error_code(error), str(error)


def sftp_rename(sftp, source, target):
    """"moved", or the refusal's words."""
    try:
        sftp.rename(source, target)
        return "moved"
    except IOError as error:
        return "refused: %s" % error


def dav_move(dav, web_port, source, target):
    """(status, headers and body, lower case)"""
    status, head, body = dav.run("MOVE", source, headers=(
        "Destination: https://127.0.0.1:%d/dav%s" % (web_port, target),))
    return status, (head + body.decode(errors="replace")).lower()


MOVED = ("move-ftp.bin", "move-sftp.bin", "move-dav.bin")


def check_moves_away(results, tree, site_ftp, site_sftp, site_dav, web_port):
    """Renames into the quota account's home while the store is away."""
    code, text = ftp_rename(site_ftp, "/move-ftp.bin", "/quota/move-ftp.bin")
    results.check("FTP RNTO into another home: 451 saying the store cannot be reached (%s)" % text,
                  code == "451" and "the store cannot be reached" in text, text)
    moved = sftp_rename(site_sftp, "/move-sftp.bin", "/quota/move-sftp.bin")
    results.check("SFTP rename into another home: the store's failure (%s)" % moved,
                  "The store cannot be reached" in moved and "Quota" not in moved, moved)
    status, head = dav_move(site_dav, web_port, "/move-dav.bin", "/quota/move-dav.bin")
    results.check("WebDAV MOVE into another home: 503 with Retry-After (%d)" % status,
                  status == 503 and "retry-after: 30" in head, head)
    results.equal("each file stays where it was", [name for name in MOVED
                                                   if os.path.exists(os.path.join(tree.root, name))], list(MOVED))


def check_moves_back(results, tree, site_ftp, site_sftp, site_dav, web_port):
    results.equal("back, the same FTP rename moves", ftp_rename(site_ftp, "/move-ftp.bin", "/quota/move-ftp.bin")[0],
                  "250")
    results.equal("and the SFTP rename", sftp_rename(site_sftp, "/move-sftp.bin", "/quota/move-sftp.bin"), "moved")
    results.check("and the WebDAV MOVE", dav_move(site_dav, web_port, "/move-dav.bin", "/quota/move-dav.bin")[0]
                  in (201, 204))
    results.equal("each is in the quota account's home", [made(tree, name) for name in MOVED], [True] * 3)


def made(tree, name):
    return os.path.exists(os.path.join(tree.root, "quota", name))


def check_unavailable(results, pg, tree, sftp_port, web_port):
    ftp = h.login(tree.port, "quota", PASSWORD)
    transport, sftp = sftp_login(sftp_port)
    dav = Curl(web_port, "quota", PASSWORD)
    # The site's own account, whose home holds the quota account's.
    for name in MOVED:
        with open(os.path.join(tree.root, name), "wb") as made_file:
            made_file.write(PAYLOAD)
    site_ftp = h.login(tree.port, "site", PASSWORD)
    site_transport, site_sftp = sftp_login(sftp_port, "site")
    site_dav = Curl(web_port, "site", PASSWORD)
    try:
        results.equal("with the store there an FTP upload is taken", ftp_store(ftp, "/before.bin")[0], "226")
        quota_before = s.log_count(tree, QUOTA_REACHED)
        pg.stop()
        try:
            s.wait_log(tree, AWAY, 1)
            code, text = ftp_store(ftp, "/away.bin")
            results.check("FTP STOR: 451 saying the store cannot be reached (%s)" % text,
                          code == "451" and "the store cannot be reached" in text, text)
            put = sftp_put(sftp, "/away-sftp.bin")
            results.check("SFTP put: a failure saying the store cannot be reached (%s)" % put,
                          "The store cannot be reached" in put and "Quota" not in put, put)
            status, head = dav_put(dav, "/away-dav.bin")
            results.check("WebDAV PUT: 503 with Retry-After (%d)" % status,
                          status == 503 and "retry-after: 30" in head, head)
            check_moves_away(results, tree, site_ftp, site_sftp, site_dav, web_port)
            results.check("each is recorded as the store away",
                          until(lambda: s.log_count(tree, STORE_UNAVAILABLE) >= 6), s.log_count(tree, STORE_UNAVAILABLE))
            results.equal("none as the quota", s.log_count(tree, QUOTA_REACHED), quota_before)
            results.equal("and nothing is made", [name for name in ("away.bin", "away-sftp.bin", "away-dav.bin")
                                                  if made(tree, name)], [])
        finally:
            pg.start()
        s.wait_log(tree, BACK, 1)
        # The site's limits reach the store again within the follower's
        # next turn: the first upload taken says so.
        tried = []
        results.check("back, the same FTP upload succeeds in the same session",
                      until(lambda: tried.append(ftp_store(ftp, "/away.bin")) or tried[-1][0] == "226"), tried[-3:])
        results.equal("and the SFTP put", sftp_put(sftp, "/away-sftp.bin"), "written")
        results.check("and the WebDAV PUT", dav_put(dav, "/away-dav.bin")[0] in (201, 204))
        results.equal("each file is there whole",
                      [os.path.getsize(os.path.join(tree.root, "quota", name))
                       for name in ("away.bin", "away-sftp.bin", "away-dav.bin")], [len(PAYLOAD)] * 3)
        check_moves_back(results, tree, site_ftp, site_sftp, site_dav, web_port)
    finally:
        site_transport.close()
        site_ftp.close()
        transport.close()
        ftp.close()


def server_connections(pg):
    """The server's backends (every one but psql's own): their pids."""
    return set(pg.query("SELECT pid FROM pg_stat_activity WHERE datname = 'orva' AND "
                        "application_name <> 'psql'").split())


def authorized(pg):
    """Connections PostgreSQL has let in since it started, psql's left out."""
    with open(os.path.join(pg.folder, "server.log"), errors="replace") as log:
        return sum(1 for line in log if "connection authorized" in line and "application_name=psql" not in line)


def check_pooled(results, pg, tree, sftp_port, web_port):
    # Twenty logins, each its own session, of every protocol.
    h.login(tree.port, "quota", PASSWORD).quit()
    before = server_connections(pg)
    opened = authorized(pg)
    dav = Curl(web_port, "quota", PASSWORD)
    for number in range(LOGINS):
        kind = number % 3
        if kind == 0:
            h.login(tree.port, "quota", PASSWORD).quit()
        elif kind == 1:
            transport, sftp = sftp_login(sftp_port)
            sftp.listdir("/")
            transport.close()
        else:
            status, _, body = dav.run("PROPFIND", "/", headers=("Depth: 0",))
            results.check("a WebDAV login (%d)" % number, status == 207, (status, body[:200]))
    after = server_connections(pg)
    print("backends before %d logins: %d, after: %d; connections opened meanwhile: %d"
          % (LOGINS, len(before), len(after), authorized(pg) - opened), flush=True)
    results.equal("the logins opened no connection to the store", authorized(pg) - opened, 0)
    results.check("the server's backends are the ones it had", after <= before, (before, after))


def main():
    options = s.parse_arguments()
    results = h.Results("store_unavailable")
    pg = None
    trees = []
    services = []
    notifies = []
    try:
        pg = Postgres()
        # Every connection PostgreSQL lets in is in its log from now on.
        pg.query("ALTER SYSTEM SET log_connections = on")
        pg.stop()
        pg.start()
        # HTTPS for WebDAV; sessions that outlast the store's absence (the
        # server tries it again after a pause of up to thirty seconds).
        tree = h.Tree(options, [h.Account("quota", PASSWORD, "/quota"), h.Account("site", PASSWORD, "/")], user_number=30, tls={},
                      control_timeout=SESSION_SECONDS)
        trees = [tree]
        os.makedirs(os.path.join(tree.root, "quota"))
        s.install_programs(tree, options)
        tree.write_config()
        sftp_port = h.free_port()
        web_port = h.free_port()
        for key, value in (("sftp-port", sftp_port), ("web-port", web_port)):
            status, _, err = s.admin(tree, "settings", "set", key, str(value))
            results.equal("%s is set (%s)" % (key, err), status, 0)
        set_store(tree, pg)
        for words in (("store", "init"), ("store", "import")):
            status, out, err = s.admin(tree, *words)
            results.equal("store %s (%s%s)" % (words[1], out, err), status, 0)
        status, _, err = s.admin(tree, "account", "change", "quota", "--quota-bytes", "1M")
        results.equal("the account's quota goes to the store (%s)" % err, status, 0)
        notify = s.NotifySocket(tree.base)
        notifies.append(notify)
        services.append(s.Service(tree, notify))
        notify.wait_for("READY=1")
        s.wait_log(tree, READ, 1)
        results.run("logins reuse the store's connections", check_pooled, results, pg, tree, sftp_port, web_port)
        results.run("the store away mid-session", check_unavailable, results, pg, tree, sftp_port, web_port)
        for service in services:
            results.equal("the server stops cleanly", service.stop(), 0)
    finally:
        leave(services, notifies, trees, pg)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
