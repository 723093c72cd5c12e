"""Account groups on a site: two servers on one PostgreSQL store and one
FTP root. A group made through one server's installation and an account
given to it there hold on the other server without a restart (each takes
them from the store's notice): its login lands in the group's home pattern
and the group's quota stops its upload; account show on the other node
names the group as the source."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from pgharness import Postgres  # noqa: E402
from store_nodes import leave, serve, set_store  # noqa: E402

PASSWORD = "groups-pw"
READ = 2000090
KIB = 1024


def admin(results, tree, *words):
    status, out, err = s.admin(tree, *words)
    results.equal("%s (%s%s)" % (" ".join(words[:3]), out, err), status, 0)
    return out


def check_group(results, a, b):
    reads = s.log_count(b, READ)
    admin(results, a, "group", "add", "partners", "--dir", "/partners/%u", "--quota-bytes", "64K")
    s.wait_log(b, READ, reads + 1)
    reads = s.log_count(b, READ)
    admin(results, a, "account", "change", "member", "--group", "partners")
    s.wait_log(b, READ, reads + 1)
    with h.login(b.port, "member", PASSWORD) as ftp:
        results.equal("the other server's login is in the group's home", ftp.pwd(), "/")
        results.equal("an upload within the group's quota", h.store_code(ftp, "/a.bin", os.urandom(40 * KIB)), "226")
        results.equal("the group's quota stops the next", h.store_code(ftp, "/b.bin", os.urandom(40 * KIB)), "552")
    results.check("the file is in the pattern's folder",
                  os.path.exists(os.path.join(b.root, "partners", "member", "a.bin")))
    shown = admin(results, b, "account", "show", "member")
    results.check("account show on the other node names the group", "quota-bytes: 65536 (group partners)"
                  in shown.splitlines() and "dir: /partners/member (group partners)" in shown.splitlines(), shown)


def main():
    options = s.parse_arguments()
    results = h.Results("store_groups")
    pg = None
    trees = []
    services = []
    notifies = []
    try:
        pg = Postgres()
        a = h.Tree(options, [h.Account("member", PASSWORD, "")])
        b = h.Tree(options, [])
        # One FTP root for the site, as a shared file system gives it.
        b.root = a.root
        trees = [a, b]
        os.makedirs(os.path.join(a.root, "partners", "member"))
        for tree in trees:
            s.install_programs(tree, options)
            tree.write_config()
            set_store(tree, pg)
        for words in (("store", "init"), ("store", "import")):
            admin(results, a, *words)
        serve(trees, services, notifies)
        results.run("group", check_group, results, a, b)
        for service in services:
            results.equal("the server stops cleanly", service.stop(), 0)
    finally:
        leave(services, notifies, trees, pg)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
