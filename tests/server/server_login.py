"""Accounts against real clients: passwords, disabled and unknown accounts,
anonymous logins, confinement to the home folder; afterwards the log's
numbered records of the dialogue (never a password) and the data files that
the shutdown wrote back."""

import ftplib
import os

import serverharness as h

ALICE = "Al1ce-s3cret"
BOB = "b0b-pa55word"
CAROL = "car0l-pw"
NOHOME = "n0h0me-pw"
DAVE = "d4ve-pw"
WRONG = "wr0ng-guess"
# A name, password and folders outside ASCII: Shift_JIS on the wire and in
# the data files, UTF-8 on the disk.
TARO = "太郎"
TARO_PASSWORD = "ぱすわーど表1"


def accounts():
    return [
        h.Account("alice", ALICE, "/${user}", "/in"),
        h.Account("bob", BOB, "\\bob\\", ""),
        h.Account("carol", CAROL, "/carol", "", status=0),
        h.Account("anonymous", "", "/pub", ""),
        h.Account("nohome", NOHOME, "/missing", ""),
        h.Account("dave", DAVE, "/", ""),
        h.Account(TARO, TARO_PASSWORD, "\\${user}\\表", "\\${user}の中"),
    ]


def rules():
    # Present but switched off one by one: loaded, never applied, written back.
    return [
        h.Rule("never applies", 2, 550, "Not this one.\r\nSecond line.", enabled=False),
        h.Rule("使わない規則", 7, 500, "日本語の応答\r\n二行目", method="SITE", enabled=False),
        h.Rule("not this either", 0, 421, "Closed.", response_type=1, address="10.0.0.1",
               enabled=False),
    ]


def lay_out_files(tree):
    for folder in ("alice/in", "bob", "carol", "pub"):
        os.makedirs(os.path.join(tree.root, folder), exist_ok=True)
    h.write_file(os.path.join(tree.root, "top.txt"), b"root level\n")
    h.write_file(os.path.join(tree.root, "alice", "hello.txt"), b"hello alice\n")
    h.write_file(os.path.join(tree.root, "alice", "in", "inner.txt"), b"inner\n")
    h.write_file(os.path.join(tree.root, "bob", "bob.txt"), b"bob's\n")
    h.write_file(os.path.join(tree.root, "pub", "readme.txt"), b"public\n")
    # A link inside a home that leads out of the root.
    os.symlink(tree.outside, os.path.join(tree.root, "alice", "link"))
    # "表" ends in the byte of "\": the home's separators must be read as
    # Shift_JIS text, not byte by byte.
    os.makedirs(os.path.join(tree.root, TARO, "表", TARO + "の中"))
    h.write_file(os.path.join(tree.root, TARO, "表", TARO + "の中", "日本.txt"),
                 "表示".encode("cp932"))


def refused(port, user, password):
    """The reply code of a login attempt with ftplib."""
    ftp = h.connect(port)
    try:
        return h.login_code(ftp, user, password)
    finally:
        ftp.close()


def check_logins(results, tree):
    port = tree.port
    # (user, password, expected code): right and wrong passwords, exact names.
    cases = [
        ("alice", WRONG, "530"),
        ("alice", ALICE, "230"),
        ("bob", WRONG, "530"),
        ("bob", BOB.upper(), "530"),
        ("bob", BOB, "230"),
        ("dave", WRONG, "530"),
        ("dave", DAVE.upper(), "530"),
        ("carol", CAROL, "530"),           # disabled account
        ("ALICE", ALICE, "530"),           # names are exact
        ("nobody", ALICE, "530"),
        ("nohome", NOHOME, "530"),         # home folder missing: refused
        ("anonymous", "me@example.com", "230"),
        ("Anonymous", "me@example.com", "530"),
    ]
    for user, password, expected in cases:
        results.equal("login %s/%s" % (user, password), refused(port, user, password), expected)

    # A refused PASS leaves the session logged out; PASS without USER fails.
    raw = h.Raw(port)
    results.equal("greeting", raw.reply()[0], "220")
    results.equal("PASS before USER", raw.command("PASS " + ALICE)[0], "530")
    results.equal("USER alice", raw.command("USER alice")[0], "331")
    results.equal("PASS right", raw.command("PASS " + ALICE)[0], "230")
    results.equal("PWD works", raw.command("PWD")[0], "257")
    results.equal("USER alice again", raw.command("USER alice")[0], "331")
    results.equal("PASS wrong", raw.command("PASS " + WRONG)[0], "530")
    results.equal("logged out after a wrong PASS", raw.command("PWD")[0], "530")
    # Command words in lower case are served, and the password still masked.
    results.equal("user in lower case", raw.command("user alice")[0], "331")
    results.equal("pass in lower case", raw.command("pass " + ALICE)[0], "230")
    results.equal("QUIT", raw.command("QUIT")[0], "221")
    raw.close()


