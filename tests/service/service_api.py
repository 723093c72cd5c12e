"""The running server's admin API and what it ends, with real clients: the
service from an installed tree, curl --unix-socket on the data folder's
dat/orva-ftpd-api.sock, orva-ftpd-admin's status and session commands,
Python's ftplib for the FTP sessions and promtool for /metrics.

An account disabled or removed, given another home by the admin command
(an edit the service takes at once), or changed in account.xml and
reloaded through POST /reload ends its open session: the client reads 421
and the log names the account and why. The
API lists sessions and ends them by id, account or address; it refuses an
unknown id, a method a path does not serve and a path it does not know,
each with a record naming who asked; a user other than the server's own
cannot reach the socket (0600), and one let in anyway is refused by its
peer credentials. /metrics is clean for promtool after transfers, a failed
login and a refused one. The window's server serves the API too, but
reloads nothing through it. Bans are listed, made and lifted through
/bans, and /metrics counts them and the connections they and the
per-address limit refused.

GET /accounts answers each account's policy as account show prints it,
without a password or its hash, from the counts the server keeps (one
account's own answer counts its home now), and a rescan corrects the count
of a quota the server keeps. An account given an expiry in the past, addresses
its session is outside or TLS its clear session lacks ends that session
too; one whose expiry date passes while it is logged in ends at its next
command."""

import ftplib
import hashlib
import io
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time

import serviceharness as s
from serviceharness import h

PASSWORD = "pw-of-%s"
# The accounts, each ended by one route below.
NAMES = ("alice", "bob", "carol", "dave", "erin", "frank", "gina", "hank", "ivan", "judy", "kim")
SOCKET = os.path.join("dat", "orva-ftpd-api.sock")
DEFENDER = {"allowList": "127.0.0.1", "perAddressLimit": 2}
# libfaketime, which moves a process's calendar as a file it reads says.
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


def accounts(skip=()):
    return [h.Account(name, PASSWORD % name, "/" + name) for name in NAMES if name not in skip]


def socket_path(tree):
    return os.path.join(tree.data, SOCKET)


def curl(tree, method, target, user=None, base=None, headers=(), data=None):
    """curl on the API's socket (or at base, a URL's start, on TCP): (HTTP
    status, body as text); status 0 when curl had no answer (its exit
    status is in the body then). data: a JSON body."""
    where = ["--unix-socket", socket_path(tree), "http://localhost" + target] if base is None else \
        ["-k", base + target]
    if data is not None:
        headers = tuple(headers) + ("Content-Type: application/json",)
    command = ["curl", "-sS", "-X", method, "-o", "-", "-w", "\n%{http_code}"] + \
        [word for header in headers for word in ("-H", header)] + \
        (["--data-binary", data] if data is not None else []) + where
    if user is not None:
        command = ["setpriv", "--reuid=%s" % user, "--regid=%s" % user, "--clear-groups"] + command
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT)
    if done.returncode != 0:
        return 0, "curl %d: %s" % (done.returncode, done.stderr.decode(errors="replace"))
    body, _, code = done.stdout.decode().rpartition("\n")
    return int(code), body


def curl_json(tree, method, target, data=None):
    code, body = curl(tree, method, target, data=data)
    return code, json.loads(body) if body.strip().startswith("{") else body


def session_of(tree, name):
    """The API's entry of the account's session (None when there is none)."""
    _, listing = curl_json(tree, "GET", "/sessions")
    for session in listing["sessions"]:
        if session["account"] == name:
            return session
    return None


def ended_with_421(ftp):
    """Reads what the server sends unasked: the 421 of a session ended from
    outside. The text of any other reply, or of the connection's end."""
    try:
        return ftp.getresp()
    except ftplib.error_temp as error:
        return str(error)
    except (EOFError, OSError) as error:
        return "ended without a reply: %r" % error


def ended_records(tree, name):
    return [r.message for r in tree.log_records() if r.code == 2000060 and "ユーザ=[%s]" % name in r.message]


