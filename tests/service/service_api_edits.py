"""The admin API's write routes with real clients, on the data folder's
files and on a PostgreSQL store the test starts: accounts added, changed,
renamed, given a password and removed, failure rules added, moved, changed
and removed, settings read as their rows and set, hooks added, tested,
their deliveries told and removed; each from a table of
requests with good and bad input. A good one answers its status and what it
made, and the running service serves it at once (an FTP client logs in with
the new account and meets its folder rule; a rule answers; a setting is
read back); a bad one answers its status with a JSON error naming the field,
and nothing changed (the lists, the settings, the files). Every change is a
record naming who asked; no password is answered or recorded; /openapi.json
is served; a server with its settings window takes an edit as a service
does, at once and with no reload, and its write-back at its end keeps it."""

import json
import os
import signal
import subprocess
import sys
import threading
import time

import serviceharness as s
from serviceharness import h
from service_api import curl, curl_json

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "store"))
from pgharness import Postgres  # noqa: E402

ALICE = "alice-pw"
BOB = "bob-secret-1"
ROBERT = "robert-secret-2"
CHANGED = 2000130
READ = 2000090


def state(tree):
    """What a refused request must leave as it was: the lists and settings
    as the API answers them, and the data folder's files."""
    seen = {}
    for target in ("/accounts", "/rules", "/settings"):
        code, body = curl_json(tree, "GET", target)
        if isinstance(body, dict) and "accounts" in body:
            for account in body["accounts"]:
                account.pop("usage", None)
        seen[target] = (code, body)
    for folder in ("cnf", "dat"):
        for name in sorted(os.listdir(os.path.join(tree.data, folder))):
            path = os.path.join(tree.data, folder, name)
            if name.endswith((".xml", ".txt")) and os.path.isfile(path):
                with open(path, "rb") as f:
                    seen[path] = f.read()
    return seen


def account(tree, name):
    code, body = curl_json(tree, "GET", "/accounts/" + name)
    return body if code == 200 else None


def login_code(tree, name, password):
    """230 when the account logs in, else the refusal's code (texts)."""
    ftp = h.connect(tree.port)
    try:
        return h.login_code(ftp, name, password)
    finally:
        try:
            ftp.close()
        except OSError:
            pass


def bob_meets_his_folder_rule(tree):
    """bob uploads into /in, which allows upload and list, and may not
    download there; his quota holds him to a mebibyte."""
    os.makedirs(os.path.join(tree.root, "bob", "in"), exist_ok=True)
    ftp = h.login(tree.port, "bob", BOB)
    try:
        stored = h.store_code(ftp, "/in/note.txt", b"a note\n")
        downloaded = h.retrieve_code(ftp, "/in/note.txt")
        # Past the quota the server may cut the data connection while the
        # client still writes; store_code reads the reply either way.
        over = h.store_code(ftp, "/in/big.bin", b"x" * (2 << 20))
        return stored == "226" and downloaded.startswith("5") and over.startswith(("4", "5"))
    finally:
        ftp.close()


def site_reply(tree):
    ftp = h.login(tree.port, "alice", ALICE)
    try:
        return h.reply_code(ftp, "SITE HELP")
    finally:
        ftp.close()


def rule_names(tree):
    return [rule["name"] for rule in curl_json(tree, "GET", "/rules")[1]["rules"]]


def setting(tree, key):
    for row in curl_json(tree, "GET", "/settings")[1]["settings"]:
        if row["key"] == key:
            return row
    return None


def hook_command(tree):
    """A command that keeps the JSON of each event it gets beside itself."""
    path = os.path.join(tree.base, "hook.sh")
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write('#!/bin/sh\ncat >> "$(dirname "$0")/hook-events"\necho >> "$(dirname "$0")/hook-events"\n')
        os.chmod(path, 0o755)
    return path


def hook_events(tree):
    try:
        with open(os.path.join(tree.base, "hook-events")) as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def hook_delivered(tree):
    """Whether /hooks/status tells alice's hooked upload delivered (its mark
    follows the command's end)."""
    def told():
        hooks = curl_json(tree, "GET", "/hooks/status")[1]["hooks"]
        return any(k["id"] == 1 and k["delivered"] >= 1 and k["last_error"] == "" for k in hooks)
    return h.wait_until(told, h.PROCESS_TIMEOUT)


def open_secret(tree):
    path = os.path.join(tree.base, "open-secret")
    with open(path, "w") as f:
        f.write("s3cret\n")
    os.chmod(path, 0o644)
    return path