def check_confinement(results, tree):
    ftp = h.login(tree.port, "alice", ALICE)
    results.equal("alice starts in her login folder", ftp.pwd(), "/in")
    results.equal("her own file by absolute path", h.retrieve(ftp, "/hello.txt"), b"hello alice\n")
    results.equal("her own file by a relative path", h.retrieve(ftp, "../hello.txt"),
                  b"hello alice\n")
    secret = os.path.join(tree.outside, "secret.txt")
    top = os.path.join(tree.root, "top.txt")
    escapes = [
        "../../top.txt", "/../top.txt", "../../../outside/secret.txt",
        "..\\..\\top.txt", "\\..\\..\\top.txt", "..\\..\\..\\outside\\secret.txt",
        "/in/../../top.txt", "in/..\\..\\..\\top.txt",
        top, secret, h.win32_path(top), h.win32_path(secret),
        "C:/" + top.lstrip("/"), "../bob/bob.txt", "/link/secret.txt", "link/secret.txt",
    ]
    for path in escapes:
        results.equal("RETR %s stays inside" % path, h.retrieve_code(ftp, path), "550")
    for path in ["..", "../..", "/..", "\\..\\..", "..\\..", tree.outside, tree.root,
                 h.win32_path(tree.outside), "/link", "../../bob"]:
        code = h.reply_code(ftp, "CWD " + path)
        where = ftp.pwd()
        results.check("CWD %s stays inside" % path,
                      where in ("/", "/in") and (code == "550" or code.startswith("2")),
                      "code %s, now in %r" % (code, where))
        ftp.cwd("/in")
    ftp.cwd("/")
    names = sorted(ftp.nlst())
    results.check("the home's listing is the home", "hello.txt" in names and "top.txt" not in names,
                  names)
    for path in ["..", "../..", "\\..", tree.root]:
        try:
            listed = ftp.nlst(path)
        except ftplib.error_perm:
            listed = []
        results.check("NLST %s shows nothing outside" % path,
                      not any(n.endswith(("top.txt", "bob", "secret.txt")) for n in listed), listed)
    # Nothing may be written outside either (the library opens the file
    # after its 150, so a refusal may come as 426).
    for path in ["../../escaped.txt", "..\\..\\escaped.txt", os.path.join(tree.root, "escaped.txt"),
                 h.win32_path(os.path.join(tree.outside, "escaped.txt"))]:
        code = h.store_code(ftp, path, b"escaped")
        results.check("STOR %s refused" % path, code in ("550", "553", "426"), code)
    home = os.path.join(tree.root, "alice")
    written = [os.path.join(folder, name) for folder, _, names in os.walk(tree.base)
               for name in names if name == "escaped.txt"]
    results.equal("no file written outside the home",
                  [path for path in written if not path.startswith(home + os.sep)], [])
    ftp.quit()

    ftp = h.login(tree.port, "bob", BOB)
    results.equal("a home written with backslashes", h.retrieve(ftp, "bob.txt"), b"bob's\n")
    results.equal("bob cannot read alice's file", h.retrieve_code(ftp, "../alice/hello.txt"),
                  "550")
    ftp.quit()

    ftp = h.login(tree.port, "anonymous", "me@example.com")
    results.equal("anonymous reads the public folder", h.retrieve(ftp, "readme.txt"), b"public\n")
    results.equal("anonymous stays in it", h.retrieve_code(ftp, "../top.txt"), "550")
    ftp.quit()


def check_japanese(results, tree):
    # A Shift_JIS client: names on the wire are UTF-8 until it says otherwise.
    ftp = h.connect(tree.port, encoding="cp932")
    ftp.sendcmd("OPTS UTF8 OFF")
    results.equal("wrong password for %s" % TARO, h.login_code(ftp, TARO, WRONG), "530")
    ftp = h.connect(tree.port, encoding="cp932")
    ftp.sendcmd("OPTS UTF8 OFF")
    results.equal("%s logs in" % TARO, h.login_code(ftp, TARO, TARO_PASSWORD), "230")
    results.equal("and is in the login folder", ftp.pwd(), "/" + TARO + "の中")
    ftp.set_pasv(True)
    results.equal("a file named in Shift_JIS", h.retrieve(ftp, "日本.txt"), "表示".encode("cp932"))
    results.equal("confined too", h.retrieve_code(ftp, "../../top.txt"), "550")
    ftp.quit()