def check_revocation(results, tree, notify):
    """Each way an account loses its access ends its open session."""
    def with_admin(*words):
        def act():
            status, out, err = s.admin(tree, *words)
            results.equal("%s (%s%s)" % (" ".join(words), out, err), status, 0)
        return act

    def by_reload():
        # account.xml changed by hand, taken by the API's reload.
        # Only the accounts still used: each costs its password's hash.
        tree._write_accounts(accounts(skip=("dave", "alice", "bob", "erin", "hank", "ivan", "judy")) +
                             [h.Account("erin", PASSWORD % "erin", "/erin-new")])
        code, answer = curl_json(tree, "POST", "/reload")
        results.equal("POST /reload is accepted (%s)" % answer, code, 202)
        notify.wait_for("READY=1")

    cases = (
        ("alice", "disabled by the admin command", with_admin("account", "disable", "alice"), "無効"),
        ("bob", "removed by the admin command", with_admin("account", "remove", "bob"), "削除"),
        ("erin", "given another home by the admin command",
         with_admin("account", "change", "erin", "--dir", "/erin-new"), "ホームディレクトリ"),
        ("hank", "given an expiry in the past", with_admin("account", "change", "hank", "--expires", "2020-01-01"),
         "有効期限"),
        ("ivan", "allowed only from addresses its own is outside",
         with_admin("account", "change", "ivan", "--allow-from", "192.0.2.0/24,2001:db8::/32"), "接続元アドレス"),
        ("judy", "made to require TLS while its session runs in clear",
         with_admin("account", "change", "judy", "--require-tls", "on"), "TLS"),
        ("dave", "removed from account.xml and reloaded", by_reload, "削除"),
    )
    for name, _, _, _ in cases:
        os.makedirs(os.path.join(tree.root, name + "-new"), exist_ok=True)
    for name, how, act, reason in cases:
        ftp = h.login(tree.port, name, PASSWORD % name)
        ftp.mkd("made-before")
        act()
        reply = ended_with_421(ftp)
        results.check("%s's open session is ended with 421 when %s" % (name, how), reply.startswith("421"), reply)
        ftp.close()
        records = ended_records(tree, name)
        results.check("the log names %s and why (%s)" % (name, reason),
                      len(records) == 1 and reason in records[0], records)
    # Ended in the middle of a download the client does not read: the
    # transfer fails and the session ends all the same.
    with open(os.path.join(tree.root, "gina", "big.bin"), "wb") as f:
        f.truncate(256 * 1024 * 1024)
    gina = h.login(tree.port, "gina", PASSWORD % "gina")
    gina.voidcmd("TYPE I")
    data = gina.transfercmd("RETR big.bin")
    with_admin("account", "disable", "gina")()
    replies = []
    while not replies or not replies[-1].startswith(("421", "ended")):
        replies.append(ended_with_421(gina))
    results.check("a session ended mid-transfer tells the transfer failed, then 421",
                  replies[-1].startswith("421") and all(r[:3] in ("426", "421") for r in replies), replies)
    data.close()
    gina.close()
    records = ended_records(tree, "gina")
    results.check("the log names gina and why", len(records) == 1 and "無効" in records[0], records)
    security = [r.message for r in tree.log_records(tree.security_log_path)
                if r.code == 2000060 and "管理API" not in r.message]
    results.check("the security log has every one of them", len(security) == len(cases) + 1, security)
    # carol's home did not change, so her session goes on.
    carol = h.login(tree.port, "carol", PASSWORD % "carol")
    results.equal("an account whose access did not change keeps its session", carol.pwd(), "/")
    carol.quit()
    # Limits that still admit the session leave it open.
    carol = h.login(tree.port, "carol", PASSWORD % "carol")
    with_admin("account", "change", "carol", "--allow-from", "192.0.2.0/24,127.0.0.0/8", "--expires", "2099-12-31")()
    results.equal("an account whose new limits still admit its session keeps it", carol.pwd(), "/")
    carol.quit()


def show_fields(tree, name):
    """orva-ftpd-admin account show NAME as (key, value) pairs."""
    code, out, err = s.admin(tree, "account", "show", name)
    if code != 0:
        raise RuntimeError("account show %s: %s" % (name, err))
    return [tuple(line.split(": ", 1)) for line in out.splitlines()]


def stored_passwords(tree):
    """The password field of every account in account.xml, as stored."""
    return [element.text for element in h.parse_xml(tree.account_path).iter("password") if element.text]


