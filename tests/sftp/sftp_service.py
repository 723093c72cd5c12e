"""SFTP beside FTP on the installed server run as a service, with OpenSSH's
own clients: sftp in batch mode and scp (the SFTP protocol, OpenSSH's
default) log in by password (sshpass) and by a key of the test's own that
orva-ftpd-admin gave the account; files go up and down with their SHA-256
compared, names in Japanese, accented and emoji survive a listing, renames
and folders work; a shell, a command and the old scp protocol are refused
with the server's message; an operation the account is denied is refused
with the record FTP writes; the host key a client records is the one
orva-ftpd-admin status and the log name, and its file is its owner's alone;
what SFTP does reaches the hooks as FTP's events, each once, and a pre-hook
refuses an upload before it is written; an address the administrator bans
is closed at accept, the ban and the refused connection each reaching a
hook once; /sessions and session list name the protocol of an SFTP and an
FTP session at once, and session kill ends the SFTP one. fail2ban-regex
reads SFTP's refusals in the security log the service wrote with the
filter dist/ ships: failed logins, the authentications that ended a
connection, a stranger's key exchange; and the jails name SFTP's port."""

import argparse
import hashlib
import json
import os
import re
import socket
import stat
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl_json  # noqa: E402

PASSWORD = "alice-pw"
NAMES = ["日本語のファイル.txt", "café-déjà.txt", "emoji-\U0001F600.txt"]
# A hook command that appends the event it got on its input to got.jsonl
# beside it, in one write.
RECORDER = r'''#!/usr/bin/python3
import os, sys
fd = os.open(os.path.join(os.path.dirname(__file__), "got.jsonl"), os.O_WRONLY | os.O_APPEND | os.O_CREAT)
os.write(fd, sys.stdin.read().strip().encode() + b"\n")
'''
REFUSER = "#!/bin/sh\necho not here\nexit 1\n"


class Client:
    """OpenSSH's clients against the server's SFTP port, one known_hosts."""

    def __init__(self, tree, port):
        self.tree = tree
        self.port = port
        self.known = os.path.join(tree.base, "known_hosts")

    def options(self, key=None):
        common = ["-o", "StrictHostKeyChecking=accept-new", "-o", "UserKnownHostsFile=" + self.known,
                  "-o", "ConnectTimeout=30", "-o", "LogLevel=ERROR"]
        if key is None:
            return common + ["-o", "PubkeyAuthentication=no", "-o", "BatchMode=no"]
        return common + ["-o", "PasswordAuthentication=no", "-o", "KbdInteractiveAuthentication=no",
                         "-o", "IdentitiesOnly=yes", "-i", key]

    def run(self, words, key=None, user="alice", password=PASSWORD, stdin=None):
        command = words[:1] + ["-P" if words[0] in ("sftp", "scp") else "-p", str(self.port)] + \
            self.options(key) + words[1:]
        command = [w.replace("HOST", "%s@127.0.0.1" % user) for w in command]
        if key is None:
            command = ["sshpass", "-p", password] + command
        done = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=s.WAIT, start_new_session=True)
        return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")

    def batch(self, lines, key=None, user="alice", password=PASSWORD):
        path = os.path.join(self.tree.base, "batch")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        return self.run(["sftp", "-b", path, "HOST"], key, user, password)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_transfers(results, tree, client):
    home = os.path.join(tree.root, "alice")
    local = os.path.join(tree.base, "local")
    os.makedirs(local, exist_ok=True)
    big = os.path.join(local, "big.bin")
    with open(big, "wb") as f:
        f.write(os.urandom(3 * 1024 * 1024 + 17))
    for name in NAMES:
        with open(os.path.join(local, name), "wb") as f:
            f.write(name.encode())
    lines = ["put %s big.bin" % big, "get big.bin %s/back.bin" % local, "mkdir made", "rename big.bin made/moved.bin"]
    lines += ["put \"%s/%s\" \"%s\"" % (local, name, name) for name in NAMES] + ["ls -1", "rmdir empty-missing"]
    code, out, err = client.batch(lines[:-1] + ["-rmdir empty-missing"])
    results.equal("sftp batch by password succeeds", code, 0)
    results.equal("download equals upload (SHA-256)", sha256(os.path.join(local, "back.bin")), sha256(big))
    results.equal("upload stored whole", sha256(os.path.join(home, "made", "moved.bin")), sha256(big))
    for name in NAMES:
        results.check("listed: %s" % name, name in out, out[-600:])
        results.check("stored: %s" % name, os.path.exists(os.path.join(home, name)), err)
    # scp speaks SFTP to the server (OpenSSH 9's default) both ways.
    code, _, err = client.run(["scp", os.path.join(local, NAMES[0]), "HOST:scp-up.txt"])
    results.equal("scp up", code, 0)
    code, _, err = client.run(["scp", "HOST:scp-up.txt", os.path.join(local, "scp-down.txt")])
    results.equal("scp down", code, 0)
    results.equal("scp round trip", sha256(os.path.join(local, "scp-down.txt")), sha256(os.path.join(local, NAMES[0])))
    results.check("transfers recorded (2000100)", s.log_count(tree, 2000100) >= 4)


