"""Per-account policy against real clients: each operation denied alone
(ftplib, curl, lftp), a folder rule, renames that would change which rule
governs a file refused, every command on a path under a rule that allows
nothing (SIZE and MDTM too), resume refused where append is denied,
the account's speeds, its session limit, allowed addresses, expiry, TLS
required, the quota (an upload cut at the limit with 552 and its part kept,
a delete giving room back, a rename counted once) and an old account.xml
that loads and behaves as before. The policies are set by orva-ftpd-admin,
as an administrator sets them."""

import argparse
import calendar
import ftplib
import io
import os
import re
import subprocess
import time

import serverharness as h

PASSWORD = "Secret-1"
# Nineteen accounts' salted hashes are made before the server starts: a
# bound that a machine running every test at once still keeps.
h.PROCESS_TIMEOUT = 300
KIB = 1024
# KiB/s. The limit's bucket holds at least 16 KiB: at these rates that is a
# quarter and half a second of credit, so a session thread that a loaded
# machine wakes late still keeps the rate.
SPEED = 64

# Each operation denied alone: the command that is refused, its code, and a
# neighbour the same account may still do.
OPERATIONS = [
    # op, refused(ftp) -> code, allowed(ftp) -> ok
    ("list", lambda f: h.reply_code_of(lambda: f.nlst("/")), "550", lambda f: h.retrieve(f, "/old.txt")),
    ("download", lambda f: h.retrieve_code(f, "/old.txt"), "550", lambda f: f.nlst("/")),
    ("upload", lambda f: h.store_code(f, "/new.txt", b"new"), "553", lambda f: h.store(f, "/old.txt", b"again")),
    ("overwrite", lambda f: h.store_code(f, "/old.txt", b"over"), "553", lambda f: h.store(f, "/new.txt", b"n")),
    ("append", lambda f: h.reply_code_of(lambda: f.storbinary("APPE /old.txt", io.BytesIO(b"more"))), "553",
     lambda f: h.store(f, "/old.txt", b"whole")),
    ("delete", lambda f: h.reply_code(f, "DELE /old.txt"), "550", lambda f: f.rename("/old.txt", "/kept.txt")),
    ("rename", lambda f: h.reply_code_of(lambda: f.rename("/old.txt", "/moved.txt")), "550",
     lambda f: f.delete("/old.txt")),
    ("mkdir", lambda f: h.reply_code(f, "MKD /made"), "550", lambda f: f.rmd("/sub")),
    ("rmdir", lambda f: h.reply_code(f, "RMD /sub"), "550", lambda f: f.mkd("/made")),
]


def reply_code_of(action):
    try:
        reply = action()
        return str(reply)[:3] if isinstance(reply, str) else "ok"
    except ftplib.all_errors as error:
        return h.error_code(error)


h.reply_code_of = reply_code_of


