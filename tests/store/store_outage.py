"""The site stays up while its store is away: two servers on one
PostgreSQL store, PostgreSQL stopped and held down for a minute while 50
clients log in and transfer through both (a few sessions each). No server falls; logins are
served from each server's last records; edits through the admin command and
the admin API are refused with the store's reason; each server records the
outage once and its end once; the failure counts made meanwhile reach the
store when it is back, and so does a ban made through one server meanwhile
(it holds there at once, and on the other once the store is back); edits
are taken again. Meanwhile status says in its text that the store is not
reached and why, and /metrics shows it (reached 0, the cache's age, the
writes waiting); when it is back, 1 and nothing waiting."""

import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl, curl_json, greeted_from  # noqa: E402
from pgharness import Postgres  # noqa: E402
from store_nodes import ALICE, BACK, DEFENDER, leave, serve, set_store, until  # noqa: E402

AWAY = 3000090
# Banned through the first server while the store is away.
BANNED_MEANWHILE = "127.0.8.9"
CLIENTS = 50
# Each client's sessions: enough to log in from the cache again and again,
# light enough for a busy machine.
ROUNDS = 3
# How long PostgreSQL is held down: the outage's length, not a wait for
# the servers (what they do is waited for by its records and replies).
OUTAGE_SECONDS = 60
PAYLOAD = b"x" * 1024


class Clients:
    """Clients that log in, upload a small file and quit, a few times each;
    each failure is kept with its reason."""

    def __init__(self, ports):
        self.failures = []
        self.done = [0] * CLIENTS
        self.threads = [threading.Thread(target=self.work, args=(number, ports[number % len(ports)]))
                        for number in range(CLIENTS)]

    def work(self, number, port):
        for _ in range(ROUNDS):
            try:
                ftp = h.login(port, "alice", ALICE)
                h.store(ftp, "outage-%d.bin" % number, PAYLOAD)
                ftp.quit()
                self.done[number] += 1
            except Exception as error:  # noqa: BLE001 - counted
                self.failures.append("client %d on %d: %r" % (number, port, error))
                return

    def start(self):
        for thread in self.threads:
            thread.start()

    def join(self):
        for thread in self.threads:
            thread.join()


def check_edits_refused(results, trees):
    status, out, err = s.admin(trees[0], "account", "add", "carol", "--dir", "/", "--password-stdin",
                               password="carol-pw\n")
    results.check("the admin command's edit is refused while the store is away",
                  status == 1 and "the store cannot be reached" in err and "nothing changed" in err, (status, err))
    for tree in trees:
        code, answer = curl_json(tree, "POST", "/reload")
        results.check("the API's reload is refused with the store's reason (%d)" % tree.port,
                      code == 503 and "the store cannot be reached" in answer.get("error", "") and
                      "nothing changed" in answer.get("error", ""), (code, answer))
    code, listing = curl_json(trees[0], "GET", "/sessions")
    results.check("the API lists this server's sessions and says the others' are missing",
                  code == 200 and "the store cannot be reached" in listing.get("incomplete", ""), (code, listing))


def store_metrics(tree):
    """{series name: value} of the store's gauges in /metrics."""
    _, text = curl(tree, "GET", "/metrics")
    found = {}
    for line in text.splitlines():
        if line.startswith("orva_ftpd_store_"):
            name, value = line.rsplit(" ", 1)
            found[name.split("{")[0]] = int(value)
    return found