def check_refusals(results, tree, client):
    message = "offers SFTP only"
    for words, what in ((["ssh", "HOST", "ls"], "a command"),
                        (["scp", "-O", "HOST:hello.txt", os.path.join(tree.base, "old.txt")], "the old scp protocol")):
        code, out, err = client.run(words)
        results.check("%s refused with the message" % what, code != 0 and message in err, err)
    results.check("refusals recorded (3000141)", s.log_count(tree, 3000141) >= 2)
    code, _, err = client.batch(["ls"], password="wrong")
    results.check("a wrong password fails", code != 0, err)
    results.check("refused login recorded (3000002)", s.log_count(tree, 3000002) >= 1)


def hooked(tree, folder="hooks"):
    path = os.path.join(tree.base, folder, "got.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def add_hooks(results, tree):
    """A recorder of alice's acts, one of refused connections and bans, and
    a pre-hook that refuses uploads to /ev/refuse, added before the service
    starts."""
    folder = os.path.join(tree.base, "hooks")
    os.makedirs(folder)
    refusals = os.path.join(tree.base, "refusals")
    os.makedirs(refusals)
    with open(os.path.join(refusals, "record.py"), "w") as f:
        f.write(RECORDER)
    os.chmod(os.path.join(refusals, "record.py"), 0o755)
    for name, text in (("record.py", RECORDER), ("refuse.sh", REFUSER)):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
        os.chmod(os.path.join(folder, name), 0o755)
    for words in (("--events", "upload,download,delete,rename,mkdir,rmdir,refused", "--account", "alice",
                   "--command", os.path.join(folder, "record.py")),
                  ("--pre", "upload", "--path", "/ev/refuse/*", "--command", os.path.join(folder, "refuse.sh")),
                  ("--events", "refused,ban", "--command", os.path.join(refusals, "record.py"))):
        code, out, err = s.admin(tree, "hooks", "add", *words)
        results.equal("hook added: %s" % words[1], code, 0)


def check_events(results, tree, client):
    home = os.path.join(tree.root, "alice")
    local = os.path.join(tree.base, "ev.txt")
    with open(local, "wb") as f:
        f.write(b"fourteen bytes")
    code, _, err = client.batch(["put %s /ev/ev.txt" % local, "get /ev/ev.txt %s.back" % local, "mkdir /ev/made",
                                 "rename /ev/ev.txt /ev/made/ev2.txt", "rm /ev/made/ev2.txt", "rmdir /ev/made",
                                 "-put %s /ev/refuse/no.txt" % local])
    results.equal("the batch runs", code, 0)
    results.check("the pre-hook's refused upload never appears",
                  not os.path.exists(os.path.join(home, "ev", "refuse", "no.txt")), err)
    expected = {"upload": 1, "download": 1, "mkdir": 1, "rename": 1, "delete": 1, "rmdir": 1, "refused": 1}
    ours = lambda: [e for e in hooked(tree) if e.get("path", "").startswith("/ev/")]  # noqa: E731
    h.wait_until(lambda: len(ours()) >= sum(expected.values()), s.WAIT)
    counts = {}
    for event in ours():
        counts[event["event"]] = counts.get(event["event"], 0) + 1
    results.equal("every act reached the hook once", counts, expected)
    by_kind = {event["event"]: event for event in ours()}
    upload = by_kind.get("upload", {})
    results.equal("the upload's fields",
                  {k: upload.get(k) for k in ("account", "protocol", "listener", "request", "path", "disk_path",
                                               "bytes", "result")},
                  {"account": "alice", "protocol": "sftp", "listener": "sftp", "request": "STOR",
                   "path": "/ev/ev.txt", "disk_path": os.path.join(home, "ev", "ev.txt"), "bytes": 14,
                   "result": "ok"})
    results.equal("the rename's paths", (by_kind.get("rename", {}).get("path"), by_kind.get("rename", {}).get("target")),
                  ("/ev/ev.txt", "/ev/made/ev2.txt"))
    results.equal("the pre-hook's refusal", (by_kind.get("refused", {}).get("request"),
                                            by_kind.get("refused", {}).get("reason", "")[:5]), ("STOR", "hook "))
    with open(os.path.join(tree.data, "log", "transfers.jsonl")) as f:
        logged = [json.loads(line) for line in f if line.strip()]
    results.equal("the transfer log has each transfer once, as SFTP's",
                  [(e.get("command"), e.get("protocol"), e.get("bytes")) for e in logged
                   if e.get("path", "").endswith("/ev/ev.txt")], [("STOR", "sftp", 14), ("RETR", "sftp", 14)])
    # Each act's record is written once, by the event's subscriber.
    for code, text, count in ((2000100, "/ev/ev.txt", 2), (2000011, "/ev/made", 1), (2000016, "ev2.txt", 1),
                              (2000012, "ev2.txt", 1), (2000015, "/ev/made", 1), (3000653, "no.txt", 1)):
        written = [r for r in tree.log_records() if r.code == code and text in r.message]
        results.equal("record %d of %s" % (code, text), len(written), count)


def check_banned(results, tree, client):
    banned = "127.0.0.9"
    code, _, err = s.admin(tree, "ban", "add", banned, "--time", "600")
    results.equal("the administrator bans an address", code, 0)
    of_banned = lambda: [e for e in hooked(tree, "refusals") if e.get("address") == banned]  # noqa: E731
    results.check("the ban reached the hook", h.wait_until(lambda: of_banned(), s.WAIT), err)
    with socket.create_connection(("127.0.0.1", client.port), timeout=s.WAIT, source_address=(banned, 0)) as sock:
        try:
            closed = sock.recv(256) == b""
        except ConnectionResetError:
            closed = True
    results.check("its connection is closed before SSH's version line", closed)
    h.wait_until(lambda: len(of_banned()) >= 2, s.WAIT)
    fields = ("event", "result", "reason", "protocol", "listener", "request")
    results.equal("the ban and the refused connection, each once",
                  sorted(tuple(e.get(k) for k in fields) for e in of_banned()),
                  [("ban", "ok", "administrator", "", "", "ban"),
                   ("refused", "refused", "banned", "sftp", "sftp", "CONNECT")])


def edit(tree, *words, stdin=None):
    """The admin command's edit of the running service, which the service
    has taken when the command ends, without a reload; its exit status."""
    reloads = s.log_count(tree, 2000040)
    done = subprocess.run([tree.admin_program] + list(words), input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=s.WAIT, start_new_session=True)
    if s.log_count(tree, 2000040) != reloads:
        raise RuntimeError("the edit %s reloaded the service" % " ".join(words))
    return done.returncode


def check_policy(results, tree, client):
    results.equal("deny delete", edit(tree, "account", "change", "alice", "--deny", "delete"), 0)
    code, _, err = client.batch(["rm hello.txt"])
    results.check("remove refused", code != 0 and "Permission denied" in err, err)
    results.check("the file stays", os.path.exists(os.path.join(tree.root, "alice", "hello.txt")))
    results.check("refusal recorded as FTP's (3000061)", s.log_count(tree, 3000061) >= 1)
    results.check("and reached the hook as a refused event",
                  h.wait_until(lambda: any(e.get("event") == "refused" and e.get("path") == "/hello.txt" and
                                           e.get("reason") == "policy" for e in hooked(tree)), s.WAIT))
    edit(tree, "account", "change", "alice", "--deny", "none")


def check_keys(results, tree, client):
    key = os.path.join(tree.base, "id_ed25519")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test-key", "-f", key], check=True,
                   timeout=s.WAIT)
    fingerprint = subprocess.run(["ssh-keygen", "-l", "-f", key + ".pub"], stdout=subprocess.PIPE,
                                 timeout=s.WAIT).stdout.decode().split()[1]
    code, _, err = client.batch(["ls"], key=key)
    results.check("an unknown key is refused", code != 0, err)
    with open(key + ".pub", "rb") as f:
        results.equal("--add-key from standard input",
                      edit(tree, "account", "change", "alice", "--add-key", "-", stdin=f.read()), 0)
    code, out, _ = s.admin(tree, "account", "show", "alice")
    results.check("account show lists the fingerprint", "ssh-key: ssh-ed25519 %s test-key" % fingerprint in out, out)
    code, out, err = client.batch(["get hello.txt %s/by-key.txt" % tree.base], key=key)
    results.equal("a login by key", code, 0)
    records = [r for r in tree.log_records() if r.code == 2000143 and fingerprint in r.message]
    results.check("the key's login names its fingerprint (2000143)", len(records) == 1, err)
    results.equal("--remove-key", edit(tree, "account", "change", "alice", "--remove-key", fingerprint), 0)
    code, _, err = client.batch(["ls"], key=key)
    results.check("a removed key is refused", code != 0, err)


