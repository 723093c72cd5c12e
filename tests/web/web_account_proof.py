"""The password the web client's account page asks again is proven by the
login every protocol makes, against the installed server run as a service
and Debian's slapd (started as sftp_ldap starts it), through curl as the
page's JavaScript calls the routes and in headless Chromium as a person
reads the answer. A local account locked by failed logins elsewhere is
refused its password change with the right current password on the
page's connection that logged in before the lock, and the password stays
as it was; a wrong current password is recorded as a failed login. A
directory user proves the directory's password: a wrong one is refused
as the current password, the right one is told that the password (and
the SSH keys) are the directory's, in the page's language, while its
share links are made as ever."""

import http.client
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "sftp"))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from sharelinks import make_share  # noqa: E402
from sftp_ldap import SUFFIX, USERS, Slapd, entries  # noqa: E402

LOCAL_PASSWORD = "alice-pw"
LOCK_FAILURES = 3
FAILED_LOGIN = 3000002
ACCOUNT_LOCKED = 3000082
KEY = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE7u1mWmBzLQ3b5t0bW2n4dQ2ZBqk3uTQw0Yp2Yq2Ygd carol"
# What the page says to a directory user who would change its password.
TOLD = {"en-GB": "Your password is the one of the directory your account comes from: change it there, not here.",
        "ja": "パスワードは、アカウントの属するディレクトリで変更します（ここでは変更できません）。"}


class KeptConnection:
    """One browser's connection kept open, as a browser keeps it: its login
    (the cookie's) is the connection's, taken before the account is locked
    and going on after."""

    def __init__(self, port):
        self.connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=s.WAIT,
                                                      context=ssl._create_unverified_context())
        self.cookie = None
        self.token = "-"

    def post(self, route, body):
        """(status, the answer's JSON or None)."""
        headers = {"Content-Type": "application/json", "X-Orva-Token": self.token}
        if self.cookie is not None:
            headers["Cookie"] = self.cookie
        self.connection.request("POST", "/app/api/" + route, body=json.dumps(body).encode(), headers=headers)
        answer = self.connection.getresponse()
        data = answer.read()
        if answer.getheader("Set-Cookie"):
            self.cookie = answer.getheader("Set-Cookie").split(";")[0]
        try:
            return answer.status, json.loads(data)
        except ValueError:
            return answer.status, None

    def log_in(self, user, password):
        status, answer = self.post("login", {"user": user, "password": password})
        if status == 200:
            self.token = answer["token"]
        return status

    def local_port(self):
        """Which connection it is (http.client opens another unasked when
        the server has closed this one)."""
        return self.connection.sock.getsockname()[1] if self.connection.sock is not None else None

    def close(self):
        self.connection.close()


def stored_password(tree, name):
    return [a["password"] for a in h.records_of(tree.account_path, "account")[1] if a["name"] == name]


def check_locked_account(results, tree, port):
    alice = KeptConnection(port)
    try:
        results.equal("alice logs in to the web client", alice.log_in("alice", LOCAL_PASSWORD), 200)
        connection = alice.local_port()
        # Locked by wrong passwords through WebDAV, while the page's
        # connection stays logged in.
        dav = w.Curl(port, "alice", "wrong-pw")
        for _ in range(LOCK_FAILURES):
            results.equal("a WebDAV login with a wrong password",
                          dav.status("PROPFIND", "/", headers=("Depth: 0",)), 401)
        s.wait_log(tree, ACCOUNT_LOCKED, 1)
        before = stored_password(tree, "alice")
        results.equal("the locked account is refused the right current password",
                      alice.post("account/password", {"old": LOCAL_PASSWORD, "new": "next-pw"}), (403, {"error": "old"}))
        results.equal("... on the connection that logged in before the lock", alice.local_port(), connection)
        results.equal("its password stays", stored_password(tree, "alice"), before)
        failed = s.log_count(tree, FAILED_LOGIN)
        results.equal("a wrong current password is refused",
                      alice.post("account/password", {"old": "not-it", "new": "next-pw"}), (403, {"error": "old"}))
        results.check("... and recorded as a failed login", h.wait_until(
            lambda: s.log_count(tree, FAILED_LOGIN) > failed, s.WAIT), tree.log_records()[-6:])
    finally:
        alice.close()