def check_accounts(results, tree, notify):
    """GET /accounts and /accounts/NAME answer each account's status, home,
    policy and usage: the fields account show prints, never a password or
    its hash; a rescan corrects the count a running server keeps."""
    keys = tempfile.mkdtemp()
    key = os.path.join(keys, "kim")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "kim-desk", "-f", key], check=True,
                   stdin=subprocess.DEVNULL)
    fingerprint = subprocess.run(["ssh-keygen", "-l", "-f", key + ".pub"], stdout=subprocess.PIPE,
                                 check=True).stdout.decode().split()[1]
    policy = ("--deny", "delete,rmdir", "--folder-rule", "/inbox=list,upload", "--download-limit", "100",
              "--upload-limit", "50", "--max-sessions", "3", "--allow-from", "127.0.0.0/8,::1",
              "--quota-bytes", "4K", "--quota-files", "10", "--expires", "2099-12-31", "--require-tls", "off",
              "--add-key", key + ".pub", "--ssh-methods", "publickey")
    code, out, err = s.admin(tree, "account", "change", "kim", *policy)
    shutil.rmtree(keys)
    results.equal("the admin command sets kim's policy (%s)" % err, code, 0)

    code, listing = curl_json(tree, "GET", "/accounts")
    results.equal("GET /accounts answers 200", code, 200)
    results.equal("it lists every account", sorted(a["name"] for a in listing["accounts"]), sorted(NAMES))
    code, kim = curl_json(tree, "GET", "/accounts/kim")
    results.equal("GET /accounts/kim answers 200", code, 200)
    listed = [a for a in listing["accounts"] if a["name"] == "kim"][0]
    results.equal("it is kim's entry of the list", dict(kim, usage=None), listed)
    results.check("the list counts no home the server keeps no count for (kim has no session yet)",
                  listed["usage"] is None and kim["usage"] == {"bytes": 0, "files": 0, "kept": False}, (listed, kim))
    expected = {
        "name": "kim", "status": "enabled", "home": "/kim", "dir": "/kim", "login_dir": "",
        "deny": ["delete", "rmdir"], "folder_rules": [{"path": "/inbox", "allow": ["list", "upload"]}],
        "download_limit": 100, "upload_limit": 50, "max_sessions": 3, "allow_from": ["127.0.0.0/8", "::1"],
        "quota_bytes": 4096, "quota_files": 10, "expires": "2099-12-31", "require_tls": False,
        "ssh_keys": [{"type": "ssh-ed25519", "fingerprint": fingerprint, "comment": "kim-desk"}],
        "ssh_methods": "publickey",
    }
    results.equal("it holds the status, home and every field of the policy",
                  {key: kim.get(key) for key in expected}, expected)
    shown = {key.replace("-", "_") for key, _ in show_fields(tree, "kim")} - {"usage_bytes", "usage_files"}
    answered = set(kim) - {"home", "usage"}
    results.equal("it answers the fields account show prints", answered,
                  (shown - {"folder_rule", "ssh_key", "mount"}) | {"folder_rules", "ssh_keys", "mounts"})
    code, carol = curl_json(tree, "GET", "/accounts/carol")
    results.check("an account without a policy denies nothing and limits nothing",
                  carol["deny"] == [] and carol["folder_rules"] == [] and carol["quota_bytes"] == 0 and
                  carol["expires"] == "" and carol["require_tls"] is False, carol)
    _, body = curl(tree, "GET", "/accounts")
    hashes = stored_passwords(tree)
    results.check("account.xml holds a password for each account", len(hashes) == len(NAMES), hashes)
    results.check("no password, hash or password field is answered",
                  not re.search(r'"password[^"]*"\s*:', body) and not any(stored in body for stored in hashes) and
                  not any(PASSWORD % name in body for name in NAMES), body[:400])

    for method, target, status in (("GET", "/accounts/nobody", 404), ("DELETE", "/accounts", 405),
                                   ("PUT", "/accounts/kim", 405), ("GET", "/accounts/kim/rescan", 405),
                                   ("POST", "/accounts/nobody/rescan", 404)):
        code, answer = curl_json(tree, method, target)
        results.equal("%s %s is refused (%s)" % (method, target, answer), code, status)

    # kim's first login counts the home; a file put there by hand is not in
    # the count until a rescan.
    os.makedirs(os.path.join(tree.root, "kim", "inbox"), exist_ok=True)
    ftp = h.login(tree.port, "kim", PASSWORD % "kim")
    _, kim = curl_json(tree, "GET", "/accounts/kim")
    results.equal("the usage is the count the server keeps (the folder inbox is no file)", kim["usage"],
                  {"bytes": 0, "files": 0, "kept": True})
    _, listing = curl_json(tree, "GET", "/accounts")
    results.equal("the list answers it from the kept count",
                  [a["usage"] for a in listing["accounts"] if a["name"] == "kim"], [kim["usage"]])
    with open(os.path.join(tree.root, "kim", "by-hand.bin"), "wb") as f:
        f.write(b"h" * 3000)
    _, kim = curl_json(tree, "GET", "/accounts/kim")
    results.equal("a file put by hand is not in the kept count", kim["usage"]["bytes"], 0)
    code, out, err = s.admin(tree, "account", "rescan", "kim")
    results.check("account rescan counts the home again and corrects the server's count (%s)" % err,
                  code == 0 and "usage-bytes: 3000\nusage-files: 1\n" in out and "from 0 bytes in 0 files" in out,
                  out)
    _, kim = curl_json(tree, "GET", "/accounts/kim")
    results.equal("the server keeps the new count", kim["usage"], {"bytes": 3000, "files": 1, "kept": True})
    records = [r.message for r in tree.log_records() if r.code == 2000120]
    results.check("the rescan is recorded with the account and both counts",
                  len(records) == 1 and "kim" in records[0] and "3000" in records[0], records)
    # The open session meets the corrected count: 4096 - 3000 bytes fit.
    ftp.voidcmd("TYPE I")
    results.equal("an upload of the open session stops at the corrected quota with 552",
                  h.store_code(ftp, "after.bin", b"u" * 3000), "552")
    results.equal("the part that fits is kept", os.path.getsize(os.path.join(tree.root, "kim", "after.bin")),
                  4096 - 3000)
    ftp.quit()
    code, answer = curl_json(tree, "POST", "/accounts/carol/rescan")
    results.check("POST /accounts/NAME/rescan of an account without a quota counts and keeps nothing",
                  code == 200 and answer["kept"] is False and answer["before"] is None, answer)