def interactive_sftp(tree, client, name):
    """An sftp of its own key, logged in and left waiting for commands."""
    key = os.path.join(tree.base, name)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True, timeout=s.WAIT)
    with open(key + ".pub", "rb") as f:
        edit(tree, "account", "change", "alice", "--add-key", "-", stdin=f.read())
    logins = s.log_count(tree, 2000143)
    command = ["sftp", "-P", str(client.port)] + client.options(key) + ["alice@127.0.0.1"]
    interactive = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
    try:
        s.wait_log(tree, 2000143, logins + 1)
    except BaseException:
        close_sftp(interactive)
        raise
    return interactive


def close_sftp(interactive):
    if interactive.poll() is None:
        interactive.kill()
    interactive.communicate()


def check_revocation(results, tree, client):
    """An sftp left logged in is ended when its account is disabled, as an
    FTP session is, with the record naming why (2000060)."""
    interactive = interactive_sftp(tree, client, "id_revoked")
    try:
        ended = s.log_count(tree, 2000060)
        results.equal("account disable", edit(tree, "account", "disable", "alice"), 0)
        results.check("the session's end is recorded (2000060)",
                      h.wait_until(lambda: s.log_count(tree, 2000060) > ended, s.WAIT))
        results.check("the client finds its session ended", *s.sftp_ended(interactive))
    finally:
        close_sftp(interactive)
        edit(tree, "account", "enable", "alice")


