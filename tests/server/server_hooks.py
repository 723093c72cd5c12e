"""Events and hooks against real FTP clients: hooks added with
orva-ftpd-admin; a command that writes what it got takes every kind of
event once, with its fields in its environment and as JSON on its input;
an HTTPS receiver of the test's own (a certificate made here) takes the
uploads POSTed and checks their signature; a URL whose certificate is
checked is refused; a hook that hangs is cut at its time-out; a hook that
waits does not hold the session; pre-hooks that refuse an upload (the file
never appears) or a login, and one that times out either way; a banned
address's connection, closed at accept, reaches a hook of refused
connections and bans once, and so does its ban."""

import argparse
import hashlib
import hmac
import http.server
import io
import json
import os
import ssl
import stat
import subprocess
import threading

import serverharness as h

PASSWORD = "Secret-1"
ALL_EVENTS = "login,login-failed,logout,upload,download,delete,rename,mkdir,rmdir,refused,ban"
SECRET = b"a secret of the test's own"

# The command that writes what it got: one JSON line a run (its input and
# its ORVA_ variables) into got.jsonl beside it, in one write.
RECORDER = r'''#!/usr/bin/python3
import json, os, sys
line = json.dumps({"stdin": sys.stdin.read(),
                   "env": {k: v for k, v in os.environ.items() if k.startswith("ORVA_")}})
fd = os.open(os.path.join(os.path.dirname(__file__), "got.jsonl"), os.O_WRONLY | os.O_APPEND | os.O_CREAT)
os.write(fd, (line + "\n").encode())
print("recorded " + os.environ.get("ORVA_EVENT", "?"))
'''
REFUSER = "#!/bin/sh\necho not this one\nexit 1\n"
HANGER = "#!/bin/sh\nsleep 600\n"
# Waits for a file the test makes once the session has gone on.
WAITER = r'''#!/bin/sh
dir=$(dirname "$0")
while [ ! -e "$dir/release" ]; do sleep 0.05; done
echo "$ORVA_PATH" > "$dir/waited"
'''


