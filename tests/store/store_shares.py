"""Share links on a site: two servers on one PostgreSQL store and one FTP
root, each with its web client on a port of its own. A node's
dat/share.txt is carried into the store by store import (once); a link
made through one server is used, counted, listed and revoked through the
other; its limit of uses holds under concurrent uses through both; a
server of the version before share links (ORVA_TEST_STORE_SCHEMA=8) keeps the
links of its own file."""

import json
import os
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from pgharness import Postgres  # noqa: E402
from store_nodes import leave, set_store  # noqa: E402
from sharelinks import Stranger, make_share  # noqa: E402
from webclient import ClientCurl  # noqa: E402

PASSWORD = "shares-pw"
READ = 2000090
# The store schema that brought share links.
SHARE_LINKS_SCHEMA = 9
# A link of the node's file before the site had a store: its token is the
# link's key, the rest as ShareList writes a line.
FILED_TOKEN = "5e" * 32
FILED_LINE = "\t".join(["a1b2c3d4e5f6", FILED_TOKEN, "walker", "/notes.txt", "read", "file", "1700000000", "0", "",
                        "3", "1", "", "web:walker"]) + "\n"
SHARE_REFUSED = 3000720
LIMIT = 6
USERS = 20


def admin(results, tree, *words):
    status, out, err = s.admin(tree, *words)
    results.equal("%s (%s%s)" % (" ".join(words[:3]), out, err), status, 0)
    return out


def listed(client):
    status, _, body = client.run("GET", "/api/shares")
    return {x["id"]: x for x in json.loads(body)["shares"]} if status == 200 else {}


def check_import(results, a):
    out = admin(results, a, "store", "import")
    results.check("store import carries the node's share links", "1 share links imported" in out, out)
    out = admin(results, a, "store", "import")
    results.check("... once: a second import adds none", "0 share links imported" in out, out)


def check_across(results, a, b, client):
    results.equal("the imported link is used through the other node, its uses as counted",
                  Stranger(b.web, FILED_TOKEN).run("GET", "/api/files")[0], 200)
    results.equal("... and counted on the site", listed(client).get("a1b2c3d4e5f6", {}).get("uses"), 2)
    status, share = make_share(client, "/notes.txt")
    results.equal("a link is made through one node", status, 201)
    stranger = Stranger(b.web, share["token"])
    status, _, body = stranger.run("GET", "/api/files")
    results.check("... and used through the other", status == 200 and body == b"notes\n", (status, body[:40]))
    results.equal("the use is counted where the maker lists it", listed(client)[share["id"]]["uses"], 1)
    out = admin(results, b, "share", "list", "walker")
    results.check("orva-ftpd-admin share list on the other node shows it", share["id"] in out, out)
    results.equal("the maker revokes it", client.run("DELETE", "/api/shares/" + share["id"])[0], 200)
    results.equal("the other node refuses it at once", Stranger(b.web, share["token"]).error("GET", "/api/files"),
                  (404, "gone"))


def check_limit_under_load(results, a, b, client):
    status, share = make_share(client, "/notes.txt", limit=LIMIT)
    results.equal("a link of %d uses is made" % LIMIT, status, 201)

    def use(number):
        node = a if number % 2 == 0 else b
        return Stranger(node.web, share["token"]).run("GET", "/api/files")[0]

    with ThreadPoolExecutor(max_workers=USERS) as pool:
        answers = list(pool.map(use, range(USERS)))
    results.equal("of %d concurrent uses through both nodes, %d are served" % (USERS, LIMIT),
                  answers.count(200), LIMIT)
    results.equal("... and the others refused", answers.count(403), USERS - LIMIT)
    results.equal("... its uses counted to the limit and no further", listed(client)[share["id"]]["uses"], LIMIT)
    out = admin(results, a, "share", "revoke", share["id"])
    results.check("orva-ftpd-admin share revoke through one node", "revoked" in out, out)
    results.equal("... refused through the other", Stranger(b.web, share["token"]).error("GET", "/api/info"),
                  (404, "gone"))


