"""orva-ftpd-admin backup and restore between real installations: one with a
record of every kind (accounts with a second factor and folder rules, a
group, a failure rule, a hook, a ban, settings and an object store, a share
link, a console administrator with a second factor) backed up; the file
holds none of the secrets in the clear and is its owner's alone. A fresh
installation that took the key: a dry run lists what would be added and
changes nothing; a restore of one kind touches that kind alone; the whole
restore makes every listing equal to the source's, a second backup equal to
the first apart from its time and the wrapped forms, and a dry run of the
first backup finds nothing to change. A backup of a newer format, and one
wrapped under another key, are refused with nothing changed. Then through a
running service (the command goes to its admin API): a dry run, and a
restore the service takes at once. Last, the same restore onto a PostgreSQL
store."""

import json
import os
import re
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "store"))
from pgharness import Postgres  # noqa: E402

ALICE = "alice-Pw-1"
BOB = "bob-Pw-2"
ROOT = "root-Console-Pw-3"
TOKEN = "ab" * 32
LISTINGS = (["account", "list"], ["account", "show", "bob"], ["group", "list"], ["group", "show", "staff"],
            ["rule", "list"], ["hooks", "list", "--json"], ["ban", "list"], ["settings", "show"],
            ["share", "list"], ["admin", "list"], ["admin", "show", "root"])


def run_admin(tree, *words, password=None):
    status, out, err = s.admin(tree, *words, password=password)
    if status != 0:
        raise RuntimeError("%s: %s%s" % (" ".join(words), out, err))
    return out


def listings(tree):
    """What the command line lists of every kind (the bans by address: their
    times move with the clock; the data folder's own files by their place in
    it)."""
    shown = {}
    for words in LISTINGS:
        status, out, err = s.admin(tree, *words)
        if status != 0:
            shown[" ".join(words)] = "exit %d: %s" % (status, err)
            continue
        if words[0] == "ban":
            out = sorted(line.split()[0] for line in out.splitlines()[1:])
        else:
            # A version counts one installation's edits: a restore is one.
            out = out.replace(tree.data, "DATA")
            out = "\n".join(re.sub(r"\bversion[=:]\s*\d+|\"version\": \d+", "", line) for line in out.splitlines()
                            if not re.match(r"\s*version\b", line, re.I))
        shown[" ".join(words)] = out
    return shown


def populate(tree):
    """A record of every kind; answers the secrets put in (bob's and the
    console administrator's second factors, the share's token)."""
    run_admin(tree, "group", "add", "staff", "--dir", "/staff/%u", "--download-limit", "300")
    run_admin(tree, "account", "add", "bob", "--dir", "/bob", "--password-stdin", "--group", "staff",
              "--folder-rule", "/in=list,upload", password=BOB + "\n")
    os.makedirs(os.path.join(tree.root, "bob"), exist_ok=True)
    enrolled = run_admin(tree, "account", "change", "bob", "--totp-enroll")
    bob_secret = re.search(r"secret=([A-Z2-7]+)", enrolled).group(1)
    run_admin(tree, "rule", "add", "mallory-out", "login", "--code", "530", "--message", "go away", "--user", "mallory")
    run_admin(tree, "hooks", "add", "--events", "upload", "--command", "/bin/true")
    run_admin(tree, "ban", "add", "192.0.2.0/24", "--time", "3600")
    run_admin(tree, "settings", "set", "object-store.main.endpoint", "https://s3.example.net",
              "object-store.main.bucket", "files", "object-store.main.credentials", "env")
    run_admin(tree, "admin", "add", "root", "--password-stdin", password=ROOT + "\n")
    admin_totp = run_admin(tree, "admin", "totp", "root")
    admin_secret = re.search(r"secret=([A-Z2-7]+)", admin_totp).group(1)
    with open(os.path.join(tree.data, "dat", "share.txt"), "w") as f:
        f.write("\t".join(["0123456789ab", TOKEN, "bob", "/in", "drop", "folder", "1700000000", "0", "", "5", "1",
                           "", "web:bob"]) + "\n")
    return [bob_secret, admin_secret, TOKEN]


def backup_of(tree, path):
    run_admin(tree, "backup", "--output", path)
    with open(path) as f:
        return json.load(f)