def listed_protocols(tree):
    """alice's sessions as /sessions and session list show them: {id:
    listener} of each, and the LISTENER column of session list's lines."""
    _, listing = curl_json(tree, "GET", "/sessions")
    api = {e["id"]: e["listener"] for e in listing["sessions"] if e["account"] == "alice"}
    code, out, err = s.admin(tree, "session", "list")
    lines = out.splitlines()
    column = lines[0].find("LISTENER") if lines else -1
    shown = sorted(line[column:].split()[0] for line in lines[1:] if line.split()[1:2] == ["alice"])
    return api, shown


def check_sessions(results, tree, client):
    """An SFTP and an FTP session of one account at once: /sessions and
    session list name the protocol of each, and session kill of the SFTP
    one ends it alone."""
    interactive = interactive_sftp(tree, client, "id_listed")
    ftp = h.login(tree.port, "alice", PASSWORD)
    try:
        api, shown = listed_protocols(tree)
        results.equal("/sessions names each session's listener", sorted(api.values()), ["ftp", "sftp"])
        results.equal("session list's LISTENER column", shown, ["ftp", "sftp"])
        sftp_id = next((id for id, listener in api.items() if listener == "sftp"), None)
        ended = s.log_count(tree, 2000060)
        code, out, err = s.admin(tree, "session", "kill", str(sftp_id))
        results.check("session kill of the SFTP session (%s)" % err,
                      code == 0 and "ended session %s" % sftp_id in out, out)
        results.check("its end is recorded (2000060)",
                      h.wait_until(lambda: s.log_count(tree, 2000060) > ended, s.WAIT))
        results.check("the sftp client finds its session ended", *s.sftp_ended(interactive))
        results.check("/sessions lists the FTP session alone",
                      h.wait_until(lambda: sorted(listed_protocols(tree)[0].values()) == ["ftp"], s.WAIT),
                      listed_protocols(tree))
        results.equal("the FTP session goes on", ftp.voidcmd("NOOP")[:3], "200")
    finally:
        close_sftp(interactive)
        ftp.close()


