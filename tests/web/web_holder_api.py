"""The web client's account routes are the API's, with the logged-in
account as their caller (below /app/api/holders/NAME/, and the page's
earlier names below /app/api/account/ and /app/api/shares), against the
installed server run as a service, through curl and http.client as the
page's JavaScript calls them. An account reaches its own password, keys,
second factor and share links and never another's: bob's keys and share
links are refused to alice by name, and alice cannot revoke bob's link by
its id either. An administrator on the admin API's socket is refused
them. An account locked by failed logins elsewhere is refused its routes
on the connection that logged in before the lock. (A directory user's
password change is refused as the directory's: web_account_proof.)"""

import http.client
import json
import os
import ssl
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "service"))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from sharelinks import make_share  # noqa: E402
from service_api import curl_json  # noqa: E402

ALICE = "alice-holder-pw"
BOB = "bob-holder-pw"
LOCK_FAILURES = 3
ACCOUNT_LOCKED = 3000082


class Kept:
    """One browser connection kept open: its cookie's login is the
    connection's, taken before a lock and going on after it."""

    def __init__(self, port):
        self.connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=s.WAIT,
                                                      context=ssl._create_unverified_context())
        self.cookie = None
        self.token = "-"

    def call(self, method, route, body=None):
        """(status, the answer's JSON or None)."""
        headers = {"X-Orva-Token": self.token}
        if body is not None:
            headers["Content-Type"] = "application/json"
        if self.cookie is not None:
            headers["Cookie"] = self.cookie
        self.connection.request(method, "/app/api/" + route,
                                body=None if body is None else json.dumps(body).encode(), headers=headers)
        answer = self.connection.getresponse()
        data = answer.read()
        if answer.getheader("Set-Cookie"):
            self.cookie = answer.getheader("Set-Cookie").split(";")[0]
        try:
            return answer.status, json.loads(data)
        except ValueError:
            return answer.status, None

    def port(self):
        return self.connection.sock.getsockname()[1] if self.connection.sock is not None else None

    def close(self):
        self.connection.close()


def answer(client, method, route, body=None):
    """(status, JSON or text) of a route below /app/api/."""
    extra = {}
    headers = ()
    if body is not None:
        headers = ("Content-Type: application/json",)
        extra["data"] = json.dumps(body).encode()
    status, _, text = client.run(method, "/api/" + route, headers=headers, **extra)
    try:
        return status, json.loads(text)
    except ValueError:
        return status, text


def public_key(folder, comment):
    path = os.path.join(folder, comment)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", path], check=True)
    with open(path + ".pub") as line:
        return line.read().strip()