def check_status(results, tree):
    code, status = curl_json(tree, "GET", "/status")
    results.equal("GET /status answers 200", code, 200)
    results.equal("it says the mode and state", (status["mode"], status["state"]), ("service", "running"))
    results.check("it lists the FTP listener with its port",
                  {"name": "ftp", "port": tree.port} in status["listeners"], status)
    results.check("it says the store and TLS", status["store"]["accounts"] == len(NAMES) and
                  status["tls"]["offered"] is False, status)
    results.equal("the data folder is a Linux path", status["store"]["data_dir"], tree.data)
    results.check("it names the node: host, machine id, every address, the port",
                  status["node"].endswith("@*:%d" % tree.port), status)
    code, out, err = s.admin(tree, "status")
    results.equal("orva-ftpd-admin status (%s)" % err, code, 0)
    results.check("it shows the listener, the mode and the node",
                  "ftp on port %d" % tree.port in out and "service" in out and
                  "node:      %s\n" % status["node"] in out, out)
    results.check("the data folder as Linux writes it, and TLS off as off",
                  "data:      %s\n" % tree.data in out and "C:\\" not in out and "tls:       off\n" in out, out)
    results.equal("by default the API listens on its socket alone", s.log_count(tree, 2000062), 1)
    mode = os.stat(socket_path(tree)).st_mode & 0o777
    results.equal("the socket is its owner's alone", oct(mode), oct(0o600))


def check_sessions(results, tree):
    alice = h.login(tree.port, "frank", PASSWORD % "frank")
    alice.storbinary("STOR listed.bin", io.BytesIO(b"x" * 1000))
    code, listing = curl_json(tree, "GET", "/sessions")
    results.equal("GET /sessions answers 200", code, 200)
    entry = session_of(tree, "frank")
    results.check("it lists the session with its account, address, listener and last command",
                  entry is not None and entry["address"] == h.HOST and entry["listener"] == "ftp" and
                  entry["command"] in ("STOR", "TYPE", "PASV", "EPSV") and entry["tls"] is False, listing)
    code, out, err = s.admin(tree, "session", "list")
    results.check("session list shows a table with the session (%s)" % err,
                  code == 0 and out.startswith("ID ") and re.search(r"\n%d +frank +127\.0\.0\.1" % entry["id"], out),
                  out)
    code, out, err = s.admin(tree, "session", "list", "--json")
    results.check("session list --json is the API's JSON (%s)" % err,
                  code == 0 and any(e["account"] == "frank" for e in json.loads(out)["sessions"]), out)
    code, out, err = s.admin(tree, "session", "kill", str(entry["id"]))
    results.check("session kill ID ends it (%s)" % err, code == 0 and "ended session %d" % entry["id"] in out, out)
    reply = ended_with_421(alice)
    results.check("the client reads 421", reply.startswith("421"), reply)
    alice.close()
    records = [r.message for r in tree.log_records() if r.code == 2000060 and "frank" in r.message]
    results.check("the record says the admin API ended it and who asked",
                  records and "管理API" in records[-1] and "uid=%d" % os.getuid() in records[-1], records)

    for words, query in ((("--user", "frank"), "account"), (("--address", h.HOST), "address")):
        ftp = h.login(tree.port, "frank", PASSWORD % "frank")
        code, out, err = s.admin(tree, "session", "kill", *words)
        results.check("session kill %s ends the session (%s)" % (" ".join(words), err),
                      code == 0 and "ended session" in out and "frank" in out, out)
        reply = ended_with_421(ftp)
        results.check("its client reads 421 (by %s)" % query, reply.startswith("421"), reply)
        ftp.close()


def check_refusals(results, tree):
    before = len([r for r in tree.log_records() if r.code == 3000071])
    cases = (
        ("DELETE", "/sessions/999999999", 404, "no session with id"),
        ("DELETE", "/sessions/abc", 404, "no session with id"),
        ("DELETE", "/sessions", 400, "account= or address="),
        ("PUT", "/sessions", 405, "not allowed"),
        ("GET", "/reload", 405, "not allowed"),
        ("GET", "/nothing-here", 404, "no such resource"),
    )
    for method, target, status, text in cases:
        code, answer = curl_json(tree, method, target)
        results.check("%s %s is refused with %d" % (method, target, status),
                      code == status and text in answer.get("error", ""), (code, answer))
    refused = [r.message for r in tree.log_records() if r.code == 3000071][before:]
    results.check("each refusal is recorded with who asked",
                  len(refused) == len(cases) and all("uid=%d" % os.getuid() in m for m in refused), refused)
    code, out, err = s.admin(tree, "session", "kill", "999999999")
    results.check("session kill of an unknown id ends with status 1 and says so",
                  code == 1 and "no session with id" in err, (code, out, err))


