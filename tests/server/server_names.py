"""Names on the wire: lftp and curl speak UTF-8 with Japanese, accented and
emoji names (list, get, put, rename, delete), the names land on disk as
their UTF-8 bytes, a Japanese account logs in from a UTF-8 client, a
Shift_JIS session lists the same folder as it always did, a name that
cannot be stored is refused at once with 553 and its cause, and the log
stays Shift_JIS that iconv reads to the end."""

import ftplib
import os
import subprocess
import urllib.parse

import serverharness as h

PASSWORD = "names-pw"
# Checked in its Shift_JIS form, as account.xml keeps it.
JAPANESE_PASSWORD = "ぱすわーど表1"
USER = "names"
JAPANESE_USER = "日本太郎"
NAMES = ["日本語ファイル.txt", "café_über.txt", "😀.txt", "ｶﾀｶﾅ①髙.txt"]


def utf8_session(port, user=USER, password=PASSWORD):
    ftp = ftplib.FTP(encoding="utf-8")
    ftp.connect(h.HOST, port, timeout=h.IO_TIMEOUT)
    ftp.sendcmd("OPTS UTF8 ON")
    ftp.login(user, password)
    return ftp


def check_lftp(results, tree, options, home):
    if not options.lftp:
        results.check("lftp is installed (scripts/deps installs it)", False)
        return
    local = os.path.join(tree.base, "lftp-local")
    os.makedirs(local)
    for index, name in enumerate(NAMES):
        h.write_file(os.path.join(local, name), ("lftp %d\n" % index).encode())
    # lftp's defaults: UTF-8 names, OPTS UTF8 ON once FEAT lists UTF8.
    commands = ["set net:max-retries 1", "set net:timeout 20", "set cmd:fail-exit yes"]
    commands += ["put '%s'" % name for name in NAMES]
    commands += ["cls -1 > listing.txt", "get '%s' -o back.txt" % NAMES[0],
                 "mv '%s' 'renamed-%s'" % (NAMES[2], NAMES[2]), "rm '%s'" % NAMES[1], "bye"]
    done = subprocess.run([options.lftp, "-u", "%s,%s" % (USER, PASSWORD), "-p", str(tree.port),
                           "-e", "; ".join(commands), h.HOST], cwd=local, capture_output=True, timeout=120)
    results.equal("lftp: the session", (done.returncode, done.stderr), (0, b""))
    listing = h.read_file(os.path.join(local, "listing.txt")).decode("utf-8").split("\n")
    for index, name in enumerate(NAMES):
        results.check("lftp lists %s" % name, name in listing, listing)
    results.equal("lftp: get", h.read_file(os.path.join(local, "back.txt")), b"lftp 0\n")
    on_disk = sorted(os.listdir(os.fsencode(home)))
    expected = sorted(n.encode("utf-8") for n in [NAMES[0], "renamed-" + NAMES[2], NAMES[3]])
    results.equal("lftp: on disk as UTF-8 bytes, renamed and deleted", on_disk, expected)
    for name in [NAMES[0], "renamed-" + NAMES[2], NAMES[3]]:
        os.remove(os.path.join(home, name))


def check_curl(results, tree, options, home):
    if not options.curl:
        results.check("curl is installed (scripts/deps installs it)", False)
        return
    local = os.path.join(tree.base, "curl-local")
    os.makedirs(local)
    upload = os.path.join(local, "up.txt")
    h.write_file(upload, b"curl\n")

    def curl(*arguments):
        # curl sends the name's bytes as the URL gives them: UTF-8.
        return subprocess.run([options.curl, "-s", "-S", "--max-time", "60", "--user", "%s:%s" % (USER, PASSWORD),
                               "-Q", "OPTS UTF8 ON"] + list(arguments), capture_output=True, timeout=120)

    def url(name=""):
        return "ftp://%s:%d/%s" % (h.HOST, tree.port, urllib.parse.quote(name.encode("utf-8")))

    for name in NAMES:
        done = curl("-T", upload, url(name))
        results.equal("curl: put %s" % name, (done.returncode, done.stderr), (0, b""))
        results.equal("curl: %s on disk" % name, h.read_file(os.path.join(home, name)), b"curl\n")
        done = curl(url(name))
        results.equal("curl: get %s" % name, done.stdout, b"curl\n")
    done = curl("-l", url())
    listed = [n for n in done.stdout.decode("utf-8").split() if n not in (".", "..")]
    results.equal("curl: NLST", sorted(listed), sorted(NAMES))
    done = curl("-Q", "-RNFR %s" % NAMES[0], "-Q", "-RNTO x%s" % NAMES[0], "-Q", "-DELE %s" % NAMES[2], url())
    results.equal("curl: rename and delete", done.returncode, 0)
    results.check("curl: renamed", os.path.exists(os.path.join(home, "x" + NAMES[0])))
    results.check("curl: deleted", not os.path.exists(os.path.join(home, NAMES[2])))


