"""The site's limits hold across its servers: two servers on one
PostgreSQL store and one FTP root, clients on both at once. An account's
--max-sessions admits that many sessions on the whole site, and its quota
lets the site's uploads together store no more than it (the store's count
is what the disk holds, as both servers' admin APIs tell). While the second
server cannot reach the store it admits no login past the limit it last
knew, and no upload to an account with a quota beyond the room it holds
(none, once its uploads ended: refused with 451 as the store away, not as
the quota); an account without a quota uploads as ever. When the store is back the server's holds are written whole."""

import ftplib
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl_json  # noqa: E402
from pgharness import Postgres  # noqa: E402
from store_nodes import BACK, ROLE_B, hold_away, leave, serve, set_store, until  # noqa: E402

PASSWORD = "limits-pw"
AWAY = 3000090
KIB = 1024
LIMIT = 3
# Logins of "limited" at once, half through each server.
LOGINS = 8
# Uploads of "quota" at once, half through each server, each more than half
# the quota.
UPLOADS = 6
QUOTA = 1024 * KIB
UPLOAD_SIZE = 512 * KIB
POLICIES = {
    "limited": ["--max-sessions", str(LIMIT)],
    "quota": ["--quota-bytes", "1M"],
    "room": ["--quota-bytes", "1M"],
    "free": [],
}


def disk_bytes(tree, home):
    folder = os.path.join(tree.root, home)
    return sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder))


def login_code(port, user):
    """A login's reply code (421 past a limit); the client, logged in or
    closed."""
    ftp = h.connect(port)
    try:
        return ftp, ftp.login(user, PASSWORD)[:3]
    except ftplib.all_errors as error:
        ftp.close()
        return ftp, h.error_code(error)


def attempt_login(port, held, codes, lock):
    ftp, code = login_code(port, "limited")
    with lock:
        codes.append(code)
        if code == "230":
            held.append(ftp)
        else:
            ftp.close()


def check_sessions(results, a, b):
    held = []
    codes = []
    lock = threading.Lock()
    threads = [threading.Thread(target=results.run, args=("login %d" % i, attempt_login,
                                                          (a, b)[i % 2].port, held, codes, lock))
               for i in range(LOGINS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print("%d logins at once through two servers under --max-sessions %d: %s" % (LOGINS, LIMIT, sorted(codes)),
          flush=True)
    results.equal("the site admits its limit of sessions, no more", len(held), LIMIT)
    results.equal("the others are refused with 421", sorted(codes), ["230"] * LIMIT + ["421"] * (LOGINS - LIMIT))
    for ftp in held:
        ftp.quit()

    def admitted_again():
        ftp, code = login_code(b.port, "limited")
        ftp.close()
        return code == "230"
    results.check("once they ended the site admits sessions again", until(admitted_again))


def upload(port, name, codes, lock):
    with h.login(port, "quota", PASSWORD) as ftp:
        ftp.voidcmd("TYPE I")
        code = h.store_code(ftp, "/%s.bin" % name, os.urandom(UPLOAD_SIZE))
    with lock:
        codes.append(code)


def check_quota(results, pg, a, b):
    codes = []
    lock = threading.Lock()
    threads = [threading.Thread(target=results.run, args=("upload %d" % i, upload, (a, b)[i % 2].port,
                                                          "u%d" % i, codes, lock))
               for i in range(UPLOADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    stored = disk_bytes(a, "quota")
    print("%d uploads of %d bytes at once through two servers under a quota of %d: %d stored, codes %s"
          % (UPLOADS, UPLOAD_SIZE, QUOTA, stored, sorted(codes)), flush=True)
    results.check("together they stored no more than the quota", stored <= QUOTA, stored)
    results.check("and each upload ended with 226 or 552", len(codes) == UPLOADS and set(codes) <= {"226", "552"}
                  and "552" in codes, codes)
    results.equal("the store's count is what the disk holds",
                  pg.query("SELECT bytes FROM account_usage WHERE account = 'quota'"), str(stored))
    results.equal("no room stays reserved once the uploads ended",
                  pg.query("SELECT COALESCE(SUM(reserved_bytes), 0) FROM account_hold WHERE account = 'quota'"), "0")
    for tree in (a, b):
        _, answer = curl_json(tree, "GET", "/accounts/quota")
        results.equal("the API of the server on %d tells the site's count" % tree.port, answer["usage"]["bytes"],
                      stored)


def check_away(results, pg, a, b):
    # Two sessions of "limited" on the first server, which the second learns
    # of as its own login is taken.
    first = [h.login(a.port, "limited", PASSWORD) for _ in range(2)]
    h.login(b.port, "limited", PASSWORD).quit()
    away_before = s.log_count(b, AWAY)
    back_before = s.log_count(b, BACK)
    hold_away(pg, True)
    try:
        s.wait_log(b, AWAY, away_before + 1)
        inside = h.login(b.port, "limited", PASSWORD)
        refused, code = login_code(b.port, "limited")
        results.equal("away from the store, a login past the limit it last knew is refused", code, "421")
        with h.login(b.port, "room", PASSWORD) as ftp:
            results.equal("an upload to an account with a quota beyond the room it holds is refused as the store away",
                          h.store_code(ftp, "/away.bin", b"a" * KIB), "451")
        with h.login(b.port, "free", PASSWORD) as ftp:
            results.equal("an account without a quota uploads as ever", h.store_code(ftp, "/away.bin", b"f")[:1],
                          "2")
    finally:
        hold_away(pg, False)
    s.wait_log(b, BACK, back_before + 1)
    results.check("back, the second server's holds are written whole",
                  until(lambda: pg.query("SELECT sessions FROM account_hold WHERE account = 'limited' AND node LIKE "
                                         "'%%:%d'" % b.port) == "1"))
    inside.quit()
    for ftp in first:
        ftp.quit()


def main():
    options = s.parse_arguments()
    results = h.Results("store_limits")
    pg = None
    trees = []
    services = []
    notifies = []
    try:
        pg = Postgres()
        pg.query("CREATE ROLE %s LOGIN IN ROLE %s" % (ROLE_B, Postgres.USER))
        names = list(POLICIES)
        a = h.Tree(options, [h.Account(name, PASSWORD, "/" + name) for name in names], user_number=60)
        b = h.Tree(options, [], user_number=60)
        # One FTP root for the site, as a shared file system gives it.
        b.root = a.root
        trees = [a, b]
        for name in names:
            os.makedirs(os.path.join(a.root, name))
        for tree in trees:
            s.install_programs(tree, options)
            tree.write_config()
            set_store(tree, pg, conninfo=pg.conninfo(ROLE_B) if tree is b else None)
        for words in (("store", "init"), ("store", "import")):
            status, out, err = s.admin(a, *words)
            results.equal("store %s (%s%s)" % (words[1], out, err), status, 0)
        for name, policy in POLICIES.items():
            if policy:
                status, _, err = s.admin(a, "account", "change", name, *policy)
                results.equal("the policy of %s goes to the store (%s)" % (name, err), status, 0)
        serve(trees, services, notifies)
        results.run("sessions", check_sessions, results, a, b)
        results.run("quota", check_quota, results, pg, a, b)
        results.run("away", check_away, results, pg, a, b)
        for service in services:
            results.equal("the server stops cleanly", service.stop(), 0)
        results.equal("the stopped servers hold nothing of the site's limits",
                      pg.query("SELECT count(*) FROM account_hold"), "0")
    finally:
        leave(services, notifies, trees, pg)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