def check_other_user(results, tree):
    """A process of another user: the socket's mode keeps it out; let in by
    a wider mode, its peer credentials are refused."""
    if os.getuid() != 0 or shutil.which("setpriv") is None:
        print("SKIP other user: needs root and setpriv")
        return
    nobody = pwd.getpwnam("nobody").pw_uid
    code, body = curl(tree, "GET", "/status", user=nobody)
    results.check("another user cannot connect to the socket", code == 0, (code, body))
    # The folders down to the socket opened for the trial only.
    opened = []
    folder = socket_path(tree)
    while True:
        folder = os.path.dirname(folder)
        if folder in ("/", ""):
            break
        mode = os.stat(folder).st_mode
        if mode & 0o001 == 0:
            opened.append((folder, mode))
            os.chmod(folder, mode | 0o001)
    os.chmod(socket_path(tree), 0o666)
    try:
        code, body = curl(tree, "GET", "/sessions", user=nobody)
        results.equal("let in, another user's request is refused by its credentials (%s)" % body, code, 403)
        refused = [r.message for r in tree.log_records() if r.code == 3000071]
        results.check("the refusal names the user",
                      refused and "uid=%d" % nobody in refused[-1] and "/sessions" in refused[-1], refused)
    finally:
        os.chmod(socket_path(tree), 0o600)
        for folder, mode in opened:
            os.chmod(folder, mode)


def checked_metrics(results, tree):
    """GET /metrics, checked by promtool: its text, and a function giving
    a series' value (-1 when it is not there)."""
    code, text = curl(tree, "GET", "/metrics")
    results.equal("GET /metrics answers 200", code, 200)
    checked = subprocess.run(["promtool", "check", "metrics"], input=text.encode(), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=s.WAIT)
    results.check("promtool check metrics finds nothing", checked.returncode == 0 and not checked.stdout.strip(),
                  checked.stdout.decode(errors="replace"))

    series = [line for line in text.splitlines() if line and not line.startswith("#")]
    results.check("every series carries the node's name first",
                  series and all(re.match(r'^[a-z_]+\{node="[^"]+"', line) for line in series), series[:3])
    # The series as the rest of the checks name them: without the node.
    plain = re.sub(r'\{node="[^"]*"\}', "", re.sub(r'\{node="[^"]*",', "{", text))

    def value(name):
        match = re.search("^" + re.escape(name) + r" (\d+)$", plain, re.M)
        return int(match.group(1)) if match else -1

    return text, value


def check_metrics(results, tree):
    ftp = h.login(tree.port, "carol", PASSWORD % "carol")
    ftp.storbinary("STOR metered.bin", io.BytesIO(b"m" * 5000))
    ftp.retrbinary("RETR metered.bin", lambda data: None)
    ftp.quit()
    failed = h.connect(tree.port)
    results.check("a wrong password is refused", h.login_code(failed, "carol", "wrong") == "530")
    text, value = checked_metrics(results, tree)
    results.check("uploads and downloads are counted with their bytes",
                  value('orva_ftpd_transferred_files_total{listener="ftp",direction="in"}') >= 2 and
                  value('orva_ftpd_transferred_files_total{listener="ftp",direction="out"}') >= 1 and
                  value('orva_ftpd_transferred_bytes_total{listener="ftp",direction="out"}') >= 5000, text)
    results.check("transfers by command and result",
                  value('orva_ftpd_transfers_total{listener="ftp",command="RETR",result="ok"}') >= 1, text)
    results.check("logins ok and failed",
                  value('orva_ftpd_logins_total{listener="ftp",result="failed"}') >= 1 and
                  value('orva_ftpd_logins_total{listener="ftp",result="ok"}') >= 4, text)
    results.check("sessions now and in all",
                  value('orva_ftpd_sessions{listener="ftp"}') >= 0 and
                  value('orva_ftpd_sessions_total{listener="ftp"}') >= 5, text)
    for family in ("orva_ftpd_tls_handshakes_total", "orva_ftpd_refused_connections_total"):
        results.check("the family %s is there before its first count" % family, "# TYPE %s counter" % family in text)


def greeted_from(tree, source):
    """True when a connection from the source is greeted, False when the
    server closes it unanswered."""
    raw = h.Raw(tree.port, source=source)
    try:
        return raw.reply()[0] == "220"
    except (EOFError, ConnectionResetError):
        return False
    finally:
        raw.close()