def check_store_away(results, b, pg, client):
    """With the store away a link is refused for now, never called gone."""
    status, share = make_share(client, "/notes.txt")
    results.equal("a link is made", status, 201)
    refusals = s.log_count(b, SHARE_REFUSED)
    pg.stop()
    try:
        status, _, _ = Stranger(b.web, share["token"]).run("GET", "/api/files")
        results.equal("a link's use while the store is away is closed unanswered", status, 0)
        s.wait_log(b, SHARE_REFUSED, refusals + 1)
        refused = [r for r in b.log_records() if r.code == SHARE_REFUSED][-1]
        results.check("... recorded as unavailable", "unavailable" in refused.message, refused.message)
    finally:
        pg.start()
    results.equal("the link works again once the store is back",
                  Stranger(b.web, share["token"]).run("GET", "/api/files")[0], 200)


def check_previous_version(results, b, services, notifies, client):
    """The node of the version before keeps the links of its own file."""
    results.equal("the other node stops", services.pop().stop(), 0)
    with open(os.path.join(b.data, "dat", "share.txt"), "w") as f:
        f.write(FILED_LINE.replace("a1b2c3d4e5f6", "0f0f0f0f0f0f").replace(FILED_TOKEN, "7a" * 32))
    # The program of the version before share links came to the store.
    start(b, services, notifies, {"ORVA_TEST_STORE_SCHEMA": str(SHARE_LINKS_SCHEMA - 1)})
    results.equal("the node of the version before serves its file's link",
                  Stranger(b.web, "7a" * 32).run("GET", "/api/files")[0], 200)
    results.equal("... and not the site's", Stranger(b.web, FILED_TOKEN).error("GET", "/api/info"), (404, "gone"))
    results.check("the site's list does not hold the file's link", "0f0f0f0f0f0f" not in listed(client))


def start(tree, services, notifies, environment=None):
    """The tree's service (its notify socket kept across restarts), once it
    has read the store."""
    reads = s.log_count(tree, READ)
    if not hasattr(tree, "notify"):
        tree.notify = s.NotifySocket(tree.base)
        notifies.append(tree.notify)
    notify = tree.notify
    services.append(s.Service(tree, notify, environment))
    notify.wait_for_start(services[-1].process.pid)
    s.wait_log(tree, READ, reads + 1)


def main():
    options = s.parse_arguments()
    results = h.Results("store_shares")
    pg = None
    trees = []
    services = []
    notifies = []
    try:
        pg = Postgres()
        a = h.Tree(options, [h.Account("walker", PASSWORD, "/walker")], tls={})
        b = h.Tree(options, [], tls={})
        # One FTP root for the site, as a shared file system gives it.
        b.root = a.root
        trees = [a, b]
        os.makedirs(os.path.join(a.root, "walker"))
        with open(os.path.join(a.root, "walker", "notes.txt"), "wb") as f:
            f.write(b"notes\n")
        # The concurrent strangers all come from loopback.
        h.write_defender_settings(a.data, {"threshold": 50, "allowList": "127.0.0.1", "banTimes": "600"})
        os.makedirs(os.path.join(a.data, "dat"), exist_ok=True)
        with open(os.path.join(a.data, "dat", "share.txt"), "w") as f:
            f.write(FILED_LINE)
        os.chmod(os.path.join(a.data, "dat", "share.txt"), 0o600)
        for tree in trees:
            s.install_programs(tree, options)
            tree.write_config()
            tree.web = h.free_port()
            admin(results, tree, "settings", "set", "web-port", str(tree.web))
            set_store(tree, pg)
        admin(results, a, "store", "init")
        results.run("import", check_import, results, a)
        for tree in trees:
            start(tree, services, notifies)
        client = ClientCurl(a.web)
        results.equal("the account logs in through one node", client.log_in("walker", PASSWORD)[0], 200)
        results.run("across nodes", check_across, results, a, b, client)
        results.run("limit under load", check_limit_under_load, results, a, b, client)
        results.run("store away", check_store_away, results, b, pg, client)
        results.run("previous version", check_previous_version, results, b, services, notifies, client)
        for service in services:
            if service.process.poll() is None:
                results.equal("the server stops cleanly", service.stop(), 0)
    finally:
        leave(services, notifies, trees, pg)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