def check_own_only(results, tree, port, folder):
    alice = ClientCurl(port)
    bob = ClientCurl(port)
    results.equal("alice logs in", alice.log_in("alice", ALICE)[0], 200)
    results.equal("bob logs in", bob.log_in("bob", BOB)[0], 200)
    status, listed = answer(bob, "POST", "holders/bob/keys", {"key": public_key(folder, "bob-key")})
    results.check("bob adds a key of his own", status == 200 and len(listed["keys"]) == 1, (status, listed))
    status, bobs_share = make_share(bob, "/b.txt")
    results.equal("bob makes a share link", status, 201)
    # Each route, asked of bob's account by alice: refused by name.
    for method, route, body in (("GET", "holders/bob/keys", None),
                                ("POST", "holders/bob/keys", {"key": public_key(folder, "alice-key")}),
                                ("POST", "holders/bob/keys/remove", {"fingerprint": listed["keys"][0]["fingerprint"]}),
                                ("POST", "holders/bob/password", {"old": BOB, "new": "taken-over"}),
                                ("GET", "holders/bob/factor", None),
                                ("POST", "holders/bob/factor/new", {}),
                                ("GET", "holders/bob/shares", None),
                                ("POST", "holders/bob/shares", {"path": "/b.txt"}),
                                ("DELETE", "holders/bob/shares/" + bobs_share["id"], None)):
        results.equal("alice is refused %s %s" % (method, route), answer(alice, method, route, body),
                      (403, {"error": "holder"}))
    results.equal("alice cannot revoke bob's link by its id as her own",
                  answer(alice, "DELETE", "holders/alice/shares/" + bobs_share["id"]), (404, {"error": "share"}))
    results.equal("alice's earlier route name is hers too",
                  answer(alice, "DELETE", "shares/" + bobs_share["id"]), (404, {"error": "share"}))
    status, listed_after = answer(bob, "GET", "holders/bob/keys")
    results.equal("bob's key stays", (status, len(listed_after["keys"])), (200, 1))
    status, shares = answer(bob, "GET", "holders/bob/shares")
    results.equal("bob's link stays", [x["id"] for x in shares["shares"]], [bobs_share["id"]])
    results.equal("bob's password stays", ClientCurl(port).log_in("bob", BOB)[0], 200)
    status, own = answer(alice, "GET", "holders/alice/shares")
    results.equal("alice lists her own links (none)", (status, own), (200, {"shares": []}))
    results.equal("... as by the page's earlier name", answer(alice, "GET", "shares"), (200, {"shares": []}))
    results.equal("alice's factor, by either name",
                  [answer(alice, "GET", "holders/alice/factor"), answer(alice, "GET", "account/factor")],
                  [(200, {"directory": False, "enrolled": False})] * 2)
    results.equal("an unknown route of her own is not found", answer(alice, "GET", "holders/alice/nothing")[0], 404)
    # An administrator changes an account through /accounts, never as
    # its holder.
    status, body = curl_json(tree, "GET", "/holders/alice/keys")
    results.check("the admin API refuses an administrator an account's own route",
                  status == 403 and "own route" in body["error"], (status, body))


def check_locked(results, tree, port):
    alice = Kept(port)
    try:
        status, logged = alice.call("POST", "login", {"user": "alice", "password": ALICE})
        results.equal("alice logs in to the web client", status, 200)
        alice.token = logged["token"]
        results.equal("her keys are listed", alice.call("GET", "holders/alice/keys"), (200, {"keys": []}))
        connection = alice.port()
        dav = w.Curl(port, "alice", "wrong-pw")
        for _ in range(LOCK_FAILURES):
            results.equal("a WebDAV login with a wrong password", dav.status("PROPFIND", "/", headers=("Depth: 0",)),
                          401)
        s.wait_log(tree, ACCOUNT_LOCKED, 1)
        for method, route, body in (("GET", "holders/alice/keys", None), ("GET", "account/keys", None),
                                    ("GET", "holders/alice/shares", None),
                                    ("POST", "holders/alice/shares", {"path": "/a.txt"}),
                                    ("POST", "holders/alice/factor/new", {})):
            results.equal("the locked account is refused %s %s" % (method, route), alice.call(method, route, body),
                          (403, {"error": "locked"}))
        results.equal("... and its password change, as a wrong password",
                      alice.call("POST", "holders/alice/password", {"old": ALICE, "new": "next-pw"}),
                      (403, {"error": "old"}))
        results.equal("... all on the connection that logged in before the lock", alice.port(), connection)
    finally:
        alice.close()


def main():
    options = s.parse_arguments()
    results = h.Results("web_holder_api")
    tree = h.Tree(options, [h.Account("alice", ALICE, "/alice"), h.Account("bob", BOB, "/bob")], tls={},
                  defender=True, control_timeout=600)
    service = None
    folder = tempfile.mkdtemp(prefix="orva-web-holder-")
    try:
        for name in ("alice", "bob"):
            os.makedirs(os.path.join(tree.root, name))
            h.write_file(os.path.join(tree.root, name, name[0] + ".txt"), name.encode() + b"'s file\n")
        service, port = w.start(options, tree, (("account-lock-failures", str(LOCK_FAILURES)),))
        results.run("an account's own routes only", check_own_only, results, tree, port, folder)
        results.run("a locked account", check_locked, results, tree, port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        subprocess.run(["rm", "-rf", folder])
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