def admin(options, tree, *words):
    done = subprocess.run([options.admin, "--data-dir", tree.data] + list(words), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError("admin %s: %s" % (" ".join(words), done.stderr.decode(errors="replace")))
    return done.stdout.decode(errors="replace")


def home(tree, name, files=(("old.txt", b"old contents\n"),), folders=("sub",)):
    folder = os.path.join(tree.root, name)
    os.makedirs(folder, exist_ok=True)
    for file, data in files:
        h.write_file(os.path.join(folder, file), data)
    for sub in folders:
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    return folder


def refusals(tree, code):
    return [r for r in tree.log_records() if r.code == code]


def wait_record(tree, code, text):
    return h.wait_until(lambda: any(text in r.message for r in refusals(tree, code)), h.PROCESS_TIMEOUT)


def check_operations(results, options, tree):
    for op, refused, code, allowed in OPERATIONS:
        name = "no" + op
        with h.login(tree.port, name, PASSWORD) as ftp:
            results.equal("%s is refused with %s" % (op, code), refused(ftp), code)
            try:
                allowed(ftp)
                results.check("another operation is allowed to %s" % name, True)
            except ftplib.all_errors as error:
                results.check("another operation is allowed to %s" % name, False, str(error))
        results.check("the refusal of %s is recorded with account and operation" % op,
                      wait_record(tree, 3000061, "ユーザ=[%s] 操作=[%s]" % (name, op)))
    # Resume is an append: refused where append is denied, before any 150.
    with h.login(tree.port, "noappend", PASSWORD) as ftp:
        ftp.voidcmd("TYPE I")
        code = reply_code_of(lambda: ftp.storbinary("STOR /old.txt", io.BytesIO(b"tail"), rest=3))
        results.equal("a resumed STOR is refused where append is denied", code, "553")
    # Real clients meet the same refusals.
    if options.curl:
        done = subprocess.run([options.curl, "-s", "-S", "-T", "-", "ftp://127.0.0.1:%d/curl.txt" % tree.port,
                               "--user", "noupload:" + PASSWORD], input=b"curl data", capture_output=True,
                              timeout=h.PROCESS_TIMEOUT)
        results.check("curl's upload is refused to noupload", done.returncode != 0 and
                      not os.path.exists(os.path.join(tree.root, "noupload", "curl.txt")), done.stderr)
    if options.lftp:
        target = os.path.join(tree.base, "lftp-got.txt")
        done = subprocess.run([options.lftp, "-u", "nodownload," + PASSWORD, "-p", str(tree.port),
                               "-e", "set net:max-retries 1; get /old.txt -o %s; bye" % target, "127.0.0.1"],
                              capture_output=True, timeout=h.PROCESS_TIMEOUT)
        results.check("lftp's download is refused to nodownload", done.returncode != 0 and
                      not os.path.exists(target), done.stderr)


def check_folder_rule(results, tree):
    # partner's rules were given in English, partnerja's in the window's
    # Japanese names: the same rules.
    for name in ("partner", "partnerja"):
        with h.login(tree.port, name, PASSWORD) as ftp:
            results.equal("%s uploads into /inbox" % name, h.store_code(ftp, "/inbox/in.txt", b"in")[:1], "2")
            results.equal("%s may not upload elsewhere" % name, h.store_code(ftp, "/out.txt", b"out"), "553")
            results.equal("%s may not download from /inbox" % name, h.retrieve_code(ftp, "/inbox/in.txt"), "550")
            results.equal("%s downloads elsewhere" % name, h.retrieve_code(ftp, "/old.txt"), "226")
            results.equal("the longest rule wins in %s's /inbox/deep" % name,
                          h.store_code(ftp, "/inbox/deep/x.txt", b"x"), "553")
            # The path as it resolves beneath the home, not its text.
            results.equal("a path through .. meets the rule of where it leads",
                          h.store_code(ftp, "/sub/../inbox/via.txt", b"v")[:1], "2")


def check_japanese_names(results, options, tree):
    """The admin command takes the window's names and keeps English; a
    word that is none is refused with the words it takes."""
    shown = admin(options, tree, "account", "show", "partnerja")
    results.check("the rules are kept in English", "folder-rule: /inbox=list, upload" in shown
                  and "folder-rule: /inbox/deep=none" in shown, shown)
    results.check("--allow took the window's names", "deny: upload, overwrite, append, delete, rename, mkdir, rmdir"
                  in shown, shown)
    done = subprocess.run([options.admin, "--data-dir", tree.data, "account", "change", "partnerja", "--folder-rule",
                           "/x=アップ"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=h.PROCESS_TIMEOUT,
                          stdin=subprocess.DEVNULL)
    said = done.stderr.decode(errors="replace")
    results.check("a word that names no operation is refused", done.returncode != 0, done.returncode)
    results.check("the refusal names the words", "アップロード" in said and "upload" in said and "フォルダ削除" in said, said)


RULED_FILES = ["a/hidden/secret.txt", "a/hidden/sub/kept.txt", "in/drop/theirs.txt", "pub/a.txt", "listed/f.txt",
               "x.txt", "free/y.txt"]
RULED_RULES = ["/a/hidden=none", "/in/drop=upload", "/pub=list,download,rename", "/listed=list"]


def data_code(ftp, line):
    """A command that opens a data connection: its final reply code, or
    its refusal's before any 150."""
    try:
        connection = ftp.transfercmd(line)
    except ftplib.all_errors as error:
        return h.error_code(error)
    connection.close()
    try:
        return ftp.voidresp()[:3]
    except ftplib.all_errors as error:
        return h.error_code(error)


def check_rules_follow_folders(results, tree):
    """No rename changes which rule governs a file: a folder that holds a
    rule's folder never moves, nothing moves into or out of a rule where
    other operations hold, and what stays within one rule (or outside every
    rule) moves as before."""
    renames = [
        # from, to, the code of RNFR, or of RNTO when RNFR took it
        ("/a", "/b", "550"),                    # the folder above a rule
        ("/in", "/out", "550"),                 # the folder above a drop box
        ("/a/hidden", "/h", "550"),             # the rule's own folder (nothing allowed there)
        ("/in/drop/theirs.txt", "/mine.txt", "550"),  # out of a drop box
        ("/free", "/in/drop/free", "550"),      # into a drop box
        ("/x.txt", "/pub/x.txt", "550"),        # into a rule that allows other operations
        ("/pub/a.txt", "/a.txt", "550"),        # out of it into the home's own set
        ("/free", "/a", "550"),                 # onto the folder above a rule
        ("/pub/a.txt", "/pub/b.txt", "250"),    # within one rule
        ("/x.txt", "/in/x.txt", "250"),         # outside every rule
    ]
    with h.login(tree.port, "ruled", PASSWORD) as ftp:
        for source, target, expected in renames:
            code = h.reply_code(ftp, "RNFR " + source)
            if code == "350":
                code = h.reply_code(ftp, "RNTO " + target)
            results.equal("RNFR %s, RNTO %s" % (source, target), code, expected)
        # Nothing is governed differently afterwards.
        results.equal("the hidden file stays hidden", h.retrieve_code(ftp, "/a/hidden/secret.txt"), "550")
        results.equal("the drop box keeps its uploads", h.retrieve_code(ftp, "/in/drop/theirs.txt"), "550")
    home = os.path.join(tree.root, "ruled")
    for name in ("a/hidden/secret.txt", "in/drop/theirs.txt", "pub/b.txt", "in/x.txt", "free/y.txt"):
        results.check("%s is where it was left" % name, os.path.exists(os.path.join(home, name)))
    results.check("a refused rename is recorded", wait_record(tree, 3000061, "ユーザ=[ruled] 操作=[rename]"))


def check_path_commands_under_rules(results, tree):
    """Every command that names a path meets the rule of where it leads,
    before its handler runs: under a rule that allows nothing each is
    refused, and says nothing of what is there (a file that is not there is
    refused alike); SIZE and MDTM need list, and SIZE in ASCII type, which
    reads the file, needs download."""
    hidden = "/a/hidden"
    refused = [
        ("RETR", lambda f: data_code(f, "RETR %s/secret.txt" % hidden), "550"),
        ("SIZE in binary type", lambda f: (f.voidcmd("TYPE I"), h.reply_code(f, "SIZE %s/secret.txt" % hidden))[1],
         "550"),
        ("SIZE in ASCII type", lambda f: (f.voidcmd("TYPE A"), h.reply_code(f, "SIZE %s/secret.txt" % hidden))[1],
         "550"),
        ("SIZE of a missing file", lambda f: h.reply_code(f, "SIZE %s/missing.txt" % hidden), "550"),
        ("MDTM", lambda f: h.reply_code(f, "MDTM %s/secret.txt" % hidden), "550"),
        ("LIST", lambda f: data_code(f, "LIST -la " + hidden), "550"),
        ("NLST", lambda f: data_code(f, "NLST " + hidden), "550"),
        ("MLSD", lambda f: data_code(f, "MLSD " + hidden), "550"),
        ("MLST", lambda f: h.reply_code(f, "MLST %s/secret.txt" % hidden), "550"),
        ("STAT", lambda f: h.reply_code(f, "STAT " + hidden), "550"),
        ("CWD", lambda f: h.reply_code(f, "CWD " + hidden), "550"),
        ("CDUP", lambda f: (f.cwd("/a/hidden/../../in"), h.reply_code(f, "CWD drop"), h.reply_code(f, "CDUP"))[2],
         "200"),
        ("STOR", lambda f: data_code(f, "STOR %s/new.txt" % hidden), "553"),
        ("APPE", lambda f: data_code(f, "APPE %s/secret.txt" % hidden), "553"),
        ("DELE", lambda f: h.reply_code(f, "DELE %s/secret.txt" % hidden), "550"),
        ("MKD", lambda f: h.reply_code(f, "MKD %s/made" % hidden), "550"),
        ("RMD", lambda f: h.reply_code(f, "RMD %s/sub" % hidden), "550"),
        ("RNFR", lambda f: h.reply_code(f, "RNFR %s/secret.txt" % hidden), "550"),
        ("SIZE under list alone, binary", lambda f: (f.voidcmd("TYPE I"), h.reply_code(f, "SIZE /listed/f.txt"))[1],
         "213"),
        ("SIZE under list alone, ASCII", lambda f: (f.voidcmd("TYPE A"), h.reply_code(f, "SIZE /listed/f.txt"))[1],
         "550"),
        ("MDTM under list alone", lambda f: h.reply_code(f, "MDTM /listed/f.txt"), "213"),
        ("CWD into a drop box", lambda f: (h.reply_code(f, "CWD /in/drop"), f.cwd("/"))[0], "200"),
    ]
    with h.login(tree.port, "ruled", PASSWORD) as ftp:
        for name, command, expected in refused:
            results.equal("%s under the rules answers %s" % (name, expected), command(ftp), expected)
    home = os.path.join(tree.root, "ruled", "a", "hidden")
    results.equal("the folder where nothing is allowed is as it was", sorted(os.listdir(home)),
                  ["secret.txt", "sub"])


def measured_rate(seconds, count, limit):
    """KiB/s of a limited transfer: what the limit's bucket holds at the
    start (a tenth of a second's worth, at least 16 KiB) moves at once, the
    rest at the rate."""
    return (count - max(limit * KIB / 10, 16 * KIB)) / KIB / seconds


REPLY = re.compile(r"^(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3}) \S+\s+C1000005 .*"
                   r"ユーザ=\[(\S+)\] (\d{3}) ")


def transfer_times(tree, user):
    """The server's own times of the user's transfers, from each 150 to the
    226 after it, by the log's clock (seconds)."""
    with open(tree.log_path, "rb") as f:
        lines = f.read().decode("cp932", errors="replace").splitlines()
    times = []
    begun = None
    for line in lines:
        match = REPLY.match(line)
        if not match or match.group(8) != user:
            continue
        stamp = calendar.timegm(tuple(int(match.group(i)) for i in range(1, 7))) + int(match.group(7)) / 1000
        if match.group(9) == "150":
            begun = stamp
        elif match.group(9) == "226" and begun is not None:
            times.append(stamp - begun)
            begun = None
    return times


def check_speeds(results, tree):
    size = SPEED * KIB * 3
    h.write_file(os.path.join(tree.root, "slow", "big.bin"), os.urandom(size))
    with h.login(tree.port, "slow", PASSWORD) as ftp:
        data = h.retrieve(ftp, "/big.bin")
        h.store(ftp, "/up.bin", data)
    # Measured on the program's own clock: a loaded machine's slow client
    # commands do not count, only the transfers' bytes and times.
    results.check("both transfers are in the log", h.wait_until(lambda: len(transfer_times(tree, "slow")) == 2,
                                                                h.PROCESS_TIMEOUT))
    down, up = transfer_times(tree, "slow")
    for what, seconds, limit in (("download", down, SPEED), ("upload", up, SPEED // 2)):
        rate = measured_rate(seconds, size, limit)
        # Never faster than the limit; a loaded machine may well be slower
        # (a starved client or session thread), which says nothing of it.
        results.check("the %s runs no faster than %d KiB/s" % (what, limit), rate <= limit * 1.05,
                      "%.1f KiB/s" % rate)
        print("%s at %.1f KiB/s for a limit of %d KiB/s" % (what, rate, limit), flush=True)


def check_sessions(results, tree):
    first = h.login(tree.port, "pair", PASSWORD)
    second = h.login(tree.port, "pair", PASSWORD)
    third = h.connect(tree.port)
    try:
        third.login("pair", PASSWORD)
        code = "230"
    except ftplib.all_errors as error:
        code = h.error_code(error)
    results.equal("a third session of pair is refused with 421", code, "421")
    results.check("the session limit is recorded", wait_record(tree, 3000066, "ユーザ=[pair]"))
    first.quit()
    # Its session ends as its thread notices the QUIT: logins succeed again.

    def again():
        try:
            h.login(tree.port, "pair", PASSWORD).quit()
            return True
        except ftplib.all_errors:
            return False
    results.check("a session of pair is taken again once one ended", h.wait_until(again, h.PROCESS_TIMEOUT))
    second.quit()
    third.close()


def check_logins(results, tree):
    cases = [("elsewhere", 3000063, "530"), ("expired", 3000064, "530"), ("tlsonly", 3000065, "530"),
             ("loopback", None, "230"), ("notyet", None, "230")]
    for name, record, code in cases:
        ftp = h.connect(tree.port)
        results.equal("%s logs in with %s" % (name, code), h.login_code(ftp, name, PASSWORD), code)
        ftp.close()
        if record is not None:
            results.check("%s's refusal is recorded" % name, wait_record(tree, record, "ユーザ=[%s]" % name))
    with h.login_tls(tree.port, "tlsonly", PASSWORD) as ftp:
        results.equal("tlsonly logs in inside TLS", h.retrieve_code(ftp, "/old.txt"), "226")


def check_quota(results, options, tree):
    folder = os.path.join(tree.root, "quota")
    with h.login(tree.port, "quota", PASSWORD) as ftp:
        # 100 KiB, of which the home holds old.txt.
        held = len(b"old contents\n")
        code = h.store_code(ftp, "/a/big.bin", b"x" * (150 * KIB))
        results.equal("an upload past the quota ends with 552", code, "552")
        kept = os.path.getsize(os.path.join(folder, "a", "big.bin"))
        results.equal("the part that fits is kept", kept, 100 * KIB - held)
        results.check("the cut is recorded", wait_record(tree, 3000062, "ユーザ=[quota]"))
        results.equal("a full home refuses the next upload at once", h.store_code(ftp, "/one.txt", b"1"), "552")
        ftp.rename("/a/big.bin", "/b/big.bin")
        results.equal("a rename across folders takes no room", h.store_code(ftp, "/one.txt", b"1"), "552")
        ftp.delete("/old.txt")
        results.equal("a delete gives its room back", h.store_code(ftp, "/c.txt", b"y" * held)[:1], "2")
        results.equal("and no more than its room", h.store_code(ftp, "/d.txt", b"z"), "552")
        ftp.delete("/c.txt")
        # Three files at most: big.bin and two empty files; the folders a
        # and b are no files.
        for name in ("/e.txt", "/f.txt"):
            results.equal("the file quota takes %s" % name, h.store_code(ftp, name, b"")[:1], "2")
        results.equal("a fourth file is past the file quota", h.store_code(ftp, "/g.txt", b""), "552")
        results.equal("a folder is no file: made at the full file quota", h.reply_code(ftp, "MKD /h"), "257")
        results.equal("an overwrite needs no new file", h.store_code(ftp, "/e.txt", b"")[:1], "2")
    shown = admin(options, tree, "account", "show", "quota")
    results.check("account show tells the quota and the usage",
                  "quota-bytes: 102400" in shown and "usage-bytes: %d" % (100 * KIB - held) in shown
                  and "usage-files: 3" in shown, shown)


def check_old_file(results, tree, before):
    # An account written as before policies existed: every operation.
    with h.login(tree.port, "old", PASSWORD) as ftp:
        h.store(ftp, "/new.txt", b"n")
        ftp.rename("/new.txt", "/renamed.txt")
        ftp.delete("/renamed.txt")
        ftp.mkd("/made")
        ftp.rmd("/made")
        results.equal("an old account may do everything", h.retrieve(ftp, "/old.txt"), b"old contents\n")


def run(options):
    accounts = [h.Account(n, PASSWORD, "/" + n) for n in
                ["no" + op for op, *_ in OPERATIONS] +
                ["partner", "partnerja", "slow", "pair", "elsewhere", "expired", "tlsonly", "loopback", "notyet",
                 "quota", "old", "ruled"]]
    tree = h.Tree(options, accounts, tls={})
    results = h.Results("server_policy")
    try:
        for account in accounts:
            home(tree, account.name)
        with open(tree.account_path, "rb") as f:
            old_file = f.read()
        for op, *_ in OPERATIONS:
            admin(options, tree, "account", "change", "no" + op, "--deny", op)
        for name in ("partner", "partnerja"):
            os.makedirs(os.path.join(tree.root, name, "inbox", "deep"), exist_ok=True)
        for name in RULED_FILES:
            os.makedirs(os.path.dirname(os.path.join(tree.root, "ruled", name)), exist_ok=True)
            h.write_file(os.path.join(tree.root, "ruled", name), b"ruled\n")
        admin(options, tree, "account", "change", "ruled",
              *[word for rule in RULED_RULES for word in ("--folder-rule", rule)])
        admin(options, tree, "account", "change", "partner", "--allow", "list,download",
              "--folder-rule", "/inbox=upload,list", "--folder-rule", "/inbox/deep=none")
        admin(options, tree, "account", "change", "partnerja", "--allow", "一覧、ダウンロード",
              "--folder-rule", "/inbox=アップロード,一覧", "--folder-rule", "/inbox/deep=なし")
        admin(options, tree, "account", "change", "slow", "--download-limit", str(SPEED),
              "--upload-limit", str(SPEED // 2))
        admin(options, tree, "account", "change", "pair", "--max-sessions", "2")
        admin(options, tree, "account", "change", "elsewhere", "--allow-from", "192.0.2.0/24, 2001:db8::/32")
        admin(options, tree, "account", "change", "loopback", "--allow-from", "192.0.2.0/24,127.0.0.0/8")
        admin(options, tree, "account", "change", "expired", "--expires", "2001-02-03")
        admin(options, tree, "account", "change", "notyet", "--expires", "2999-12-31")
        admin(options, tree, "account", "change", "tlsonly", "--require-tls", "on")
        for sub in ("a", "b"):
            os.makedirs(os.path.join(tree.root, "quota", sub), exist_ok=True)
        admin(options, tree, "account", "change", "quota", "--quota-bytes", "100K", "--quota-files", "3")
        with open(tree.account_path, "rb") as f:
            written = f.read()
        results.check("an account without a policy is written as before",
                      b"<name>old</name>" in written and old_file.split(b"<name>old</name>")[1].split(
                          b"</account>")[0] == written.split(b"<name>old</name>")[1].split(b"</account>")[0])
        tree.start()
        results.run("operations", check_operations, results, options, tree)
        results.run("folder rule", check_folder_rule, results, tree)
        results.run("Japanese names", check_japanese_names, results, options, tree)
        results.run("rules follow their folders", check_rules_follow_folders, results, tree)
        results.run("path commands under rules", check_path_commands_under_rules, results, tree)
        results.run("speeds", check_speeds, results, tree)
        results.run("sessions", check_sessions, results, tree)
        results.run("logins", check_logins, results, tree)
        results.run("quota", check_quota, results, options, tree)
        results.run("old account", check_old_file, results, tree, old_file)
        tree.stop()
    finally:
        tree.cleanup()
    return results.finish()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--curl", default="")
    parser.add_argument("--lftp", default="")
    parser.add_argument("--admin", required=True)
    return run(h.parse_arguments(parser))


if __name__ == "__main__":
    h.main_guard(main)