def check_bans(results, tree):
    """GET, POST and DELETE /bans on the running defender: a ban takes
    effect at the next connection and is lifted by the client's own
    address (its prefix's too); what they may not do is refused."""
    code, listing = curl_json(tree, "GET", "/bans")
    results.equal("GET /bans with none", (code, listing), (200, {"bans": []}))
    code, made = curl_json(tree, "POST", "/bans", data=json.dumps({"address": "127.0.3.3", "seconds": 600}))
    results.check("POST /bans bans an address for its seconds",
                  code == 201 and made["ban"]["address"] == "127.0.3.3" and made["ban"]["causes"] == "管理者", made)
    results.check("its next connection is closed unanswered", not greeted_from(tree, "127.0.3.3"))
    results.check("with one record of the ban",
                  len([r for r in tree.log_records() if r.code == 3000080 and "[127.0.3.3]" in r.message]) == 1)
    code, made = curl_json(tree, "POST", "/bans", data=json.dumps({"address": "2001:db8:1:2::/64"}))
    results.check("without seconds, for the first ban's time",
                  code == 201 and made["ban"]["repeat"] == 1 and made["ban"]["score"] == 0, made)
    curl_json(tree, "POST", "/bans", data=json.dumps({"address": "127.0.4.0/24", "seconds": 60}))
    code, listing = curl_json(tree, "GET", "/bans")
    results.equal("GET /bans lists them",
                  sorted((b["address"], b["score"]) for b in listing.get("bans", [])),
                  [("127.0.3.3", 0), ("127.0.4.0/24", 0), ("2001:db8:1:2::/64", 0)])
    results.check("each with its causes and times",
                  all(set(b) >= {"causes", "since", "until", "repeat"} for b in listing["bans"]), listing)
    lifts = (("/bans/2001:db8:1:2::77", ["2001:db8:1:2::/64"]),
             ("/bans/127.0.4.0/24", ["127.0.4.0/24"]),
             ("/bans/127.0.3.3", ["127.0.3.3"]))
    for target, lifted in lifts:
        code, answer = curl_json(tree, "DELETE", target)
        results.equal("DELETE %s lifts %s, and says so as the admin command does" % (target, lifted), (code, answer),
                      (200, {"lifted": lifted, "told": ["%s no longer banned" % each for each in lifted],
                             "warnings": []}))
    results.check("the lifted address is greeted again", greeted_from(tree, "127.0.3.3"))
    results.check("the lift's record",
                  any(r.code == 2000080 and "[127.0.3.3]" in r.message for r in tree.log_records()))
    before = len([r for r in tree.log_records() if r.code == 3000071])
    refusals = (
        ("DELETE", "/bans/127.0.3.3", None, 404, "no ban of"),
        ("POST", "/bans", "not json", 400, "JSON naming the address"),
        ("POST", "/bans", json.dumps({"address": "nowhere"}), 400, "not an address"),
        ("POST", "/bans", json.dumps({"address": "127.0.3.4", "seconds": 0}), 400, "seconds"),
        ("PUT", "/bans", None, 405, "not allowed"),
        ("PUT", "/bans/127.0.3.3", None, 405, "not allowed"),
    )
    for method, target, data, status, text in refusals:
        code, answer = curl_json(tree, method, target, data=data)
        results.check("%s %s %s is refused with %d" % (method, target, data or "", status),
                      code == status and text in answer.get("error", ""), (code, answer))
    refused = [r.message for r in tree.log_records() if r.code == 3000071][before:]
    results.equal("each refusal is recorded", len(refused), len(refusals))
    code, listing = curl_json(tree, "GET", "/bans")
    results.equal("nothing banned after them", listing, {"bans": []})
    code, out, err = s.admin(tree, "ban", "list")
    results.check("orva-ftpd-admin ban list reads the same list", code == 0 and "127.0.3.3" not in out, (out, err))


def check_defender_metrics(results, tree):
    """The bans now and made, and the connections refused because banned
    or over the per-address limit, as /metrics shows them to promtool."""
    curl_json(tree, "POST", "/bans", data=json.dumps({"address": "127.0.5.5", "seconds": 600}))
    results.check("a banned address is refused", not greeted_from(tree, "127.0.5.5"))
    held = [h.Raw(tree.port, source="127.0.6.6") for _ in range(DEFENDER["perAddressLimit"] + 1)]
    try:
        codes = [raw.reply()[0] for raw in held]
        results.equal("one session over the per-address limit is refused", codes,
                      ["220"] * DEFENDER["perAddressLimit"] + ["421"])
    finally:
        for raw in held:
            raw.close()
    text, value = checked_metrics(results, tree)
    results.equal("the bans in force now", value("orva_ftpd_bans"), 1)
    results.check("the bans made by the administrator", value('orva_ftpd_bans_total{by="administrator"}') >= 4, text)
    results.check("connections refused because banned",
                  value('orva_ftpd_refused_connections_total{listener="ftp",cause="banned"}') >= 2, text)
    results.equal("connections refused by the per-address limit",
                  value('orva_ftpd_refused_connections_total{listener="ftp",cause="per-address-limit"}'), 1)
    curl_json(tree, "DELETE", "/bans/127.0.5.5")


