"""What an administrator of a running service reads and sets from the shell:
the transfer records and the transfer log (xferlog's lines and JSON lines)
after transfers by curl, lftp and ftplib, finished and cut; the log level
set by the admin command and taken at once, without a reload; home folders made by
account add --make-dir and, where the setting asks, at the first login, and
a login refused for a missing home recorded as such; settings and failure
rules that cannot work refused with status 2 and every file as it was, and
a rule written by hand with an address that is none passed over and
recorded once."""

import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile

import serviceharness as s
from serviceharness import h

ALICE = "alice-pw"
XFERLOG = re.compile(r"^(?:Sun|Mon|Tue|Wed|Thu|Fri|Sat) (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                     r"[ \d]\d \d\d:\d\d:\d\d \d{4} (\d+) (\S+) (\d+) (\S+) ([ab]) _ ([oi]) ([ar]) (\S+) ftp 0 \* ([ci])$")


def reloaded(tree, notify, *words, password=None):
    """An edit by the admin command, which the service takes at once,
    without a reload: its status and messages."""
    count = s.log_count(tree, 2000040)
    done = s.admin(tree, *words, password=password)
    if s.log_count(tree, 2000040) != count:
        raise AssertionError("the edit %s reloaded the service" % " ".join(words))
    return done


def lines_of(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def transfer_records(tree):
    return [r.message for r in tree.log_records() if r.code == 2000100]


def cut_download(port):
    """A download the client cuts after its first bytes (the data connection
    closed, then ABOR): the server's record is of a failed transfer."""
    ftp = h.login(port, "alice", ALICE)
    ftp.voidcmd("TYPE I")
    connection = ftp.transfercmd("RETR big.bin")
    connection.recv(4096)
    connection.close()
    try:
        ftp.abort()
    except Exception:  # the 426 may come as an error reply
        pass
    ftp.close()


def check_transfer_log(results, tree, notify):
    big = os.urandom(8 << 20)
    h.write_file(os.path.join(tree.root, "alice", "big.bin"), big)
    status, _, err = reloaded(tree, notify, "settings", "set", "transfer-log", "xferlog")
    results.equal("transfer-log xferlog is taken (%s)" % err.strip(), status, 0)
    url = "ftp://alice:%s@%s:%d/" % (ALICE, h.HOST, tree.port)
    source = os.path.join(tree.base, "up load.txt")
    h.write_file(source, b"from curl\n" * 100)
    # (what a client does, direction, xferlog's type, complete, bytes)
    cases = [
        (["curl", "-sS", "-T", source, url + "up%20load.txt"], "i", "b", "c", 1000),
        (["curl", "-sS", "-o", os.devnull, url + "up%20load.txt"], "o", "b", "c", 1000),
        (["lftp", "-c", "set ftp:passive-mode on; open -u alice,%s -p %d %s; get -a up\\ load.txt -o %s"
          % (ALICE, tree.port, h.HOST, os.path.join(tree.base, "ascii.txt"))], "o", "a", "c", None),
    ]
    for words, direction, kind, completed, size in cases:
        done = subprocess.run(words, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT)
        results.equal("%s succeeds (%s)" % (words[0], done.stderr[-200:]), done.returncode, 0)
    cut_download(tree.port)
    h.wait_until(lambda: len(lines_of(os.path.join(tree.data, "log", "xferlog"))) >= 4, s.WAIT)
    lines = lines_of(os.path.join(tree.data, "log", "xferlog"))
    parsed = [XFERLOG.match(line) for line in lines]
    results.check("every line is xferlog's, with its seventeen fields", all(parsed) and len(parsed) == 4, lines)
    if not all(parsed) or len(parsed) != 4:
        return
    upload_path = os.path.join(os.path.realpath(tree.root), "alice", "up_load.txt")
    for match, (words, direction, kind, completed, size) in zip(parsed, cases):
        name = "%s's line" % words[0]
        results.equal(name + ": client, path (a blank as _), type, direction, account, status",
                      [match.group(i) for i in (2, 4, 5, 6, 7, 8, 9)],
                      [h.HOST, upload_path, kind, direction, "r", "alice", completed])
        if size is not None:
            results.equal(name + ": the bytes", int(match.group(3)), size)
    cut = parsed[3]
    results.check("the cut download is incomplete with fewer bytes than the file (%s)" % lines[3],
                  cut.group(6) == "o" and cut.group(9) == "i" and 0 < int(cut.group(3)) < len(big))
    records = transfer_records(tree)
    results.equal("each transfer is one record in the log", len(records), 4)
    results.check("the records name direction, result, account, path, bytes, seconds and address",
                  all(re.search(r"方向=\[(送信|受信)\] 結果=\[(完了|失敗)\] ユーザ=\[alice\] パス=\[.+\] "
                                r"バイト=\[\d+\] 秒=\[\d+\.\d{3}\] \[127\.0\.0\.1:\d+\]", r) for r in records)
                  and "結果=[失敗]" in records[3] and records[0].count("受信") == 1, records)

    status, _, _ = reloaded(tree, notify, "settings", "set", "transfer-log", "json")
    ftp = h.login(tree.port, "alice", ALICE)
    h.store(ftp, "json.bin", b"\x00" * 4321)
    ftp.quit()
    h.wait_until(lambda: lines_of(os.path.join(tree.data, "log", "transfers.jsonl")), s.WAIT)
    entries = [json.loads(line) for line in lines_of(os.path.join(tree.data, "log", "transfers.jsonl"))]
    results.equal("json: one object a transfer, with its facts named",
                  [{k: e[k] for k in ("account", "address", "command", "direction", "bytes", "result")}
                   for e in entries],
                  [{"account": "alice", "address": h.HOST, "command": "STOR", "direction": "upload", "bytes": 4321,
                    "result": "ok"}])
    results.check("json: the path on disk, seconds and UTC time",
                  entries and entries[0]["path"].endswith("/alice/json.bin") and entries[0]["seconds"] >= 0
                  and entries[0]["time"].endswith("Z"), entries)
    results.equal("xferlog stopped with the format", len(lines_of(os.path.join(tree.data, "log", "xferlog"))), 4)
    reloaded(tree, notify, "settings", "set", "transfer-log", "off")


def check_log_level(results, tree, notify):
    # (level, whether a login's INFO record is kept, whether a wrong password's WARN is)
    for level, info, warn in (("WARN", False, True), ("ERROR", False, False), ("DEBUG", True, True),
                              ("INFO", True, True)):
        status, _, err = reloaded(tree, notify, "settings", "set", "log-level", level)
        results.equal("log-level %s is taken (%s)" % (level, err.strip()), status, 0)
        logins, refusals = s.log_count(tree, 2000005), s.log_count(tree, 3000002)
        h.login(tree.port, "alice", ALICE).quit()
        results.equal("a wrong password is refused", h.login_code(h.connect(tree.port), "alice", "wrong"), "530")
        # The INFO record of the next login shows the two above are written.
        s.admin(tree, "settings", "set", "log-level", "INFO")
        marker = s.log_count(tree, 2000005)
        h.login(tree.port, "alice", ALICE).quit()
        s.wait_log(tree, 2000005, marker + 1)
        results.equal("at %s the login is kept: %s" % (level, info), s.log_count(tree, 2000005) - logins,
                      2 if info else 1)
        results.equal("at %s the refused login is kept: %s" % (level, warn), s.log_count(tree, 3000002) - refusals,
                      1 if warn else 0)
    rows = {(line.split() + [""])[0]: (line.split() + ["", ""])[1]
            for line in s.admin(tree, "settings", "show")[1].splitlines()}
    results.equal("settings show names the level", rows.get("log-level"), "INFO")


def owner_of(path):
    return os.stat(path).st_uid


def check_homes(results, tree, notify):
    # account add --make-dir: the folder below the root, the data folder's owner's.
    status, out, err = reloaded(tree, notify, "account", "add", "bob", "--dir", "/homes/${user}", "--make-dir",
                                "--password-stdin", password="bob-pw\n")
    home = os.path.join(tree.root, "homes", "bob")
    results.check("account add --make-dir makes the home (%s%s)" % (out, err), status == 0 and os.path.isdir(home))
    results.equal("... owned by the data folder's user", owner_of(home), owner_of(os.path.join(tree.data, "dat")))
    ftp = h.login(tree.port, "bob", "bob-pw")
    results.equal("bob logs in to it", ftp.pwd(), "/")
    ftp.quit()
    status, _, err = s.admin(tree, "account", "change", "bob", "--make-dir")
    results.check("--make-dir on account change needs a --folder-rule (%s)" % err.strip(),
                  status == 2 and "--make-dir" in err)

    # A missing home: refused and said so, until the setting makes it.
    reloaded(tree, notify, "account", "add", "carl", "--dir", "/carl", "--password-stdin", password="carl-pw\n")
    refused, missing = s.log_count(tree, 3000002), s.log_count(tree, 3000100)
    results.equal("carl's login without a home is refused", h.login_code(h.connect(tree.port), "carl", "carl-pw"),
                  "530")
    s.wait_log(tree, 3000100, missing + 1)
    record = [r.message for r in tree.log_records() if r.code == 3000100][-1]
    results.check("its record says the home is missing, naming it", "ユーザ=[carl] ディレクトリ=[/carl]" in record,
                  record)
    results.equal("... not as a wrong password", s.log_count(tree, 3000002), refused)
    results.check("... in the security log too", any(r.code == 3000100 for r in tree.log_records(
        tree.security_log_path)))
    status, _, _ = reloaded(tree, notify, "settings", "set", "make-home", "on")
    ftp = h.login(tree.port, "carl", "carl-pw")
    h.store(ftp, "first.txt", b"first login")
    ftp.quit()
    made = os.path.join(tree.root, "carl")
    results.check("with make-home on, the first login makes the home", os.path.isfile(os.path.join(made, "first.txt")))
    results.equal("... the server's user's", owner_of(made), os.geteuid())
    results.equal("... and records it", s.log_count(tree, 2000101), 1)
    reloaded(tree, notify, "settings", "set", "make-home", "off")


def snapshot(tree):
    files = {}
    for folder in ("cnf", "dat"):
        for name in os.listdir(os.path.join(tree.data, folder)):
            path = os.path.join(tree.data, folder, name)
            if os.path.isfile(path) and not name.endswith((".lock", ".run")):
                with open(path, "rb") as f:
                    files[path] = f.read()
    return files


def check_refusals(results, tree, notify):
    a_file = os.path.join(tree.base, "a-file")
    h.write_file(a_file, b"not a folder")
    # (words, a text of the message)
    cases = [
        (["settings", "set", "root", "/nonexistent"], "no folder that exists: /nonexistent"),
        (["settings", "set", "root", a_file], "no folder that exists: " + a_file),
        (["settings", "set", "root", "/"], "root"),
        (["settings", "set", "log-level", "LOUD"], "TRACE|DEBUG|INFO|WARN|ERROR|FATAL"),
        (["settings", "set", "transfer-log", "csv"], "off|xferlog|json"),
        (["rule", "add", "x", "login", "--code", "421", "--address", "300.1.1.1"], "300.1.1.1"),
        (["rule", "add", "x", "login", "--code", "421", "--address", "::ffff:1.2.3.4/64"], "::ffff:1.2.3.4/64"),
        (["rule", "add", "x", "login", "--code", "421", "--address", "192.0.2.1/24"], "a network with its prefix length"),
    ]
    for words, text in cases:
        before = snapshot(tree)
        status, _, err = s.admin(tree, *words)
        name = " ".join(words)
        results.check("%s ends 2 with its message (%s)" % (name, err.strip()),
                      status == 2 and err.startswith("orva-ftpd-admin: ") and text in err)
        results.check("%s leaves every file as it was" % name, snapshot(tree) == before)
    # A folder the service's user may not enter: the admin command runs as
    # the data folder's owner, here nobody, where root's folder is closed.
    if os.geteuid() == 0:
        results.run("a root the service's user may not enter", check_closed_root, results, tree)

    # A rule written by hand with an address that is none: not applied
    # (alice still logs in), and said once however often it is met.
    with open(tree.failure_path, encoding="cp932") as f:
        text = f.read()
    rule = ("<failure id=\"90\"><isEnable>TRUE</isEnable><name>typo</name><condUserName/><condTime>0</condTime>"
            "<condIpAddress>300.1.1.1</condIpAddress><requestType>1</requestType><method/><option/>"
            "<responseType>0</responseType><code>421</code><message>busy</message><createUid>0</createUid>"
            "<createDate/><updateUid>0</updateUid><updateDate/></failure>")
    with open(tree.failure_path, "w", encoding="cp932") as f:
        f.write(text.replace("</failures>", rule + "</failures>"))
    tree.service.signal(signal.SIGHUP)
    notify.wait_for("READY=1")
    for _ in range(2):
        ftp = h.login(tree.port, "alice", ALICE)
        results.equal("a rule whose address is none is not applied", ftp.pwd(), "/")
        ftp.quit()
    records = [r.message for r in tree.log_records() if r.code == 4000100]
    results.check("... and recorded once, naming it", len(records) == 1 and "アドレス=[300.1.1.1]" in records[0],
                  records)


def check_closed_root(results, tree):
    scratch = tempfile.mkdtemp(prefix="orva-closed-root-")
    try:
        os.chmod(scratch, 0o755)
        data = os.path.join(scratch, "data")
        # The running service's admin API socket is no file to copy.
        shutil.copytree(tree.data, data, ignore=shutil.ignore_patterns("*.sock"))
        closed = os.path.join(scratch, "closed")
        os.makedirs(closed, 0o700)
        nobody = pwd.getpwnam("nobody")
        for place, folders, files in os.walk(data):
            for name in folders + files + [""]:
                os.chown(os.path.join(place, name), nobody.pw_uid, nobody.pw_gid)
        status, _, err = s.admin(tree, "--data-dir", data, "settings", "set", "root", closed)
        results.check("a root nobody may enter is refused for nobody's data folder (%s)" % err.strip(),
                      status == 2 and "may not enter the FTP root: " + closed in err)
        os.chown(closed, nobody.pw_uid, nobody.pw_gid)
        status, _, err = s.admin(tree, "--data-dir", data, "settings", "set", "root", closed)
        results.equal("... and taken once it may (%s)" % err.strip(), status, 0)
    finally:
        shutil.rmtree(scratch)


def main():
    options = s.parse_arguments()
    for program in ("curl", "lftp"):
        if shutil.which(program) is None:
            print("skipped: no %s here" % program)
            return 77
    results = h.Results("service_logs")
    tree = h.Tree(options, [h.Account("alice", ALICE, "/alice")])
    notify = None
    service = None
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        s.install_programs(tree, options)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        tree.service = service
        notify.wait_for("READY=1")
        results.run("the transfer log", check_transfer_log, results, tree, notify)
        results.run("the log level", check_log_level, results, tree, notify)
        results.run("home folders", check_homes, results, tree, notify)
        results.run("settings and rules that cannot work", check_refusals, results, tree, notify)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        if service is not None and service.process.poll() is None:
            service.stop()
        if notify is not None:
            notify.close()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