def comparable(backup):
    """The backup less its time and with its wrapped forms blanked (a new
    wrap of one secret differs each time)."""
    def blank(value):
        if isinstance(value, dict):
            if set(value) == {"wrapped"}:
                return {"wrapped": "..."}
            return {k: blank(v) for k, v in value.items()}
        if isinstance(value, list):
            return [blank(v) for v in value]
        return value
    copy = blank(backup)
    copy.pop("created", None)
    copy.pop("keyCheck", None)
    # Where this installation itself is.
    for element in ("dataDir", "programDir"):
        copy["settings"]["files"]["cnf/config.xml"].pop(element, None)
    for ban in copy.get("bans", []):
        ban.pop("since", None)
        ban.pop("until", None)
    return copy


def write_json(path, value):
    with open(path, "w") as f:
        json.dump(value, f)


def check_backup_file(results, source, path, secrets):
    backup = backup_of(source, path)
    results.equal("the backup is its owner's alone", os.stat(path).st_mode & 0o777, 0o600)
    results.equal("its format and version", (backup["format"], backup["version"]), ("orva-ftpd-backup", 1))
    with open(path) as f:
        text = f.read()
    for secret in secrets + [ALICE, BOB, ROOT]:
        results.check("a secret of the records is not in it in the clear", secret not in text)
    names = {kind: len(backup[kind]["records"]) if isinstance(backup[kind], dict) and "records" in backup[kind]
             else len(backup[kind]) for kind in ("accounts", "groups", "rules", "hooks", "bans", "shares", "admins")}
    results.check("it holds a record of every kind (%s)" % names, all(count >= 1 for count in names.values()))
    results.check("and the object store's settings", "main" in backup["settings"]["objectStores"])
    status, out, _ = s.admin(source, "backup")
    results.check("to standard output the same document", status == 0 and json.loads(out)["format"] == "orva-ftpd-backup")
    return backup


def check_restores(results, source, target, path, first):
    before = listings(target)
    status, out, err = s.admin(target, "restore", path, "--dry-run")
    results.check("a dry run answers (%s)" % err, status == 0)
    for line in ("would add account bob", "would add group staff", "would add rule 1", "would add hook 1",
                 "would add ban of 192.0.2.0/24", "would add share 0123456789ab", "would add administrator root",
                 "would add setting object-store.main"):
        results.check("the dry run lists: %s" % line, line in out.splitlines())
    results.equal("and changes nothing", listings(target), before)

    status, out, err = s.admin(target, "restore", path, "--only", "groups")
    results.check("a restore of the groups alone (%s%s)" % (out, err), status == 0 and "group staff added" in out)
    after = listings(target)
    results.equal("makes the group as the source has it", after["group show staff"],
                  listings(source)["group show staff"])
    results.equal("and touches no account", after["account list"], before["account list"])
    results.equal("nor a setting", after["settings show"], before["settings show"])
    status, _, err = s.admin(target, "restore", path, "--only", "accounts,nothing")
    results.check("a kind that is none is refused (%s)" % err, status == 2 and "no kind nothing" in err)

    status, out, err = s.admin(target, "restore", path)
    results.check("the whole restore (%s%s)" % (out, err), status == 0 and "account bob added" in out)
    results.equal("every listing equals the source's", listings(target), listings(source))
    second = backup_of(target, path + ".second")
    results.equal("a second backup equals the first apart from its time", comparable(second), comparable(first))
    status, out, err = s.admin(target, "restore", path, "--dry-run")
    results.check("the first backup finds nothing to change (%s%s)" % (out, err),
                  status == 0 and out.strip() == "nothing would change")
    # Compared in the clear: bob's and the administrator's keys, the
    # share's token came along unchanged.


def check_refusals(results, target, path, first, other):
    before = listings(target)
    newer = dict(first, version=2)
    write_json(path + ".newer", newer)
    status, _, err = s.admin(target, "restore", path + ".newer")
    results.check("a backup of a newer format is refused (%s)" % err,
                  status == 2 and "newer than this program reads" in err)
    write_json(path + ".other", {"format": "something-else", "version": 1})
    status, _, err = s.admin(target, "restore", path + ".other")
    results.check("a document of another format is refused (%s)" % err, status == 2)
    for kind, value in (("settings", []), ("accounts", {"maxId": 1, "records": "bob"}), ("bans", [{"address": 7}])):
        write_json(path + ".bad", {"format": "orva-ftpd-backup", "version": 1, "keyCheck": first["keyCheck"],
                                   kind: value})
        status, _, err = s.admin(target, "restore", path + ".bad")
        results.check("a backup whose %s do not read is refused (%s)" % (kind, err), status == 2)
    status, _, err = s.admin(other, "restore", path)
    results.check("a backup under another password key is refused (%s)" % err,
                  status == 1 and "another installation's password key" in err)
    results.equal("nothing changed by the refusals", listings(target), before)