def check_every_request_recorded(results, tree):
    answered = [r.message for r in tree.log_records() if r.code == 2000061]
    results.check("every answered request is recorded with who asked",
                  answered and all("uid=" in m and "pid=" in m for m in answered) and
                  any("/metrics" in m for m in answered) and any("/status" in m for m in answered), answered[-5:])


def check_tcp(results, options):
    """The TCP listener: off by default, on by the settings with a token
    that orva-ftpd-admin makes and keeps only as its SHA-256; TLS only, and
    a request without the token (or with another) is refused."""
    tree = h.Tree(options, accounts(), tls={})
    service = None
    notify = None
    try:
        port, token, (code, out, err) = tcp_api_on(results, tree, options)
        results.check("api-token prints a new token (%s)" % err, code == 0 and re.fullmatch("[0-9a-f]{64}", token), out)
        stored = tree.network_values().get("apiTokenHash")
        results.equal("only its SHA-256 is stored", stored, hashlib.sha256(token.encode()).hexdigest())
        for folder, _, files in os.walk(tree.data):
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    results.check("the token is in no file (%s)" % name, token.encode() not in f.read())
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        s.wait_log(tree, 2000062, 1)
        not_listening = [r.message for r in tree.log_records() if r.code == 3000070]
        results.check("the TCP listener listens", not not_listening, not_listening)
        s.wait_log(tree, 2000062, 2)
        base = "https://%s:%d" % (h.HOST, port)
        code, body = curl(tree, "GET", "/status", base=base, headers=["Authorization: Bearer " + token])
        results.check("with its token another host gets /status over TLS (%s)" % body,
                      code == 200 and json.loads(body)["mode"] == "service")
        for name, headers in (("without a token", []), ("with another token", ["Authorization: Bearer " + "0" * 64]),
                              ("with another scheme", ["Authorization: Basic " + token])):
            code, body = curl(tree, "GET", "/sessions", base=base, headers=headers)
            results.check("a request %s is refused with 401" % name, code == 401, (code, body))
        code, body = curl(tree, "GET", "/status", base="http://%s:%d" % (h.HOST, port),
                          headers=["Authorization: Bearer " + token])
        results.check("clear text gets no answer", code == 0, (code, body))
        refused = [r.message for r in tree.log_records() if r.code == 3000071]
        results.check("each refusal is recorded with the client's address",
                      len(refused) == 3 and all("要求元=[%s:" % h.HOST in m for m in refused), refused)
        results.check("the token never reaches the log", token not in tree.log_text().decode("cp932", "replace"))
        results.equal("the service stops cleanly with both listeners", service.stop(), 0)
    finally:
        if service is not None and service.process.poll() is None:
            service.stop()
        if notify is not None:
            notify.close()
        tree.cleanup()


def tcp_api_on(results, tree, options):
    """The tree installed with the TCP listener turned on at 127.0.0.1 and
    a token made: (port, token, what api-token said)."""
    s.install_programs(tree, options)
    tree.write_config()
    port = h.free_port()
    code, out, err = s.admin(tree, "settings", "set", "api-tcp", "on", "api-tcp-address", h.HOST,
                             "api-tcp-port", str(port))
    results.equal("the settings turn the TCP listener on (%s)" % err, code, 0)
    code, out, err = s.admin(tree, "api-token")
    return port, out.split("\n")[0], (code, out, err)


def start_tcp_api(results, tree, options):
    """The tree's service with the TCP listener on 127.0.0.1: (service,
    notify, token, base URL)."""
    port, token, _ = tcp_api_on(results, tree, options)
    notify = s.NotifySocket(tree.base)
    service = s.Service(tree, notify)
    notify.wait_for("READY=1")
    s.wait_log(tree, 2000062, 2)
    return service, notify, token, "https://%s:%d" % (h.HOST, port)