def check_host_keys(results, tree, client):
    keys = [os.path.join(tree.data, "cnf", name) for name in ("ssh_host_ed25519_key", "ssh_host_ecdsa_key")]
    for path in keys:
        results.equal("%s is its owner's alone" % os.path.basename(path), stat.S_IMODE(os.stat(path).st_mode), 0o600)
    recorded = subprocess.run(["ssh-keygen", "-l", "-f", client.known], stdout=subprocess.PIPE,
                              timeout=s.WAIT).stdout.decode()
    code, out, err = s.admin(tree, "status")
    shown = [line.split()[-1] for line in out.splitlines() if line.startswith("host key:")]
    results.check("status shows two host keys", len(shown) == 2, out)
    results.check("the key the client recorded is one status shows",
                  any(fingerprint in recorded for fingerprint in shown), recorded + out)
    results.check("the log names them at the start (2000140)",
                  all(any(f in r.message for r in tree.log_records() if r.code == 2000140) for f in shown))


# The guesser over SFTP and the stranger whose key exchange fails.
GUESSER = "127.0.3.2"
STRANGER = "127.0.3.3"
INJECTED = "192.0.2.98"
AUTH_ENDED = 3000142
KEX_FAILED = 3000143


def guess_passwords(port):
    """Wrong passwords from GUESSER until the server ends the connection."""
    import paramiko
    with socket.create_connection(("127.0.0.1", port), timeout=s.WAIT, source_address=(GUESSER, 0)) as sock:
        transport = paramiko.Transport(sock)
        try:
            transport.start_client(timeout=s.WAIT)
            for number in range(20):
                try:
                    transport.auth_password("alice", "wrong-%d" % number)
                except paramiko.AuthenticationException:
                    continue
                except (paramiko.SSHException, EOFError, OSError):
                    return
        finally:
            transport.close()


def fail_key_exchange(port):
    """A version line from STRANGER, then bytes that are no SSH."""
    with socket.create_connection(("127.0.0.1", port), timeout=s.WAIT, source_address=(STRANGER, 0)) as sock:
        sock.recv(256)
        # A version line that names another address as a record would.
        sock.sendall(("SSH-2.0-Scanner] [%s:22\r\n" % INJECTED).encode() + b"\x00" * 64)
        try:
            while sock.recv(4096):
                pass
        except OSError:
            pass


def security_lines(tree, codes):
    with open(tree.security_log_path, "rb") as f:
        return [line for line in f.read().split(b"\n") if any(b" C%07d " % code in line for code in codes)]


def fail2ban_ips(program, dist, path):
    run = subprocess.run([program, "-e", "cp932", "--raw", "--out", "ip", path,
                          os.path.join(dist, "fail2ban", "filter.d", "orva-ftpd.conf")],
                         capture_output=True, text=True, timeout=s.WAIT)
    if run.returncode != 0:
        raise RuntimeError("fail2ban-regex: %s" % run.stderr[-400:])
    return run.stdout.split()