def alice_upload_is_hooked(tree, wait=True):
    """alice uploads a file: whether the running service's hook got it.
    Once the hook is gone nothing will come, so there is nothing to wait
    for (a hook still there would show in most runs)."""
    name = "/hooked-%d.txt" % len(hook_events(tree))
    ftp = h.login(tree.port, "alice", ALICE)
    try:
        if h.store_code(ftp, name, b"hooked\n") != "226":
            return False
    finally:
        ftp.close()
    arrived = lambda: any(e.get("path") == name for e in hook_events(tree))  # noqa: E731
    return h.wait_until(arrived, h.PROCESS_TIMEOUT) if wait else arrived()


# (what, method, target, body (a JSON value, or text as it is), status, the
# field a refusal names, a check of what a done request left (tree, answer))
REQUESTS = [
    ("an account with a folder rule and a quota", "POST", "/accounts",
     {"name": "bob", "password": BOB, "dir": "/bob", "make_dir": True, "quota_bytes": 1048576,
      "folder_rules": [{"path": "/in", "allow": ["upload", "list"]}]}, 201, None,
     lambda t, a: a["name"] == "bob" and a["folder_rules"] == [{"path": "/in", "allow": ["list", "upload"]}]
     and "password" not in a and bob_meets_his_folder_rule(t)),
    ("the same name again", "POST", "/accounts", {"name": "bob", "password": "x", "dir": "/b"}, 409, "name", None),
    ("no home", "POST", "/accounts", {"name": "carl", "password": "x"}, 400, "dir", None),
    ("no password", "POST", "/accounts", {"name": "carl", "dir": "/c"}, 400, "password", None),
    ("a speed past its bound", "POST", "/accounts", {"name": "carl", "password": "x", "dir": "/c",
                                                     "download_limit": 2000000}, 400, "download_limit", None),
    ("a folder rule that leaves the home", "POST", "/accounts",
     {"name": "carl", "password": "x", "dir": "/c", "folder_rules": [{"path": "/../up", "allow": ["list"]}]},
     400, "folder_rules", None),
    ("a member that is none", "POST", "/accounts", {"name": "carl", "password": "x", "dir": "/c", "colour": "red"},
     400, "colour", None),
    ("a body that is no JSON", "POST", "/accounts", "name=carl", 400, None, None),
    ("bob disabled and slowed", "PATCH", "/accounts/bob", {"enabled": False, "download_limit": 100}, 200, None,
     lambda t, a: a["status"] == "disabled" and a["download_limit"] == 100 and login_code(t, "bob", BOB) == "530"),
    ("a change of nobody", "PATCH", "/accounts/nobody", {"max_sessions": 2}, 404, "name", None),
    ("a password through a change", "PATCH", "/accounts/bob", {"password": "x"}, 400, "password", None),
    ("bob renamed and enabled", "PATCH", "/accounts/bob", {"name": "robert", "enabled": True}, 200, None,
     lambda t, a: a["name"] == "robert" and account(t, "bob") is None),
    ("a new password", "PUT", "/accounts/robert/password", {"password": ROBERT}, 200, None,
     lambda t, a: ROBERT not in json.dumps(a) and login_code(t, "robert", ROBERT) == "230"),
    ("an empty password", "PUT", "/accounts/robert/password", {"password": ""}, 400, "password", None),
    ("robert removed", "DELETE", "/accounts/robert", None, 200, None, lambda t, a: account(t, "robert") is None),
    ("a removal of nobody", "DELETE", "/accounts/robert", None, 404, "name", None),

    ("a rule that answers alice's SITE", "POST", "/rules",
     {"name": "no site", "kind": "other", "method": "SITE", "code": 504, "user": "alice"}, 201, None,
     lambda t, a: a["id"] == 1 and a["position"] == 1 and site_reply(t) == "504"),
    ("a silent rule of a network", "POST", "/rules",
     {"name": "quiet", "kind": "login", "no_reply": True, "address": "192.0.2.0/24"}, 201, None,
     lambda t, a: a["code"] is None),
    ("the second rule moved first", "PATCH", "/rules/2", {"position": 1}, 200, None,
     lambda t, a: rule_names(t) == ["quiet", "no site"]),
    ("a reply code the server has not", "PATCH", "/rules/1", {"code": 999}, 400, "code", None),
    ("a kind that is none", "POST", "/rules", {"name": "x", "kind": "sideways", "code": 500}, 400, "kind", None),
    ("the kind other without its command", "POST", "/rules", {"name": "x", "kind": "other", "code": 500}, 400,
     "method", None),
    ("a rule switched off", "PATCH", "/rules/1", {"enabled": False}, 200, None,
     lambda t, a: a["enabled"] is False and site_reply(t) != "504"),
    ("a rule removed", "DELETE", "/rules/1", None, 200, None, lambda t, a: rule_names(t) == ["quiet"]),
    ("a removal of no rule", "DELETE", "/rules/9", None, 404, "id", None),

    # Hooks: the command a hook runs is the test's own (hook_command), which
    # keeps each event it gets; a body that is a function is made for the tree.
    ("a hook of alice's uploads", "POST", "/hooks",
     lambda t: {"events": ["upload"], "account": "alice", "command": hook_command(t), "timeout": 20}, 201, None,
     lambda t, a: a["id"] == 1 and a["events"] == "upload" and a["insecure"] is False and alice_upload_is_hooked(t)),
    ("a hook with no action", "POST", "/hooks", {"events": "upload"}, 400, "command", None),
    ("a hook with a command and a URL", "POST", "/hooks",
     lambda t: {"events": "upload", "command": hook_command(t), "url": "https://192.0.2.1/"}, 400, "command", None),
    ("a hook of an event that is none", "POST", "/hooks",
     lambda t: {"events": "upload,teleport", "command": hook_command(t)}, 400, "events", None),
    ("a hook that posts in the clear", "POST", "/hooks", {"events": "upload", "url": "http://192.0.2.1/"}, 400, "url",
     None),
    ("a hook's command by a relative path", "POST", "/hooks", {"events": "upload", "command": "bin/sh"}, 400,
     "command", None),
    ("a hook with no time to run", "POST", "/hooks", lambda t: {"events": "upload", "command": hook_command(t),
                                                                "timeout": 0}, 400, "timeout", None),
    ("a pre-hook of a download", "POST", "/hooks", lambda t: {"pre": "download", "command": hook_command(t)}, 400,
     "pre", None),
    ("a hook field that is none", "POST", "/hooks", lambda t: {"events": "upload", "command": hook_command(t),
                                                               "colour": "blue"}, 400, "colour", None),
    ("a hook whose secret others may read", "POST", "/hooks",
     lambda t: {"url": "https://192.0.2.1/", "events": "upload", "secretFile": open_secret(t)}, 400, "secretFile",
     None),
    ("a test of a hook", "POST", "/hooks/1/test", {"event": "download", "path": "/tried.txt"}, 200, None,
     lambda t, a: a["result"] == "ok" and {"event": "download", "path": "/tried.txt"}.items()
     <= hook_events(t)[-1].items()),
    ("the hooks' deliveries", "GET", "/hooks/status", None, 200, None,
     lambda t, a: a["failed"] == 0 and a["retrying_deliveries"] == [] and hook_delivered(t)),
    ("a test of an event that is none", "POST", "/hooks/1/test", {"event": "teleport"}, 400, "event", None),
    ("a test of no hook", "POST", "/hooks/7/test", None, 404, "id", None),
    ("a removal of no hook", "DELETE", "/hooks/7", None, 404, "id", None),
    ("a hook removed", "DELETE", "/hooks/1", None, 200, None,
     lambda t, a: curl_json(t, "GET", "/hooks")[1]["hooks"] == [] and not alice_upload_is_hooked(t, wait=False)),

    ("settings of the machine and the site", "PATCH", "/settings", {"control-timeout": 90, "download-limit": 64},
     200, None, lambda t, a: setting(t, "control-timeout")["value"] == 90 and setting(t, "download-limit")["value"] == 64
     and h.config_values(t.config_path)["controlTimeout"] == "90"),
    ("a port past its bound", "PATCH", "/settings", {"control-timeout": 60, "port": 70000}, 400, "port", None),
    ("a passive range upside down", "PATCH", "/settings", {"passive-port-first": 60000, "passive-port-last": 59999},
     400, "passive-port-first", None),
    ("a setting that is none", "PATCH", "/settings", {"colour": "blue"}, 400, "colour", None),
    # A store not made yet: a value refused makes none (no file, no rows
    # listed, none written at the stop); one accepted makes it.
    ("a new object store's value refused", "PATCH", "/settings", {"object-store.fresh.verify-tls": "banana"}, 400,
     "object-store.fresh.verify-tls", None),
    ("a new object store", "PATCH", "/settings", {"object-store.made.region": "eu-west-1"}, 200, None,
     lambda t, a: setting(t, "object-store.made.region")["value"] == "eu-west-1"
     and os.path.exists(os.path.join(t.data, "cnf", "object-store-made.xml"))),
    ("nothing to set", "PATCH", "/settings", {}, 400, None, None),
]