def check_shift_jis_session(results, tree, home, ask=True):
    """A client that asks for Shift_JIS names, or (ask False) one that never
    asks, served by a server whose setting makes Shift_JIS the default."""
    ftp = ftplib.FTP(encoding="latin-1")
    ftp.connect(h.HOST, tree.port, timeout=h.IO_TIMEOUT)
    ftp.login(USER, PASSWORD)
    if ask:
        ftp.sendcmd("OPTS UTF8 OFF")
    listed = [n.encode("latin-1") for n in ftp.nlst() if n not in (".", "..")]
    ftp.quit()
    # As before: names with a Shift_JIS form, in Shift_JIS; the emoji left out.
    results.check("Shift_JIS session lists the Japanese name in Shift_JIS",
                  ("x" + NAMES[0]).encode("cp932") in listed, listed)
    results.check("Shift_JIS session leaves the emoji out", not any(b"\xf0" in n for n in listed), listed)
    results.equal("Shift_JIS session lists every other name", len(listed), len(os.listdir(home)) - 1)


def check_japanese_account(results, tree):
    ftp = utf8_session(tree.port, JAPANESE_USER, JAPANESE_PASSWORD)
    results.equal("a Japanese account logs in from a UTF-8 client", ftp.sendcmd("PWD")[:3], "257")
    ftp.quit()


def check_rule_reply(results, tree):
    # The rule's text is Shift_JIS in failure.xml; a UTF-8 client reads UTF-8.
    ftp = utf8_session(tree.port)
    try:
        answer = ftp.sendcmd("SITE RULE")
    except ftplib.Error as error:
        answer = str(error)
    results.equal("a rule's Japanese reply reaches a UTF-8 client in UTF-8", answer, "550 規則の応答")
    ftp.quit()


def check_refused(results, tree):
    ftp = utf8_session(tree.port)
    raw = ftp.sock
    # A name that is no UTF-8 at all: 553 at once, no 150.
    raw.sendall(b"STOR caf\xe9.txt\r\n")
    results.equal("invalid UTF-8 name refused at once", _reply(ftp), "553")
    ftp.quit()


def _reply(ftp):
    try:
        return ftp.getresp()[:3]
    except ftplib.Error as error:
        return str(error)[:3]


def check_log(results, tree):
    text = h.read_file(tree.log_path)
    done = subprocess.run(["iconv", "-f", "SHIFT_JIS", "-t", "UTF-8"], input=text, capture_output=True)
    results.equal("iconv -f SHIFT_JIS reads the whole log", (done.returncode, done.stderr), (0, b""))
    shown = done.stdout.decode("utf-8")
    # iconv reads the escape's 0x5C as Shift_JIS's yen sign.
    results.check("the emoji is shown escaped", "\\u+1F600.txt" in shown or "¥u+1F600.txt" in shown,
                  [line for line in shown.splitlines() if "STOR" in line][:6])
    results.check("Japanese is shown as itself", "日本語ファイル.txt" in shown)
    for form in (JAPANESE_PASSWORD.encode("utf-8"), JAPANESE_PASSWORD.encode("cp932")):
        results.check("the log never shows the password (%r)" % form, form not in text)
    results.check("the password's lines are masked", "PASS ****" in shown)
    refused = [r for r in tree.log_records() if r.code == 3000016]
    results.check("the refused name is recorded with its cause (C3000016)",
                  any("caf\\xE9.txt" in r.message for r in refused), refused)


def main():
    options = h.parse_arguments()
    results = h.Results("server_names")
    accounts = [h.Account(USER, PASSWORD, "/names", ""), h.Account(JAPANESE_USER, JAPANESE_PASSWORD, "/names", "")]
    tree = h.Tree(options, accounts, rules=[h.Rule("日本語の規則", 7, 550, "規則の応答", method="SITE")])
    try:
        home = os.path.join(tree.root, "names")
        os.makedirs(home)
        tree.start()
        results.run("lftp", check_lftp, results, tree, options, home)
        results.run("curl", check_curl, results, tree, options, home)
        results.run("Shift_JIS session", check_shift_jis_session, results, tree, home)
        results.run("Japanese account", check_japanese_account, results, tree)
        results.run("refused name", check_refused, results, tree)
        results.run("rule reply", check_rule_reply, results, tree)
        results.equal("the server stops", tree.stop(), 0)
        results.run("log", check_log, results, tree)
        # The setting off: every session speaks Shift_JIS names unasked.
        tree.write_network({"utf8Names": "FALSE"})
        tree.start()
        results.run("Shift_JIS by the setting", check_shift_jis_session, results, tree, home, False)
        results.equal("the server stops again", tree.stop(), 0)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