def check_directory_user(results, tree, port):
    carol = ClientCurl(port)
    results.equal("the directory user logs in with the directory's password",
                  carol.log_in("carol", USERS["carol"])[0], 200)
    results.equal("a wrong current password is refused",
                  carol.factor("password", {"old": "not-it", "new": "next-pw"}), (403, {"error": "old"}))
    results.equal("the directory's password is proven, and not changed here",
                  carol.factor("password", {"old": USERS["carol"], "new": "next-pw"}), (400, {"error": "directory"}))
    results.equal("no key is added here: its keys are the directory's",
                  carol.factor("keys", {"key": KEY}), (400, {"error": "directory"}))
    status, share = make_share(carol, "/notes.txt")
    results.equal("its share link is made", status, 201)
    status, _, body = carol.run("GET", "/api/shares")
    results.check("... and listed", status == 200 and [x["id"] for x in json.loads(body)["shares"]] == [share["id"]],
                  (status, body[-300:]))


def check_directory_page(results, port):
    """The page tells it in the browser's language."""
    try:
        from web_client_pages import browser, find, log_in, shown, text_of, wait
    except SystemExit:
        print("python3-selenium is not installed: the page is not looked at", flush=True)
        return
    for language, told in TOLD.items():
        folder = tempfile.mkdtemp(prefix="orva-web-proof-")
        driver = browser(language, os.path.join(folder, "profile"), folder)
        try:
            driver.get("https://127.0.0.1:%d/app/" % port)
            log_in(driver, "carol", USERS["carol"])
            shown(driver, "#files")
            find(driver, "#views button[data-view='account']").click()
            shown(driver, "#password-form")
            for name, value in (("old", USERS["carol"]), ("new", "next-pw"), ("repeat", "next-pw")):
                find(driver, "#password-form [name='%s']" % name).send_keys(value)
            find(driver, "#password-form button[type='submit']").click()
            wait(driver, lambda d: text_of(d, "#password-message") != "")
            results.equal("the page tells the directory user so (%s)" % language,
                          text_of(driver, "#password-message"), told)
        finally:
            driver.quit()
            shutil.rmtree(folder, ignore_errors=True)


def main():
    options = s.parse_arguments()
    results = h.Results("web_account_proof")
    if not os.path.exists("/usr/sbin/slapd") or subprocess.run(["which", "ldapadd"],
                                                                stdout=subprocess.DEVNULL).returncode != 0:
        print("slapd or ldap-utils is missing: skipped")
        return 77
    tree = h.Tree(options, [h.Account("alice", LOCAL_PASSWORD, "/alice"),
                            h.Account("partnermodel", "never-" + os.urandom(8).hex(), "/partnermodel")], tls={},
                  defender=True, control_timeout=600)
    slapd = None
    service = None
    try:
        for folder in ("alice", "partnermodel", "partners/carol"):
            os.makedirs(os.path.join(tree.root, folder))
        h.write_file(os.path.join(tree.root, "partners", "carol", "notes.txt"), b"carol's notes\n")
        slapd = Slapd(tree.base)
        slapd.start()
        slapd.add(entries(KEY))
        password_file = Slapd.service_password_file(tree.base)
        service, port = w.start(options, tree, (
            ("account-lock-failures", str(LOCK_FAILURES)),
            ("ldap-servers", "ldaps://127.0.0.1:%d" % slapd.ldaps_port),
            ("ldap-starttls", "off"), ("ldap-ca-file", os.path.join(slapd.folder, "ca.pem")),
            ("ldap-base", "ou=people," + SUFFIX), ("ldap-bind-dn", Slapd.SERVICE),
            ("ldap-bind-password-file", password_file), ("ldap-default-account", "partnermodel"),
            ("ldap-home", "/partners/%u"), ("ldap-timeout", "10")))
        results.run("a locked account", check_locked_account, results, tree, port)
        results.run("a directory user", check_directory_user, results, tree, port)
        results.run("a directory user's page", check_directory_page, results, port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        if slapd is not None:
            slapd.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
