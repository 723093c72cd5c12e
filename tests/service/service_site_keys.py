"""The keys two nodes of one site share, copied by orva-ftpd-admin site keys
copy between two real installations, each with keys of its own: refused
while the target's server runs; then the target presents the source's SFTP
host keys (the same fingerprints, owner-only files), its own account still
logs in (its stored password wrapped anew under the copied password key),
and an account file copied from the source reads there, as it did not
before the copy. --from copies the other way."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402

ALICE = "alice-Pw-1"
BOB = "bob-Pw-2"
CAROL = "carol-Pw-3"
DAVE = "dave-Pw-4"


def fingerprints(tree):
    status, out, err = s.admin(tree, "host-keys")
    if status != 0:
        raise RuntimeError("host-keys: %s" % err)
    return [line.split()[:2] for line in out.splitlines()]


def login_code(tree, name, password):
    """The reply to the login on the tree's server, started for it and
    stopped again."""
    tree.start()
    try:
        ftp = h.connect(tree.port)
        return h.login_code(ftp, name, password)
    finally:
        tree.stop()


def key_of(tree):
    return h.read_file(os.path.join(tree.data, "cnf", "OrvaPasswordKey.txt"))


def check_copy_to(results, source, target):
    results.check("each installation has host keys of its own",
                  fingerprints(source) != fingerprints(target) and key_of(source) != key_of(target))
    notify = s.NotifySocket(target.base)
    service = s.Service(target, notify)
    try:
        notify.wait_for("READY=1")
        status, out, err = s.admin(source, "site", "keys", "copy", "--to", target.data)
        results.check("refused while the target's service runs (%s)" % err, status == 1 and "stop it first" in err)
    finally:
        results.equal("the service stops cleanly", service.stop(), 0)
        notify.close()
    # The source's account file as the target would get it by hand: read
    # under the target's own key, its password does not.
    shutil.copy(source.account_path, os.path.join(target.base, "source-account.xml"))
    shutil.copy(target.account_path, os.path.join(target.base, "own-account.xml"))
    shutil.copy(source.account_path, target.account_path)
    results.equal("before the copy the source's account file does not read there",
                  login_code(target, "alice", ALICE), "530")
    shutil.copy(os.path.join(target.base, "own-account.xml"), target.account_path)
    status, out, err = s.admin(source, "site", "keys", "copy", "--to", target.data)
    results.check("the keys are copied (%s%s)" % (out, err),
                  status == 0 and "1 stored passwords wrapped anew" in out and out.count("host key ") == 2)
    results.equal("the target presents the source's host keys", fingerprints(target), fingerprints(source))
    for name in ("ssh_host_ed25519_key", "ssh_host_ecdsa_key", "OrvaPasswordKey.txt"):
        results.equal("%s is its owner's alone" % name,
                      os.stat(os.path.join(target.data, "cnf", name)).st_mode & 0o777, 0o600)
    results.equal("the target's own account still logs in", login_code(target, "bob", BOB), "230")
    shutil.copy(os.path.join(target.base, "source-account.xml"), target.account_path)
    results.equal("an account file of the source reads on the target", login_code(target, "alice", ALICE), "230")
    status, out, err = s.admin(source, "site", "keys", "copy", "--to", target.data)
    results.check("a second copy finds the key there already (%s%s)" % (out, err),
                  status == 0 and "has it already" in out)


def check_copy_from(results, source, third):
    status, out, err = s.admin(third, "site", "keys", "copy", "--from", source.data)
    results.check("--from takes the keys into this installation (%s%s)" % (out, err), status == 0)
    results.equal("with the source's host keys", fingerprints(third), fingerprints(source))
    results.equal("and its password key", key_of(third), key_of(source))
    results.equal("its own account logs in", login_code(third, "carol", CAROL), "230")
    status, out, err = s.admin(third, "site", "keys", "copy", "--to", third.data)
    results.check("one folder as both is refused (%s)" % err, status == 2)


def check_fresh_source(results, fresh, target, published):
    # Compared, never printed: the checks' messages would show the keys.
    results.check("a source never started holds the published password key", key_of(fresh) == published)
    status, out, err = s.admin(fresh, "site", "keys", "copy", "--to", target.data)
    results.check("the copy from it runs whole (%s%s)" % (out, err),
                  status == 0 and "password key of" in out and out.count("host key ") == 2)
    results.check("the source now has a key of its own", key_of(fresh) != published)
    results.check("which the target took", key_of(target) == key_of(fresh))
    results.equal("with the source's host keys", fingerprints(target), fingerprints(fresh))
    results.equal("the source's own account logs in", login_code(fresh, "dave", DAVE), "230")
    results.equal("the target's own account logs in", login_code(target, "carol", CAROL), "230")


def main():
    options = s.parse_arguments()
    results = h.Results("service_site_keys")
    trees = [h.Tree(options, [h.Account(name, password, "/")])
             for name, password in (("alice", ALICE), ("bob", BOB), ("carol", CAROL))]
    try:
        for tree in trees:
            s.install_programs(tree, options)
            tree.write_config()
            # The server replaces the published key at its start; each tree
            # has its own already.
            fingerprints(tree)
        source, target, third = trees
        # A fourth installation as it stands before its server's first start.
        fresh = h.Tree(options, [h.Account("dave", DAVE, "/")], published_key=True)
        trees.append(fresh)
        s.install_programs(fresh, options)
        fresh.write_config()
        results.run("copied to another", check_copy_to, results, source, target)
        results.run("copied from another", check_copy_from, results, source, third)
        results.run("copied from an installation never started", check_fresh_source, results, fresh, third,
                    h.read_file(os.path.join(options.dist, "appData", "cnf", "OrvaPasswordKey.txt")))
    finally:
        for tree in trees:
            tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
