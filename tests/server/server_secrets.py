"""What a reader of the data folder or of the log may learn, and what a
client that never logs in may do.

The tree is laid out from dist/ with the distribution's published password
key, as an installation made before every installation had a key of its own:
the server's start re-keys it (a fresh key, every stored password encoded
anew, the log says so) and makes the secret files readable by their owner
alone, the data folder, cnf and log readable by the owner's group alone
and the log files too; the temporary files that a write-back or re-key cut
by a kill left are removed, and logged. An account stored in the old form (the SHA-256 digest) still logs in
and is rewritten as a salted hash. A start that finds a re-key cut short
finishes it without losing an account. A session may send 50 lines before
it logs in; the next is answered 421, the connection ends, and one record
says so; an address that keeps beginning sessions without a login is
refused past its tokens (log.xml), so it cannot push a record out of the
log."""

import os
import shutil
import stat
import subprocess

import serverharness as h

PASSWORD = "s3cret-Pw"
OLD_PASSWORD = "0ld-form-Pw"
BOUND = 50


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def key_path(tree):
    return os.path.join(tree.data, "cnf", "OrvaPasswordKey.txt")


def published_key(options):
    return h.read_file(os.path.join(options.dist, "appData", "cnf", "OrvaPasswordKey.txt"))


def stored_forms(tree):
    return {record.findtext("name"): record.findtext("password")
            for record in h.parse_xml(tree.account_path).findall("account")}


# The stored form's Base64 text grows with what it holds: the old form holds
# a 64-digit digest, the current one a yescrypt hash ("$y$" and some 70
# characters), a cipher block or more longer.
OLD_FORM_LENGTH = 172


def check_rekeyed(results, tree, options):
    key = h.read_file(key_path(tree))
    results.check("the published key is replaced at the start", key != published_key(options))
    results.check("... by a key file of the same form", key.count(b"\n") >= 202 and b"origin " in key)
    rekeyed = [r.message for r in tree.log_records() if r.code == 3000014]
    results.check("the log says so", len(rekeyed) == 1 and "[2]" in rekeyed[0], rekeyed)
    results.equal("the key file is its owner's alone", mode(key_path(tree)), 0o600)
    results.equal("account.xml is its owner's alone", mode(tree.account_path), 0o600)
    results.equal("the dat folder is its owner's alone", mode(os.path.join(tree.data, "dat")), 0o700)
    results.check("no .new key is left", not os.path.exists(key_path(tree) + ".new"))
    for folder in ("", "cnf", "log"):
        results.equal("the data folder's %s is for its owner and group" % (folder or "top"),
                      mode(os.path.join(tree.data, folder)), 0o750)
    for name in ("OrvaFtpServer.log", "OrvaFtpSecurity.log"):
        results.equal("%s is for its owner and group" % name, mode(os.path.join(tree.data, "log", name)), 0o640)


# Temporary files a kill left (a write-back, a re-key's new key), and files
# of other names beside them, which stay.
LEFTOVERS = [os.path.join("dat", ".account.xml.tmp4242-0"), os.path.join("cnf", "OrvaPasswordKey.txt.new.q1W2e3"),
             os.path.join("cnf", ".config.xml.tmp77-3")]
KEPT = [os.path.join("dat", "notes.tmp"), os.path.join("cnf", ".config.xml.tmp")]


def place_leftovers(tree):
    for name in LEFTOVERS + KEPT:
        h.write_file(os.path.join(tree.data, name), b"left by a kill\n")
    # An older log from before the modes were set.
    h.write_file(os.path.join(tree.data, "log", "OrvaFtpServer.log.1"), b"")
    os.chmod(os.path.join(tree.data, "log", "OrvaFtpServer.log.1"), 0o644)


def check_leftovers(results, tree):
    for name in LEFTOVERS:
        results.check("the start removed %s" % name, not os.path.exists(os.path.join(tree.data, name)))
    for name in KEPT:
        results.check("it kept %s" % name, os.path.exists(os.path.join(tree.data, name)))
    removed = [r.message for r in tree.log_records() if r.code == 3000019]
    results.equal("each removal is logged", len(removed), len(LEFTOVERS))
    security = [r.message for r in tree.log_records(tree.security_log_path) if r.code == 3000019]
    results.equal("in the security log too", security, removed)
    results.equal("an older log file is for its owner and group",
                  mode(os.path.join(tree.data, "log", "OrvaFtpServer.log.1")), 0o640)


def check_logins(results, tree):
    ftp = h.login(tree.port, "alice", PASSWORD)
    ftp.quit()
    ftp = h.login(tree.port, "olden", OLD_PASSWORD)
    ftp.quit()
    for user, wrong in (("alice", "wrong"), ("olden", "wrong"), ("olden", "")):
        raw = h.Raw(tree.port)
        raw.reply()
        raw.command("USER " + user)
        results.equal("a wrong password for %s is refused" % user, raw.command("PASS " + wrong)[0], "530")
        raw.close()


def check_prelogin_bound(results, tree):
    raw = h.Raw(tree.port)
    raw.reply()
    codes = [raw.command("NOOP")[0] for _ in range(BOUND)]
    results.equal("%d lines before login are answered as ever" % BOUND, set(codes), {"530"})
    code, lines = raw.command("NOOP")
    results.equal("the next one is answered 421", code, "421")
    results.check("and the connection ends", raw.closed_within(h.IO_TIMEOUT))
    raw.close()
    # A client that logs in is never cut for its count.
    ftp = h.login(tree.port, "alice", PASSWORD)
    for _ in range(BOUND + 10):
        ftp.voidcmd("NOOP")
    ftp.quit()
    cut = [r for r in tree.log_records() if r.code == 3000015]
    results.check("one record says so", len(cut) == 1 and "[%d]" % BOUND in cut[0].message, cut)


