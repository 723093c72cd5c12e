"""Logs that Linux tools read. A Shift_JIS security log holding every kind
of refusal, with clients' names of characters outside JIS X 0208 in them
(é from a UTF-8 client, its JIS X 0213 bytes from a Shift_JIS one), reads
to its end with `iconv -f SHIFT_JIS`: what a strict reader cannot read is
escaped, the policy refusal's path as every other value. A log written in
UTF-8 (log.xml's log-encoding) is found by grep as it is, holds the same
records, and its Japanese texts are what the Log page's reader gives back;
the transfer log is UTF-8 in either, and rolls over at its size."""

import argparse
import ftplib
import os
import socket
import ssl
import subprocess

import serverharness as h

PASSWORD = "enc0ding-pw"
# é: no JIS X 0208 form; the system's table gives it JIS X 0213's 0x857E.
ACCENT = "café"
ACCENT_SJIS = b"caf\x85\x7E"
ACCENT_SHOWN = "caf\\u+00E9"
SECURITY_CODES = (3000001, 3000002, 3000012, 3000015, 3000016, 2000020, 2000021, 3000061, 3000063,
                  3000064, 3000065, 3000066, 3000100)
LIMIT = 12


def admin(options, tree, *words):
    done = subprocess.run([options.admin, "--data-dir", tree.data] + list(words), capture_output=True,
                          timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError("admin %s: %s" % (" ".join(words), done.stderr.decode(errors="replace")))


def session(port, utf8=True, user="alice"):
    """A logged-in session with names in UTF-8, or in Shift_JIS whose bytes
    go as they are (latin-1 carries every byte over unchanged)."""
    ftp = ftplib.FTP(encoding="utf-8" if utf8 else "latin-1")
    ftp.connect(h.HOST, port, timeout=h.IO_TIMEOUT)
    ftp.sendcmd("OPTS UTF8 ON" if utf8 else "OPTS UTF8 OFF")
    ftp.login(user, PASSWORD)
    return ftp


def code_of(action):
    try:
        return action()[:3]
    except ftplib.all_errors as error:
        return h.error_code(error)


def refusals(results, tree):
    """Every kind of refusal, client text of é among them."""
    with session(tree.port) as ftp:
        results.equal("DELE denied by the policy (UTF-8)", code_of(lambda: ftp.sendcmd("DELE %s.txt" % ACCENT)),
                      "550")
        results.equal("a name that cannot be stored", code_of(lambda: ftp.sendcmd("MKD bad\x01%s" % ACCENT)), "553")
        results.equal("a rule answers", code_of(lambda: ftp.sendcmd("RETR blocked-%s.txt" % ACCENT)), "550")
    with session(tree.port, utf8=False) as ftp:
        name = (ACCENT_SJIS + b".txt").decode("latin-1")
        results.equal("DELE denied by the policy (Shift_JIS)", code_of(lambda: ftp.sendcmd("DELE " + name)), "550")
    # A rule that drops the request: the client hears nothing and goes.
    raw = h.Raw(tree.port)
    raw.reply()
    raw.command("USER alice")
    raw.command("PASS " + PASSWORD)
    raw.send("SITE dropped-" + ACCENT_SJIS.decode("latin-1"))
    raw.close()
    for user in (ACCENT, "expired", "elsewhere", "tlsonly", "homeless"):
        ftp = ftplib.FTP(encoding="utf-8")
        ftp.connect(h.HOST, tree.port, timeout=h.IO_TIMEOUT)
        ftp.sendcmd("OPTS UTF8 ON")
        results.equal("%s's login is refused" % user, h.login_code(ftp, user, PASSWORD), "530")
        ftp.close()
    first = h.login(tree.port, "pair", PASSWORD)
    results.check("a second session of pair is refused",
                  code_of(lambda: h.login(tree.port, "pair", PASSWORD).sendcmd("NOOP")) != "200")
    first.quit()
    # A TLS handshake that fails: AUTH TLS, then plain text.
    raw = h.Raw(tree.port)
    raw.reply()
    raw.command("AUTH TLS")
    raw.send("not a handshake " + ACCENT_SJIS.decode("latin-1"))
    raw.closed_within(h.PROCESS_TIMEOUT)
    raw.close()
    # Lines before a login past the bound.
    raw = h.Raw(tree.port)
    raw.reply()
    for _ in range(60):
        raw.send("HELP " + ACCENT_SJIS.decode("latin-1"))
    raw.closed_within(h.PROCESS_TIMEOUT)
    raw.close()
    # Over the connection limit.
    held = [socket.create_connection((h.HOST, tree.port), timeout=h.IO_TIMEOUT) for _ in range(LIMIT + 2)]
    results.check("the connection limit refused a session",
                  h.wait_until(lambda: codes(tree.security_log_path).count(3000001) > 0, h.PROCESS_TIMEOUT))
    for connection in held:
        connection.close()


def codes(path):
    """The record codes of a Shift_JIS log."""
    if not os.path.exists(path):
        return []
    text = h.read_file(path).decode("cp932", errors="replace")
    return [int(match.group(2)) for match in map(h.LOG_LINE.match, text.split("\r\n")) if match]


def check_shift_jis(results, options):
    accounts = [h.Account(n, PASSWORD, "/" + n) for n in
                ("alice", "expired", "elsewhere", "tlsonly", "pair", "homeless")]
    rules = [h.Rule("blocked", 2, 550, "Blocked."), h.Rule("dropped", 7, response_type=1, method="SITE")]
    tree = h.Tree(options, accounts, rules=rules, tls={}, user_number=LIMIT)
    try:
        for account in accounts[:-1]:
            os.makedirs(os.path.join(tree.root, account.name), exist_ok=True)
        h.write_file(os.path.join(tree.root, "alice", ACCENT + ".txt"), b"kept\n")
        admin(options, tree, "account", "change", "alice", "--deny", "delete")
        admin(options, tree, "account", "change", "expired", "--expires", "2001-02-03")
        admin(options, tree, "account", "change", "elsewhere", "--allow-from", "192.0.2.0/24")
        admin(options, tree, "account", "change", "tlsonly", "--require-tls", "on")
        admin(options, tree, "account", "change", "pair", "--max-sessions", "1")
        tree.start()
        refusals(results, tree)
        h.check_stopped(results, tree)
        results.check("the file the policy kept is there", os.path.exists(os.path.join(tree.root, "alice",
                                                                                       ACCENT + ".txt")))
        read = subprocess.run(["iconv", "-f", "SHIFT_JIS", "-t", "UTF-8", tree.security_log_path],
                              capture_output=True, timeout=60)
        results.equal("iconv -f SHIFT_JIS reads the security log to its end", (read.returncode, read.stderr),
                      (0, b""))
        # glibc's SHIFT_JIS reads 0x5C as the yen sign: the lines as the
        # system's code page reads them.
        text = h.read_file(tree.security_log_path).decode("cp932")
        seen = codes(tree.security_log_path)
        results.equal("the security log holds every kind of refusal",
                      [c for c in SECURITY_CODES if c not in seen], [])
        policy = [line for line in text.splitlines() if " C3000061 " in line]
        results.equal("both policy refusals show é as the escape every value shows",
                      [("パス=[/%s.txt]" % ACCENT_SHOWN) in line for line in policy], [True, True])
        read = subprocess.run(["iconv", "-f", "SHIFT_JIS", "-t", "UTF-8", tree.log_path], capture_output=True,
                              timeout=60)
        results.equal("and so does the log", read.returncode, 0)
    finally:
        tree.cleanup()


def check_utf8(results, options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")])
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_log_settings(tree.data, {"recordsPerSecond": 0, "logEncoding": "utf-8", "transferLogFormat": "xferlog",
                                         "transferLogFileSize": 65536, "transferLogFiles": 2})
        tree.start()
        rolled = os.path.join(tree.data, "log", "xferlog.2")
        stored = 0
        with session(tree.port) as ftp:
            # Until the transfer log has rolled over three times: its oldest
            # file gone, two kept.
            while stored < 4000 and not os.path.exists(rolled):
                h.store(ftp, "表示-%s-%04d.txt" % (ACCENT, stored), b"x")
                stored += 1
        last = "-%04d.txt" % (stored - 1)
        h.check_stopped(results, tree)
        for path in (tree.log_path, tree.security_log_path):
            found = subprocess.run(["grep", "-F", "-c", "ログインしました。 ユーザ=[alice]", path], capture_output=True,
                                   env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=60)
            results.equal("grep finds the login in %s as it is" % os.path.basename(path), found.stdout.strip(), b"1")
            read = subprocess.run(["iconv", "-f", "UTF-8", "-t", "UTF-8", path], capture_output=True, timeout=60)
            results.equal("%s is UTF-8 to its end" % os.path.basename(path), read.returncode, 0)
        text = h.read_file(tree.log_path).decode("utf-8")
        records = [line for line in text.splitlines() if " C2000013 " in line and last in line]
        results.equal("a record's Japanese and its escapes, in UTF-8",
                      [("パス=[表示-%s%s]" % (ACCENT_SHOWN, last)) in line for line in records], [True])
        # What the Log page's reader makes of a UTF-8 line: the record's
        # Shift_JIS text, the same as a Shift_JIS log's.
        reader = subprocess.run([options.server, "--read-log", tree.log_path, tree.data], capture_output=True,
                                timeout=60)
        results.equal("the Log page's reader takes the UTF-8 log (%s)" % reader.stderr[-200:], reader.returncode, 0)
        shown = reader.stdout.decode("cp932")
        results.check("and shows its records in the window's Shift_JIS",
                      "ログインしました。 ユーザ=[alice]" in shown and ("表示-%s%s" % (ACCENT_SHOWN, last)) in shown,
                      shown[-300:])
        logs = sorted(name for name in os.listdir(os.path.join(tree.data, "log")) if name.startswith("xferlog"))
        results.equal("the transfer log rolled over and kept two older files", logs,
                      ["xferlog", "xferlog.1", "xferlog.2"])
        lines = []
        for name in logs:
            data = h.read_file(os.path.join(tree.data, "log", name))
            results.check("%s is at most its size and a line" % name, len(data) <= 65536 + 512, len(data))
            lines += data.decode("utf-8").splitlines()
        results.check("its lines are whole xferlog lines in UTF-8",
                      lines and all(len(line.split()) == 18 and "表示-café-" in line for line in lines), lines[:2])
    finally:
        tree.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--curl", default="")
    parser.add_argument("--lftp", default="")
    parser.add_argument("--admin", required=True)
    options = h.parse_arguments(parser)
    results = h.Results("server_log_encoding")
    results.run("Shift_JIS", check_shift_jis, results, options)
    results.run("UTF-8", check_utf8, results, options)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