def check_outage(results, pg, trees, services):
    pg.stop()
    held = time.monotonic()
    try:
        for tree in trees:
            s.wait_log(tree, AWAY, 1)
        clients = Clients([tree.port for tree in trees])
        clients.start()
        try:
            check_edits_refused(results, trees)
        finally:
            clients.join()
        results.equal("every login and transfer is served from the cache", clients.failures, [])
        results.equal("every client was served each time", set(clients.done), {ROUNDS})
        # After the clients' last login, which clears the count.
        for _ in range(3):
            refused = h.connect(trees[1].port)
            results.equal("a wrong password is refused from the cache", h.login_code(refused, "alice", "wrong"),
                          "530")
        code, made = curl_json(trees[0], "POST", "/bans", data=json.dumps({"address": BANNED_MEANWHILE, "seconds": 600}))
        results.equal("a ban is made while the store is away", code, 201)
        results.check("and holds on its server at once", not greeted_from(trees[0], BANNED_MEANWHILE))
        for service in services:
            results.check("the server still runs", service.process.poll() is None)
        status, out, err = s.admin(trees[0], "status")
        results.check("status says in its text that the store is not reached, and why",
                      status == 0 and "NOT REACHED: the store cannot be reached" in out, out + err)
        # The store stays away for the outage's length, however soon the clients were done.
        time.sleep(max(0.0, OUTAGE_SECONDS - (time.monotonic() - held)))
        gauges = store_metrics(trees[0])
        results.check("/metrics: not reached, a cache as old as the outage, the ban waiting to be written",
                      gauges.get("orva_ftpd_store_up") == 0 and
                      gauges.get("orva_ftpd_store_cache_age_seconds", 0) >= OUTAGE_SECONDS // 2 and
                      gauges.get("orva_ftpd_store_writes_waiting", 0) >= 1, gauges)
    finally:
        pg.start()
    for tree in trees:
        s.wait_log(tree, BACK, 1)
    # A store that is back answers the edit: by then every record of the
    # outage is written.
    status, out, err = s.admin(trees[0], "account", "add", "carol", "--dir", "/", "--password-stdin",
                               password="carol-pw\n")
    results.equal("edits are taken again (%s)" % err, status, 0)
    for tree in trees:
        results.equal("the outage is recorded once (%d)" % tree.port, s.log_count(tree, AWAY), 1)
        results.equal("and its end once (%d)" % tree.port, s.log_count(tree, BACK), 1)
        code, answer = curl_json(tree, "POST", "/reload")
        results.equal("the API's reload is taken again (%d)" % tree.port, code, 202)
    results.check("the ban made meanwhile holds on the other server once the store is back",
                  until(lambda: not greeted_from(trees[1], BANNED_MEANWHILE)))
    count = pg.query("SELECT fail_count FROM account WHERE name = 'alice'")
    results.equal("the failures made meanwhile are written when the store is back", count, "3")
    for tree in trees:
        reached = lambda: {k: v for k, v in store_metrics(tree).items()  # noqa: E731
                           if k != "orva_ftpd_store_cache_age_seconds"}
        results.check("/metrics: reached again, nothing waiting (%d)" % tree.port,
                      until(lambda: reached() == {"orva_ftpd_store_up": 1, "orva_ftpd_store_writes_waiting": 0}),
                      store_metrics(tree))


def main():
    options = s.parse_arguments()
    results = h.Results("store_outage")
    pg = None
    trees = []
    services = []
    notifies = []
    try:
        pg = Postgres()
        a = h.Tree(options, [h.Account("alice", ALICE, "/")], user_number=CLIENTS + 10)
        b = h.Tree(options, [], user_number=CLIENTS + 10)
        trees = [a, b]
        for tree in trees:
            s.install_programs(tree, options)
            tree.write_config()
            h.write_defender_settings(tree.data, DEFENDER)
            set_store(tree, pg)
            # One log file holds the whole run, so that every record is counted.
            status, out, err = s.admin(tree, "settings", "set", "log-file-size", "1073741824")
            results.equal("the log's size is set (%s)" % err, status, 0)
        for words in (("store", "init"), ("store", "import")):
            status, out, err = s.admin(a, *words)
            results.equal("%s (%s%s)" % (" ".join(words), out, err), status, 0)
        serve(trees, services, notifies)
        results.run("the store goes away", check_outage, results, pg, trees, services)
        for service in services:
            results.equal("the server stops cleanly", service.stop(), 0)
    finally:
        leave(services, notifies, trees, pg)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