def check_after_stop(results, tree, before):
    after = stored_forms(tree)
    results.check("the old-form account is rewritten at its login",
                  after["olden"] != before["olden"] and len(after["olden"]) > OLD_FORM_LENGTH, after)
    results.check("an account in the current form keeps its stored form", after["alice"] == before["alice"])
    results.equal("account.xml stays its owner's alone", mode(tree.account_path), 0o600)


def check_rekey_cut_short(results, options):
    """A start that finds OrvaPasswordKey.txt.new: the files are under the
    old key (the cut came before account.xml was replaced), so the .new key
    is dropped and the re-key made afresh; every account still logs in."""
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], published_key=True)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        half = os.path.join(tree.data, "half")
        os.makedirs(half)
        # A complete key of another installation stands for the new one.
        other = h.Tree(options, [], base=half, published_key=True)
        try:
            other.start()
            other.stop()
            shutil.copyfile(key_path(other), key_path(tree) + ".new")
        finally:
            other.kill()
        tree.start()
        ftp = h.login(tree.port, "alice", PASSWORD)
        ftp.quit()
        results.check("the cut re-key is finished", not os.path.exists(key_path(tree) + ".new"))
        results.check("with a key of the tree's own",
                      h.read_file(key_path(tree)) not in (published_key(options), h.read_file(key_path(other))))
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()


def log_texts(tree):
    texts = []
    for name in ("OrvaFtpServer.log", "OrvaFtpServer.log.1"):
        path = os.path.join(tree.data, "log", name)
        if os.path.exists(path):
            texts.append(h.read_file(path).decode("cp932", errors="replace"))
    return "".join(texts)


def flood_once(tree):
    """One session that never logs in: 51 NOOPs at once. True when it was
    served (greeted and cut by the bound), False when refused at once."""
    raw = h.Raw(tree.port)
    try:
        try:
            code, _ = raw.reply()
        except (EOFError, OSError):
            return False
        raw.sock.sendall(b"NOOP\r\n" * (BOUND + 1))
        results = [raw.reply()[0] for _ in range(BOUND + 1)]
        return code == "220" and results[-1] == "421"
    finally:
        raw.close()


def check_log_bound(results, options):
    """With a small log (64 KiB, one older file) and a defender that bans
    an address at three points, a client that floods cannot push its failed
    login's record out: once banned, its connections are closed at accept
    before any record is written."""
    threshold = 3
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], defender=True)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_log_settings(tree.data, {"maxFileSize": 65536, "maxBackupIndex": 1})
        h.write_defender_settings(tree.data, {"threshold": threshold, "allowList": ""})
        tree.start()
        raw = h.Raw(tree.port)
        raw.reply()
        raw.command("USER alice")
        results.equal("a failed login", raw.command("PASS wrong-one")[0], "530")
        raw.command("QUIT")
        raw.close()
        served = 0
        for _ in range(40):
            if not flood_once(tree):
                break
            served += 1
        # The failed login and its session's end without a login are two
        # points, a session cut by the bound before login five; a session
        # is charged when its thread ends, which may come just after the
        # next connect.
        results.check("the flood is refused once the address is banned", served <= threshold, served)
        records_before = len(tree.log_records())
        results.check("a refused connection gets no greeting", not flood_once(tree))
        results.equal("and writes no record", len(tree.log_records()), records_before)
        results.check("the failed login's record is still in the log",
                      "ログインを拒否しました。 ユーザ=[alice]" in log_texts(tree))
        h.check_stopped(results, tree)
        settings = h.parse_xml(os.path.join(tree.data, "cnf", "log.xml")).find("log")
        results.equal("log.xml is written back as it was, with the defaults of what it did not hold",
                      {child.tag: child.text for child in settings},
                      {"maxFileSize": "65536", "maxBackupIndex": "1",
                       "securityMaxFileSize": "10485760", "securityMaxBackupIndex": "10", "recordsPerSecond": "50",
                       "verifiedPasswords": "1000", "verifiedPasswordSeconds": "900",
                       "level": "INFO", "transferLogFormat": "off", "logEncoding": "shift_jis",
                       "transferLogFileSize": "10485760", "transferLogFiles": "10", "hookQueueBound": "10000"})
    finally:
        tree.cleanup()


def main():
    options = h.parse_arguments()
    results = h.Results("server_secrets")
    accounts = [h.Account("alice", PASSWORD, "/alice"), h.Account("olden", "sha256:" + OLD_PASSWORD, "/alice")]
    tree = h.Tree(options, accounts, published_key=True, defender=True)
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        before = stored_forms(tree)
        results.check("the old form is what the helper wrote", len(before["olden"]) == OLD_FORM_LENGTH, before)
        place_leftovers(tree)
        tree.start()
        results.run("re-key", check_rekeyed, results, tree, options)
        results.run("leftovers", check_leftovers, results, tree)
        before = stored_forms(tree)
        results.run("logins", check_logins, results, tree)
        results.run("bound before login", check_prelogin_bound, results, tree)
        h.check_stopped(results, tree)
        results.run("after the stop", check_after_stop, results, tree, before)
        h.check_no_password(results, tree, [PASSWORD, OLD_PASSWORD])
    finally:
        tree.cleanup()
    results.run("re-key cut short", check_rekey_cut_short, results, options)
    results.run("log bound", check_log_bound, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