def check_requests(results, tree, service_log_start):
    for what, method, target, body, status, field, check in REQUESTS:
        before = state(tree)
        if callable(body):
            body = body(tree)
        data = None if body is None else (body if isinstance(body, str) else json.dumps(body))
        code, text = curl(tree, method, target, data=data)
        answer = json.loads(text) if text.strip().startswith("{") else text
        results.equal("%s: %s %s answers %d (%s)" % (what, method, target, status, text[:300]), code, status)
        if status >= 400:
            results.check("%s: the error says why" % what, isinstance(answer, dict) and answer.get("error"), answer)
            if field is not None:
                results.equal("%s: the error names its field" % what,
                              answer.get("field") if isinstance(answer, dict) else None, field)
            results.check("%s: nothing changed" % what, state(tree) == before)
        elif check is not None:
            results.check("%s: the service serves what it made" % what, check(tree, answer), answer)
    records = [r.message for r in tree.log_records() if r.code == CHANGED]
    results.check("every change is a record naming who asked",
                  any("account bob added" in r for r in records) and all("要求元=[uid=" in r for r in records)
                  and any("rule 2 moved to 1" in r for r in records)
                  and any("hook 1 added" in r for r in records) and any("hook 1 removed" in r for r in records),
                  records[-5:])
    for path in (tree.log_path, tree.security_log_path):
        with open(path, "rb") as f:
            logged = f.read()
        results.check("no password is recorded in %s" % os.path.basename(path),
                      all(p.encode() not in logged for p in (BOB, ROBERT)))
    code, text = curl(tree, "GET", "/openapi.json")
    results.check("/openapi.json is served", code == 200 and json.loads(text)["paths"]["/accounts"]["post"], text[:200])


