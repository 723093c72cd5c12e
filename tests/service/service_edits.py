"""Hand edits of a running service's data files are never lost: config.xml
edited by hand while the service runs stays as written at the stop
(SIGTERM), the service's own version goes beside it under a dated name and
the log names both, while the files nobody edited are written back in
place. The admin command's edits are no hand edits (it hands them to the
service's admin API, and the service writes them as its own), even when
the stop comes at once after one. Every data file left parses whole, and
no temporary file is left."""

import glob
import os
import re

import serviceharness as s
from serviceharness import h

HAND_EDIT = 3000102


def dated_files(tree):
    return sorted(glob.glob(os.path.join(tree.data, "cnf", "*.20*")) +
                  glob.glob(os.path.join(tree.data, "dat", "*.20*")))


def check_whole(results, tree, when):
    """Every XML file of cnf and dat parses; no temporary file is there."""
    for folder in ("cnf", "dat"):
        path = os.path.join(tree.data, folder)
        for name in os.listdir(path):
            if name.endswith(".xml") or ".xml.20" in name:
                try:
                    h.parse_xml(os.path.join(path, name))
                except Exception as error:  # what does not parse is the fault
                    results.check("%s: %s/%s parses (%s)" % (when, folder, name, error), False)
        left = [n for n in os.listdir(path) if ".tmp" in n]
        results.equal("%s: no temporary file in %s" % (when, folder), left, [])


def check_admin_edits(results, tree, notify):
    """Admin edits, the stop meeting the second at once."""
    service = s.Service(tree, notify)
    try:
        notify.wait_for("READY=1")
        # The admin API listens once the service is ready.
        s.wait_log(tree, 2000062, 1)
        status, _, err = s.admin(tree, "account", "add", "bob", "--dir", "/bob", "--password-stdin",
                                 password="bob-pw\n")
        results.equal("account add (%s)" % err.strip(), status, 0)
        status, _, err = s.admin(tree, "settings", "set", "log-files", "3")
        results.equal("settings set (%s)" % err.strip(), status, 0)
        results.equal("neither reloaded the service", s.log_count(tree, 2000040), 0)
        # The stop at once.
        results.equal("the service stops cleanly", service.stop(), 0)
        # Its last word: the next service's messages come after it.
        notify.wait_for("STOPPING=1")
    finally:
        if service.process.poll() is None:
            service.stop()
    results.equal("no file beside the admin command's edits", dated_files(tree), [])
    results.equal("no record of a hand edit", s.log_count(tree, HAND_EDIT), 0)
    _, accounts = h.records_of(tree.account_path, "account")
    results.check("account.xml keeps the added account", "bob" in [a["name"] for a in accounts])
    kept = h.parse_xml(os.path.join(tree.data, "cnf", "log.xml")).findtext("log/maxBackupIndex")
    results.equal("log.xml keeps the value set", kept, "3")
    check_whole(results, tree, "after the admin command's edits")


def check_hand_edit(results, tree, notify):
    """config.xml edited by hand while the service runs, then SIGTERM."""
    service = s.Service(tree, notify)
    try:
        notify.wait_for("READY=1")
        with open(tree.config_path, "rb") as f:
            started = f.read()
        edited = re.sub(rb"<controlTimeout>\d+</controlTimeout>", b"<controlTimeout>77</controlTimeout>",
                        started)
        results.check("the edit changes config.xml", edited != started)
        # As an editor writes: a new file put in the old one's place.
        with open(tree.config_path + ".new", "wb") as f:
            f.write(edited)
        os.replace(tree.config_path + ".new", tree.config_path)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        if service.process.poll() is None:
            service.stop()
    with open(tree.config_path, "rb") as f:
        results.check("config.xml is the hand edit, byte for byte", f.read() == edited)
    beside = dated_files(tree)
    results.equal("one file beside it (%r)" % beside, len(beside), 1)
    if beside:
        name = os.path.basename(beside[0])
        results.check("named config.xml and the time (%s)" % name,
                      re.fullmatch(r"config\.xml\.\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d", name) is not None)
        values = h.config_values(beside[0])
        results.check("it holds the service's version (%r)" % values.get("controlTimeout"),
                      values.get("controlTimeout") not in (None, "77") and values.get("port") == str(tree.port))
        records = [r.message for r in tree.log_records() if r.code == HAND_EDIT]
        results.check("one record names both (%r)" % records,
                      len(records) == 1 and "config.xml]" in records[0] and name in records[0])
    # The others nobody edited: written back in place.
    identities = tree.data_file_identities()
    results.check("account.xml and failure.xml written back in place",
                  [a != b for a, b in zip(tree.identities_at_start, identities)][1:] == [True, True])
    check_whole(results, tree, "after the hand edit")


def main():
    options = s.parse_arguments()
    results = h.Results("service_edits")
    tree = h.Tree(options, [h.Account("alice", "alice-pw", "/alice")])
    notify = None
    try:
        for name in ("alice", "bob"):
            os.makedirs(os.path.join(tree.root, name))
        s.install_programs(tree, options)
        notify = s.NotifySocket(tree.base)
        results.run("the admin command's edits", check_admin_edits, results, tree, notify)
        results.run("a hand edit", check_hand_edit, results, tree, notify)
    finally:
        if notify is not None:
            notify.close()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