def records_in_every_log(tree, code):
    """The records of code in every file of the server's log (not the
    security log): the day's change may start another file."""
    folder = os.path.dirname(tree.log_path)
    paths = [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
    return [r.message for path in paths if path.endswith(".log") and path != tree.security_log_path
            for r in tree.log_records(path) if r.code == code]


def check_expiry_passing(results, options):
    """An account whose expiry date passes while it is logged in, with
    nothing changed: the service's calendar is moved a day on (libfaketime,
    the monotonic clock left alone) and the open session ends at its next
    command with 421 and the reason, as a revoked one does."""
    if not os.path.exists(FAKETIME):
        print("SKIP expiry passing: faketime is not installed")
        return
    tree = h.Tree(options, [h.Account("liz", PASSWORD % "liz", "/liz")])
    service = None
    notify = None
    try:
        os.makedirs(os.path.join(tree.root, "liz"))
        s.install_programs(tree, options)
        tree.write_config()
        code, out, err = s.admin(tree, "account", "change", "liz", "--expires", time.strftime("%Y-%m-%d"))
        results.equal("liz expires at the end of today (%s)" % err, code, 0)
        clock = os.path.join(tree.base, "faketime")
        with open(clock, "w") as f:
            f.write("+0\n")
        environment = {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": clock, "FAKETIME_NO_CACHE": "1",
                       "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                       # A sanitized build's runtime is not the first library then.
                       "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify, environment)
        notify.wait_for("READY=1")
        ftp = h.login(tree.port, "liz", PASSWORD % "liz")
        results.equal("on its last day the account is served", ftp.pwd(), "/")
        with open(clock, "w") as f:
            f.write("+1d\n")
        try:
            reply = ftp.voidcmd("NOOP")
        except ftplib.error_temp as error:
            reply = str(error)
        results.check("the next day its open session's next command is answered 421", reply.startswith("421"), reply)
        ftp.close()
        records = [m for m in records_in_every_log(tree, 2000060) if "ユーザ=[liz]" in m]
        results.check("the record names liz and why", len(records) == 1 and "有効期限" in records[0], records)
        results.equal("a new login is refused", h.login_code(h.connect(tree.port), "liz", PASSWORD % "liz"), "530")
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        if service is not None and service.process.poll() is None:
            service.stop()
        if notify is not None:
            notify.close()
        tree.cleanup()


def check_window(results, options):
    """The settings window's program run without a display serves the API
    as well, says it runs headless, and refuses a reload through it: edits
    reach it through the API, and a file edited by hand counts from its next
    start."""
    tree = h.Tree(options, accounts())
    process = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        env = dict(os.environ)
        env["ORVA_HEADLESS"] = "1"
        env.pop("NOTIFY_SOCKET", None)
        # A runtime folder of the tree's own: one windowed server runs per
        # user, and another test's window must not be taken for this one.
        runtime = os.path.join(tree.base, "run")
        os.makedirs(runtime, 0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        process = subprocess.Popen([tree.service_program], cwd=os.path.join(tree.program, "bin"), env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.wait_log(tree, 2000062, 1)
        code, status = curl_json(tree, "GET", "/status")
        results.check("the window's program without a display answers /status as headless",
                      code == 200 and status["mode"] == "headless", status)
        code, answer = curl_json(tree, "POST", "/reload")
        results.check("and refuses POST /reload, its settings held until it stops",
                      code == 409 and "headless" in answer.get("error", ""), answer)
    finally:
        if process is not None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(s.WAIT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(10)
        results.check("the socket goes with the server", not os.path.exists(socket_path(tree)))
        tree.cleanup()


def main():
    options = s.parse_arguments()
    results = h.Results("service_api")
    for tool in ("curl", "promtool"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return 77
    # The defender on, loopback's usual address allowed as at the defaults,
    # the others scored and limited.
    tree = h.Tree(options, accounts(), defender=True)
    h.write_defender_settings(tree.data, DEFENDER)
    notify = None
    service = None
    try:
        for name in NAMES:
            os.makedirs(os.path.join(tree.root, name))
        s.install_programs(tree, options)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        s.wait_log(tree, 2000062, 1)
        results.run("status", check_status, results, tree)
        results.run("sessions", check_sessions, results, tree)
        results.run("refusals", check_refusals, results, tree)
        results.run("another user", check_other_user, results, tree)
        results.run("metrics", check_metrics, results, tree)
        results.run("bans", check_bans, results, tree)
        results.run("the defender's metrics", check_defender_metrics, results, tree)
        results.run("accounts", check_accounts, results, tree, notify)
        results.run("revocation", check_revocation, results, tree, notify)
        results.run("records", check_every_request_recorded, results, tree)
        code = service.stop()
        results.equal("the service stops cleanly with the API", code, 0)
        results.check("the socket goes with the service", not os.path.exists(socket_path(tree)))
        code, out, err = s.admin(tree, "account", "rescan", "kim")
        results.check("without a server account rescan counts the home and says nothing is kept (%s)" % err,
                      code == 0 and "usage-bytes: %d" % (4096 + 0) in out and "no server runs" in out, out)
    finally:
        if service is not None and service.process.poll() is None:
            service.stop()
        if notify is not None:
            notify.close()
        tree.cleanup()
    results.run("window", check_window, results, options)
    results.run("tcp", check_tcp, results, options)
    results.run("expiry passing", check_expiry_passing, results, options)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