def admin(options, tree, *words):
    done = subprocess.run([options.admin, "--data-dir", tree.data] + list(words), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def script(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


class Receiver:
    """An HTTPS server on loopback with a certificate of its own that keeps
    every POST (path, headers, body)."""

    def __init__(self, folder):
        self.certificate = os.path.join(folder, "receiver.crt")
        key = os.path.join(folder, "receiver.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", self.certificate], check=True, capture_output=True,
                       timeout=h.PROCESS_TIMEOUT)
        self.posts = []
        self.lock = threading.Lock()
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with receiver.lock:
                    receiver.posts.append((self.path, dict(self.headers), body))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.certificate, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.url = "https://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def taken(self):
        with self.lock:
            return list(self.posts)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def got(folder):
    path = os.path.join(folder, "got.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def events_of(folder):
    return [json.loads(entry["stdin"]) for entry in got(folder)]


def check_every_event_once(results, tree, hooks):
    ftp = h.login(tree.port, "alice", PASSWORD)
    h.store(ftp, "/in/a.txt", b"twelve bytes")
    results.equal("the download", h.retrieve(ftp, "/in/a.txt"), b"twelve bytes")
    ftp.mkd("/made")
    ftp.rename("/in/a.txt", "/made/b.txt")
    ftp.delete("/made/b.txt")
    ftp.rmd("/made")
    results.equal("a delete outside the rule is refused", h.reply_code(ftp, "DELE /keep/kept.txt"), "550")
    ftp.quit()
    results.equal("a wrong password", h.login_code(h.connect(tree.port), "alice", "wrong"), "530")
    # A ban: the defender's threshold of wrong passwords from one address.
    h.fail_logins(tree, "127.0.0.7", 3)
    # The ban's wrong passwords were for no account of the hook's.
    expected = {"login": 1, "login-failed": 1, "logout": 1, "upload": 1, "download": 1, "mkdir": 1,
                "rename": 1, "delete": 1, "rmdir": 1, "refused": 1, "ban": 1}
    h.wait_until(lambda: len(events_of(hooks)) >= sum(expected.values()), h.PROCESS_TIMEOUT)
    events = events_of(hooks)
    counts = {}
    for event in events:
        counts[event["event"]] = counts.get(event["event"], 0) + 1
    results.equal("every kind reached the hook once per act", counts, expected)
    by_kind = {event["event"]: event for event in events}
    upload = by_kind.get("upload", {})
    results.equal("the upload's fields",
                  {k: upload.get(k) for k in ("account", "user", "address", "protocol", "listener", "request",
                                               "path", "disk_path", "bytes", "result", "binary")},
                  {"account": "alice", "user": "alice", "address": "127.0.0.1", "protocol": "ftp",
                   "listener": "ftp", "request": "STOR", "path": "/in/a.txt",
                   "disk_path": os.path.join(tree.root, "alice", "in", "a.txt"), "bytes": 12, "result": "ok",
                   "binary": True})
    results.check("an event names its node and time", upload.get("node") and upload.get("time", "").endswith("Z"),
                  upload)
    rename = by_kind.get("rename", {})
    results.equal("the rename's paths", (rename.get("path"), rename.get("target")), ("/in/a.txt", "/made/b.txt"))
    refused = by_kind.get("refused", {})
    results.equal("the refusal", (refused.get("request"), refused.get("path"), refused.get("reason")),
                  ("DELE", "/keep/kept.txt", "policy"))
    results.equal("the ban names the address", (by_kind.get("ban", {}).get("address"),
                                               by_kind.get("ban", {}).get("reason")), ("127.0.0.7", "defender"))
    results.equal("the login's home", by_kind.get("login", {}).get("path"), "/alice")
    entry = [g for g in got(hooks) if json.loads(g["stdin"])["event"] == "upload"]
    results.check("the environment tells what the JSON tells",
                  entry and entry[0]["env"].get("ORVA_PATH") == "/in/a.txt" and
                  entry[0]["env"].get("ORVA_BYTES") == "12" and entry[0]["env"].get("ORVA_EVENT") == "upload",
                  entry)
    results.check("the command's output is in the log",
                  h.wait_until(lambda: any(r.code == 2000650 and "recorded upload" in r.message
                                           for r in tree.log_records()), h.PROCESS_TIMEOUT))
    # The records of the acts are those they always were.
    codes = [r.code for r in tree.log_records()]
    for code in (2000005, 2000013, 2000014, 2000011, 2000016, 2000012, 2000015, 2000100, 3000002, 3000061):
        results.check("record %d written" % code, code in codes)


def check_refused_connection(results, tree, refusals):
    # 127.0.0.7 was banned above; its next connection is closed unanswered.
    results.check("the banned address is closed at accept", h.refused_at_accept(tree.port, "127.0.0.7"))

    def of_banned():
        return [e for e in events_of(refusals) if e.get("address") == "127.0.0.7"]

    h.wait_until(lambda: len(of_banned()) >= 2, h.PROCESS_TIMEOUT)
    fields = ("event", "result", "reason", "protocol", "listener", "request", "account")
    results.equal("the ban and the refused connection, each once",
                  sorted(tuple(e.get(k) for k in fields) for e in of_banned()),
                  [("ban", "ok", "defender", "", "", "ban", ""),
                   ("refused", "refused", "banned", "ftp", "ftp", "CONNECT", "")])
    results.check("the refused connection names its port",
                  all(e.get("port", 0) > 0 for e in of_banned() if e.get("event") == "refused"), of_banned())


def check_posts(results, tree, receiver):
    results.check("the URL took the upload",
                  h.wait_until(lambda: any(p[0] == "/signed" for p in receiver.taken()), h.PROCESS_TIMEOUT))
    signed = [p for p in receiver.taken() if p[0] == "/signed"]
    results.equal("one POST an upload", len(signed), 1)
    if signed:
        _, headers, body = signed[0]
        wanted = "sha256=" + hmac.new(SECRET, body, hashlib.sha256).hexdigest()
        results.equal("its signature is the secret's HMAC of the body", headers.get("X-Orva-Signature"), wanted)
        results.equal("its event", (json.loads(body).get("event"), headers.get("X-Orva-Event")), ("upload", "upload"))
    results.check("a URL whose certificate is checked and not trusted fails, with a record",
                  h.wait_until(lambda: any(r.code == 3000650 and "フック=[3]" in r.message
                                           for r in tree.log_records()), h.PROCESS_TIMEOUT))
    results.check("and nothing reached the receiver from it", not any(p[0] == "/checked" for p in receiver.taken()))


def check_pre_hooks(results, tree):
    ftp = h.login(tree.port, "alice", PASSWORD)
    results.equal("a pre-hook refuses the upload", h.store_code(ftp, "/refuse/no.txt", b"no"), "550")
    results.check("the refused file never appears", not os.path.exists(os.path.join(tree.root, "alice", "refuse",
                                                                                    "no.txt")))
    results.equal("a pre-hook that times out refuses by default", h.store_code(ftp, "/strict/no.txt", b"no"),
                  "550")
    results.check("no file either", not os.path.exists(os.path.join(tree.root, "alice", "strict", "no.txt")))
    h.store(ftp, "/lenient/yes.txt", b"yes")
    results.check("one whose time-out allows lets it land",
                  h.read_file(os.path.join(tree.root, "alice", "lenient", "yes.txt")) == b"yes")
    results.equal("the session goes on", h.retrieve(ftp, "/lenient/yes.txt"), b"yes")
    ftp.quit()
    refusals = [r for r in tree.log_records() if r.code == 3000653]
    results.equal("each refusal is recorded with its path", [("no.txt" in r.message) for r in refusals],
                  [True, True])
    results.equal("a login pre-hook refuses the right password", h.login_code(h.connect(tree.port), "carol",
                                                                               PASSWORD), "530")
    results.check("with a record", any(r.code == 3000653 and "carol" in r.message for r in tree.log_records()))


def check_slow_hooks(results, tree, hooks):
    ftp = h.login(tree.port, "bob", PASSWORD)
    h.store(ftp, "/gate/held.txt", b"held")
    # The hook waits for the release; the session does not.
    h.store(ftp, "/after.txt", b"after")
    results.equal("the session went on past a waiting hook", h.retrieve(ftp, "/after.txt"), b"after")
    results.check("the hook is still waiting", not os.path.exists(os.path.join(hooks, "waited")))
    ftp.mkd("/hang")
    ftp.quit()
    with open(os.path.join(hooks, "release"), "w"):
        pass
    results.check("the waiting hook ran to its end once released",
                  h.wait_until(lambda: os.path.exists(os.path.join(hooks, "waited")), h.PROCESS_TIMEOUT))
    results.check("the hanging hook was cut at its time-out",
                  h.wait_until(lambda: any(r.code == 3000650 and "timed out" in r.message
                                           for r in tree.log_records()), h.PROCESS_TIMEOUT))


def check_phases(results, tree, phases):
    ftp = h.login(tree.port, "bob", PASSWORD)
    h.store(ftp, "/phase/p.txt", b"phase")
    ftp.quit()
    h.wait_until(lambda: len(got(phases)) >= 2, h.PROCESS_TIMEOUT)
    seen = [(json.loads(g["stdin"]).get("phase"), g["env"].get("ORVA_PHASE"), json.loads(g["stdin"]).get("result"))
            for g in got(phases)]
    # The pre-hook runs before the upload's event, and both had "ok" alone to tell them apart before.
    results.equal("the pre-hook and the upload's event say their phase", seen,
                  [("pre", "pre", "ok"), ("post", "post", "ok")])


def check_admin(results, options, tree, receiver):
    status, out, err = admin(options, tree, "hooks", "list")
    results.check("list shows every hook", status == 0 and out.count("\n") == 13 and "pre upload" in out, out + err)
    status, out, err = admin(options, tree, "hooks", "test", "2")
    results.check("test posts a made-up event", status == 0 and "ok" in out and
                  any(json.loads(p[2]).get("request") == "TEST" for p in receiver.taken()), out + err)
    status, out, err = admin(options, tree, "hooks", "test", "4")
    results.check("test tells a refusal", status == 1 and "exit status 1" in err and "not this one" in out,
                  out + err)
    refusals = [
        ("add", "--events", "upload"),
        ("add", "--events", "uploads", "--command", "/bin/true"),
        ("add", "--events", "upload", "--command", "true"),
        ("add", "--events", "upload", "--url", "http://127.0.0.1/"),
        ("add", "--events", "upload", "--command", "/bin/true", "--url", receiver.url),
        ("add", "--pre", "delete", "--command", "/bin/true"),
        ("add", "--events", "upload", "--url", receiver.url, "--secret-file", os.path.join(tree.data, "open")),
    ]
    with open(os.path.join(tree.data, "open"), "w") as f:
        f.write("readable by all")
    os.chmod(os.path.join(tree.data, "open"), 0o644)
    for words in refusals:
        status, out, err = admin(options, tree, "hooks", *words)
        results.equal("refused: %s" % " ".join(words[1:]), status, 2)
    status, out, err = admin(options, tree, "hooks", "remove", "10")
    status, listed, _ = admin(options, tree, "hooks", "list")
    results.check("remove takes one hook away", status == 0 and listed.count("\n") == 12, listed)


def run(options):
    tree = h.Tree(options, [h.Account(n, PASSWORD, "/" + n) for n in ("alice", "bob", "carol")], defender=True)
    h.write_defender_settings(tree.data, {"threshold": 3, "banTimes": "3600"})
    results = h.Results("server_hooks")
    receiver = Receiver(tree.base)
    try:
        for folder in ("alice/in", "alice/keep", "alice/refuse", "alice/strict", "alice/lenient", "bob/gate",
                       "bob/phase", "carol"):
            os.makedirs(os.path.join(tree.root, folder), exist_ok=True)
        h.write_file(os.path.join(tree.root, "alice", "keep", "kept.txt"), b"kept")
        hooks = os.path.join(tree.base, "hooks")
        slow = os.path.join(tree.base, "slow")
        refusals = os.path.join(tree.base, "refusals")
        phases = os.path.join(tree.base, "phases")
        for folder in (hooks, slow, refusals, phases):
            os.makedirs(folder)
        secret = os.path.join(tree.data, "hook.secret")
        with open(secret, "wb") as f:
            f.write(SECRET + b"\n")
        os.chmod(secret, stat.S_IRUSR | stat.S_IWUSR)
        recorder = script(hooks, "record.py", RECORDER)
        adds = [
            ("--events", ALL_EVENTS, "--account", "alice", "--command", recorder),       # 1, and the ban's
            ("--events", "upload", "--account", "alice", "--path", "/in/*", "--url", receiver.url + "/signed",
             "--insecure", "--secret-file", secret),                                        # 2
            ("--events", "upload", "--path", "/in/*", "--url", receiver.url + "/checked", "--retries", "0"),  # 3
            ("--pre", "upload", "--path", "/refuse/*", "--command", script(slow, "refuse.sh", REFUSER)),  # 4
            ("--pre", "upload", "--path", "/strict/*", "--timeout", "1", "--command",
             script(slow, "hang.sh", HANGER)),                                               # 5
            ("--pre", "upload", "--path", "/lenient/*", "--timeout", "1", "--on-timeout", "allow", "--command",
             os.path.join(slow, "hang.sh")),                                                # 6
            ("--pre", "login", "--account", "carol", "--command", os.path.join(slow, "refuse.sh")),  # 7
            ("--events", "upload", "--path", "/gate/*", "--command", script(slow, "wait.sh", WAITER)),  # 8
            ("--events", "mkdir", "--account", "bob", "--timeout", "2", "--command",
             os.path.join(slow, "hang.sh")),                                                # 9
            ("--events", "ban", "--command", recorder),                                     # 10
            ("--events", "refused,ban", "--command", script(refusals, "record.py", RECORDER)),  # 11
            ("--pre", "upload", "--path", "/phase/*", "--command", script(phases, "record.py", RECORDER)),  # 12
            ("--events", "upload", "--path", "/phase/*", "--command", os.path.join(phases, "record.py")),  # 13
        ]
        for number, words in enumerate(adds, 1):
            status, out, err = admin(options, tree, "hooks", "add", *words)
            results.equal("hook %d added (%s)" % (number, err.strip()), out.strip(), "hook %d added" % number)
        admin(options, tree, "account", "change", "alice", "--folder-rule", "/keep=list,download")
        tree.start()
        results.run("every event", check_every_event_once, results, tree, hooks)
        results.run("refused connection", check_refused_connection, results, tree, refusals)
        results.run("posts", check_posts, results, tree, receiver)
        results.run("pre-hooks", check_pre_hooks, results, tree)
        results.run("slow hooks", check_slow_hooks, results, tree, slow)
        results.run("phases", check_phases, results, tree, phases)
        h.check_stopped(results, tree)
        results.run("admin", check_admin, results, options, tree, receiver)
    finally:
        receiver.close()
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