def drain_notices(notify):
    try:
        while True:
            notify.socket.recv(4096)
    except OSError:
        return


def run_service(results, options, name, pg=None, check=None, title="the write routes"):
    """check(results, tree) against a service on the files, or on the
    PostgreSQL store pg; the write routes' requests unless said."""
    tree = h.Tree(options, [h.Account("alice", ALICE, "/")])
    notify = service = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        if pg is not None:
            for words in (["settings", "set", "store", "postgresql", "store-connection", pg.conninfo()],
                          ["store", "init"], ["store", "import"]):
                status, out, err = s.admin(tree, *words)
                if status != 0:
                    raise RuntimeError("%s: %s%s" % (" ".join(words), out, err))
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        # What the service says on the socket is read as systemd would, so
        # that it never waits on a full one.
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        if pg is not None:
            s.wait_log(tree, READ, 1)
        if check is None:
            results.run("%s on %s" % (title, name), check_requests, results, tree, 0)
        else:
            results.run("%s on %s" % (title, name), check, results, tree)
    finally:
        if service is not None:
            results.equal("the service on %s stops cleanly" % name, service.stop(), 0)
            if check is None:
                results.check("the stop on %s writes no file of a store refused" % name,
                              not os.path.exists(os.path.join(tree.data, "cnf", "object-store-fresh.xml")))
        if notify is not None:
            notify.close()
        tree.cleanup()


def check_window(results, options):
    """A server with its settings window (headless here) takes an edit of
    the API as a service does: at once, with no reload, in its records
    (the account logs in) and in account.xml, which the window's write-back
    at its end keeps with nothing beside it."""
    tree = h.Tree(options, [h.Account("alice", ALICE, "/")])
    process = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        os.makedirs(os.path.join(tree.root, "gina"), exist_ok=True)
        # A runtime folder of the tree's own: one windowed server runs per
        # user.
        runtime = os.path.join(tree.base, "run")
        os.makedirs(runtime, 0o700, exist_ok=True)
        process = subprocess.Popen([tree.service_program], cwd=os.path.join(tree.program, "bin"),
                                   env=dict(os.environ, ORVA_HEADLESS="1", XDG_RUNTIME_DIR=runtime),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.wait_log(tree, 2000062, 1)
        s.wait_log(tree, 2000018, 1)
        code, body = curl_json(tree, "POST", "/accounts", data=json.dumps({"name": "gina", "password": "gina-pw",
                                                                            "dir": "/gina"}))
        results.check("with the settings window an edit is made, 201, and says what it did (%s)" % body,
                      code == 201 and body.get("told") == ["account gina added"])
        results.check("account.xml holds it at once",
                      "gina" in [a["name"] for a in h.records_of(tree.account_path, "account")[1]])
        ftp = h.login(tree.port, "gina", "gina-pw")
        results.equal("the account logs in at once", ftp.pwd(), "/")
        ftp.quit()
        results.equal("no reload ran for it", s.log_count(tree, 2000040), 0)
    finally:
        if process is not None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(s.WAIT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(10)
    try:
        results.check("the write-back at its end keeps it",
                      "gina" in [a["name"] for a in h.records_of(tree.account_path, "account")[1]])
        results.equal("with nothing beside account.xml",
                      [n for n in os.listdir(os.path.join(tree.data, "dat")) if ".xml.20" in n], [])
    finally:
        tree.cleanup()


def main():
    options = s.parse_arguments()
    results = h.Results("service_api_edits")
    run_service(results, options, "the files")
    pg = Postgres()
    try:
        run_service(results, options, "a PostgreSQL store", pg)
    finally:
        pg.close()
    results.run("with the settings window", check_window, results, options)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