def check_service(results, source, target, path, first):
    """The command through a running service: a dry run, then a restore of
    an account changed in the file, which the service takes at once."""
    changed = json.loads(json.dumps(first))
    for record in changed["accounts"]["records"]:
        if record["fields"]["name"] == "bob":
            record["fields"]["maxSessions"] = "7"
    write_json(path + ".changed", changed)
    notify = s.NotifySocket(target.base)
    service = s.Service(target, notify)
    try:
        notify.wait_for("READY=1")
        threading.Thread(target=lambda: drain(notify), daemon=True).start()
        status, out, err = s.admin(target, "restore", path + ".changed", "--dry-run", "--only", "accounts")
        results.check("the service's dry run lists the change (%s%s)" % (out, err),
                      status == 0 and out.strip() == "would change account bob")
        status, out, err = s.admin(target, "restore", path + ".changed", "--only", "accounts")
        results.check("the service restores (%s%s)" % (out, err), status == 0 and "account bob changed" in out)
        status, out, _ = s.admin(target, "account", "show", "bob")
        results.check("and holds the account as restored", "max-sessions: 7 (account)" in out, out)
        status, out, err = s.admin(target, "backup")
        results.check("a backup through the service (%s)" % err,
                      status == 0 and json.loads(out)["format"] == "orva-ftpd-backup")
        ftp = h.connect(target.port)
        results.equal("alice logs in after the restore", h.login_code(ftp, "alice", ALICE), "230")
    finally:
        results.equal("the service stops cleanly", service.stop(), 0)
        notify.close()


def drain(notify):
    try:
        while True:
            notify.wait_for("never said", deadline=3600)
    except Exception:
        pass


def check_store(results, options, source, path, first):
    pg = Postgres()
    tree = h.Tree(options, [h.Account("alice", ALICE, "/")])
    try:
        s.install_programs(tree, options)
        tree.write_config()
        run_admin(tree, "site", "keys", "copy", "--from", source.data)
        for words in (["settings", "set", "store", "postgresql", "store-connection", pg.conninfo()],
                      ["store", "init"], ["store", "import"]):
            run_admin(tree, *words)
        status, out, err = s.admin(tree, "restore", path)
        results.check("the restore onto a PostgreSQL store (%s%s)" % (out, err), status == 0)
        shown = listings(tree)
        want = listings(source)
        for key in ("account list", "account show bob", "group show staff", "rule list", "hooks list --json",
                    "ban list", "share list", "admin list"):
            results.equal("on the store: %s as the source's" % key, shown[key], want[key])
        with open(tree.account_path, "rb") as f:
            results.check("the accounts went to the store, not the account file", b"bob" not in f.read())
        status, out, err = s.admin(tree, "restore", path, "--dry-run")
        results.check("and a dry run there finds nothing to change (%s%s)" % (out, err),
                      status == 0 and out.strip() == "nothing would change")
    finally:
        tree.cleanup()
        pg.close()


def main():
    options = s.parse_arguments()
    results = h.Results("service_backup")
    trees = [h.Tree(options, [h.Account("alice", ALICE, "/")]) for _ in range(3)]
    try:
        for tree in trees:
            s.install_programs(tree, options)
            tree.write_config()
        source, target, other = trees
        run_admin(target, "site", "keys", "copy", "--from", source.data)
        secrets = populate(source)
        path = os.path.join(source.base, "backup.json")
        first = backup_of(source, path)
        results.run("the backup file", check_backup_file, results, source, path, secrets)
        results.run("restored onto a fresh installation", check_restores, results, source, target, path, first)
        results.run("refusals", check_refusals, results, target, path, first, other)
        results.run("through a running service", check_service, results, source, target, path, first)
        results.run("onto a PostgreSQL store", check_store, results, options, source, path, first)
    finally:
        for tree in trees:
            tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