def check_log(results, tree):
    records = tree.log_records()
    results.check("the log has records", len(records) > 20, len(records))
    codes = [r.code for r in records]
    for code in (1000004, 1000005, 2000004, 2000005, 2000006, 2000014, 2000022, 3000002):
        results.check("log has C%07d" % code, code in codes)
    pass_lines = [r for r in records
                  if r.code == 1000004 and (" PASS " in r.message + " " or " pass " in r.message + " ")]
    results.check("PASS commands are logged", len(pass_lines) >= 10, len(pass_lines))
    results.check("every PASS is logged as ****",
                  all(r.message.upper().endswith("PASS ****") for r in pass_lines),
                  [r.message for r in pass_lines if not r.message.upper().endswith("PASS ****")])
    h.check_no_password(results, tree, [ALICE, BOB, CAROL, NOHOME, DAVE, WRONG, BOB.upper(),
                                          DAVE.upper(), TARO_PASSWORD])
    results.check("the login of %s is logged in Shift_JIS" % TARO,
                  any(r.code == 2000005 and "[%s]" % TARO in r.message for r in records))

    # One accepted login of alice: command, reply 331; command, 2000005,
    # 2000022, reply 230; then the RETR's command, 150, 226 and 2000014.
    alice = [r for r in records if "[alice]" in r.message or "alice" in r.message]
    sequence = [(r.code, r.message) for r in alice]
    flat = []
    for code, message in sequence:
        if code == 1000004 and "USER alice" in message:
            flat.append("USER")
        elif code == 1000004 and "PASS ****" in message:
            flat.append("PASS")
        elif code == 1000004 and "RETR /hello.txt" in message:
            flat.append("RETR")
        elif code == 1000005 and " 331 " in message:
            flat.append("331")
        elif code == 1000005 and " 230 " in message:
            flat.append("230")
        elif code == 1000005 and " 530 " in message:
            flat.append("530")
        elif code == 1000005 and " 226 " in message:
            flat.append("226")
        elif code in (2000005, 2000022, 2000014, 3000002):
            flat.append(code)
    h.check_sequence(results, "alice's refused then accepted login, then a RETR", flat,
                     ["USER", "331", "PASS", 3000002, "530",
                      "USER", "331", "PASS", 2000005, 2000022, "230",
                      "RETR", "226", 2000014])
    accepted = [r for r in records if r.code == 2000005]
    results.check("anonymous login names the typed address",
                  any("anonymous|me@example.com" in r.message for r in accepted),
                  [r.message for r in accepted])
    refusals = [r for r in records if r.code == 3000002]
    # A name no account has may be a password typed into it: it shows by its
    # first two characters.
    for user, shown in (("carol", "carol"), ("nobody", "no******"), ("ALICE", "AL******"),
                        ("Anonymous", "An******")):
        results.check("refused login of %s logged" % user,
                      any("[%s]" % shown in r.message for r in refusals), [r.message for r in refusals])
    # A right password and a missing home: refused as such, not as a wrong password.
    homeless = [r.message for r in records if r.code == 3000100]
    results.check("refused login of nohome logged as a missing home",
                  any("[nohome]" in m for m in homeless) and not any("[nohome]" in r.message for r in refusals),
                  homeless)
    results.check("no refused name shows whole",
                  not [r for r in records if "nobody" in r.message or "ALICE" in r.message])
    greetings = [r for r in records if r.code == 1000005 and " 220 " in r.message]
    results.check("the six-line banner is logged as one reply",
                  any("Tessaly" in r.message and "Service ready for new user." in r.message
                      for r in greetings))


def check_written_back(results, tree, config_before, accounts_before, rules_before):
    results.equal("config.xml reloads equal", h.config_values(tree.config_path), config_before)
    max_id, accounts_after = h.records_of(tree.account_path, "account")
    results.equal("account.xml keeps maxId", max_id, accounts_before[0])
    expected = []
    counts = {"alice": "0", "bob": "0", "carol": "1", "anonymous": "0", "nohome": "0",
              "dave": "2", TARO: "0"}
    for account in accounts_before[1]:
        account = dict(account)
        account["failCount"] = counts[account["name"]]
        expected.append(account)
    results.equal("account.xml reloads equal but for the counted failures", accounts_after,
                  expected)
    h.check_rules_written_back(results, tree, rules_before)


def main():
    options = h.parse_arguments()
    results = h.Results("server_login")
    # The root's name ends in "表", whose second byte is the one of "\":
    # trimming the root's trailing separators must not cut it.
    tree = h.Tree(options, accounts(), rules(), user_number=10, root_name="ftp表")
    try:
        lay_out_files(tree)
        accounts_before = h.records_of(tree.account_path, "account")
        results.equal("the helper stored no password text",
                      [p for p in (ALICE, BOB, CAROL, NOHOME, DAVE, TARO_PASSWORD)
                       if p.encode("cp932") in h.read_file(tree.account_path)], [])
        tree.start()
        config_before = tree.written_config
        rules_before = h.records_of(tree.failure_path, "failure")
        results.run("logins", check_logins, results, tree)
        results.run("confinement", check_confinement, results, tree)
        results.run("names outside ASCII", check_japanese, results, tree)
        h.check_stopped(results, tree)
        h.check_rewritten(results, tree)
        results.run("log", check_log, results, tree)
        results.run("files written back", check_written_back, results, tree, config_before,
                    accounts_before, rules_before)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