def check_fail2ban(results, tree, client, program, dist):
    guess_passwords(client.port)
    fail_key_exchange(client.port)
    s.wait_log(tree, AUTH_ENDED, 1)
    h.wait_until(lambda: any(STRANGER in r.message for r in tree.log_records() if r.code == KEX_FAILED), s.WAIT)
    sftp_lines = security_lines(tree, (AUTH_ENDED, KEX_FAILED))
    results.equal("the security log holds the ended authentication and the failed key exchange",
                  sorted(code for code in (AUTH_ENDED, KEX_FAILED) if any(b" C%07d " % code in l for l in sftp_lines)),
                  [AUTH_ENDED, KEX_FAILED])
    jails = h.read_file(os.path.join(dist, "fail2ban", "jail.d", "orva-ftpd.conf")).decode()
    results.check("both jails name SFTP's port (2222, as the package sets it)",
                  all("2222" in line.split("=", 1)[1].split(",") for line in re.findall(r"^port\s*=.*$", jails, re.M))
                  and len(re.findall(r"^port\s*=", jails, re.M)) == 2, jails)
    results.check("and the web port (8444, as the demo and docs/web.md set it), where a guesser at WebDAV comes",
                  all("8444" in line.split("=", 1)[1].split(",") for line in re.findall(r"^port\s*=.*$", jails, re.M)),
                  jails)
    if not program or not os.path.exists(program):
        print("skipped: fail2ban-regex not found", flush=True)
        return
    only = os.path.join(tree.base, "sftp-refusals.log")
    with open(only, "wb") as f:
        f.write(b"\n".join(sftp_lines) + b"\n")
    results.equal("the filter matches every one of SFTP's own refusals, naming the client",
                  sorted(fail2ban_ips(program, dist, only)), sorted([GUESSER] + [STRANGER] * (len(sftp_lines) - 1)))
    found = fail2ban_ips(program, dist, tree.security_log_path)
    failed = len(security_lines(tree, (3000002,)))
    results.check("the whole security log: the guesser's failed logins and its end, the stranger's key exchange",
                  found.count(GUESSER) >= 2 and found.count(STRANGER) == 1, found)
    results.check("never the address the stranger's version line named", INJECTED not in found, found)
    results.equal("one match per failed login and SFTP refusal", len(found), failed + len(sftp_lines))


def main():
    if subprocess.run(["which", "sshpass", "sftp", "ssh-keygen"], stdout=subprocess.DEVNULL).returncode != 0:
        print("sshpass or OpenSSH's client is missing")
        return 77
    parser = argparse.ArgumentParser()
    parser.add_argument("--fail2ban-regex", default="")
    options = s.parse_arguments(parser)
    results = h.Results("sftp_service")
    # The defender on, for the ban, with a threshold no test reaches.
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], defender=True)
    h.write_defender_settings(tree.data, {"threshold": 100000})
    service = None
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        os.makedirs(os.path.join(tree.root, "alice", "ev", "refuse"))
        with open(os.path.join(tree.root, "alice", "hello.txt"), "wb") as f:
            f.write(b"hello\n")
        s.install_programs(tree, options)
        tree.write_config()
        add_hooks(results, tree)
        port = h.free_port()
        code, _, err = s.admin(tree, "settings", "set", "sftp-port", str(port))
        results.equal("sftp-port set", code, 0)
        code, _, err = s.admin(tree, "settings", "set", "transfer-log", "json")
        results.equal("transfer-log set", code, 0)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        tree.notify = notify
        client = Client(tree, port)
        results.run("transfers", check_transfers, results, tree, client)
        results.run("events", check_events, results, tree, client)
        results.run("refusals", check_refusals, results, tree, client)
        results.run("banned", check_banned, results, tree, client)
        results.run("host keys", check_host_keys, results, tree, client)
        results.run("keys", check_keys, results, tree, client)
        results.run("policy", check_policy, results, tree, client)
        results.run("revocation", check_revocation, results, tree, client)
        results.run("sessions", check_sessions, results, tree, client)
        results.run("fail2ban", check_fail2ban, results, tree, client, options.fail2ban_regex, options.dist)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
