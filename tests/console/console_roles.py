"""Console administrators with roles, tried as administrators meet them.

Through the console's own HTTPS (a plain client logged in as each role):
each role against a write of each of the admin API's route groups, allowed
(the route answers: 404 for a record that is not there) or refused (403
naming the role, nothing changed, the refusal in the security log under
the administrator's name), and every read allowed. The administrators'
routes and orva-ftpd-admin's admin commands: versions (a stale If-Match is
412 with the record as it is, a stale --if-version exits 3), the last
enabled full administrator kept, a disabled one refused at its login.

In headless Chromium: a read-only administrator sees the pages and cannot
change (the password card and the administrators' forms are absent, a
switch is refused with its reason); an accounts-and-shares administrator
cannot change settings, but gives an account a new password, made and
shown once or typed twice, and the account logs in with each over FTP; a
full administrator adds an administrator at the Administrators page.
Screenshots are left in the build's tests/console folder."""

import http.client
import json
import os
import re
import ssl
import tempfile
import threading

import console_pages as c  # noqa: E402
from console_pages import By, fill, find, go, log_in, shown, wait  # noqa: E402
from console_pages import s, h, curl_json, drain_notices  # noqa: E402
from service_api import curl  # noqa: E402

ROOT = "root-roles-pw"
ALICE = "alice-pw"
ADMINS = {
    # name: (role, permissions, the route groups it may write)
    "root": ("full", None, {"accounts", "groups", "shares", "sessions", "rules", "bans", "hooks", "settings",
                            "reload", "admins"}),
    "helpdesk": ("accounts-and-shares", None, {"accounts", "groups", "shares"}),
    "viewer": ("read-only", None, set()),
    "guard": ("custom", "bans,hooks", {"bans", "hooks"}),
}

# A write of each route group over a record that is not there: a route
# that answers (404, 400) let it through; 403 is the role's refusal.
WRITES = [
    ("accounts", "DELETE", "/accounts/nobody", None),
    ("groups", "DELETE", "/groups/nobody", None),
    ("shares", "DELETE", "/shares/999999", None),
    ("sessions", "DELETE", "/sessions/999999", None),
    ("rules", "DELETE", "/rules/999999", None),
    ("bans", "DELETE", "/bans/192.0.2.77", None),
    ("hooks", "DELETE", "/hooks/999999", None),
    ("settings", "PATCH", "/settings", {"no-such-setting": 1}),
    ("reload", "PUT", "/reload", None),
    ("admins", "DELETE", "/admins/nobody", None),
]
READS = ["/status", "/accounts", "/groups", "/rules", "/bans", "/hooks", "/settings", "/shares", "/sessions",
         "/admins", "/log?limit=1"]


class Console:
    """A logged-in administrator of the console, over plain HTTPS."""

    def __init__(self, port, name, password):
        self.port = port
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.context = context
        self.cookie = self.csrf = ""
        status, body, headers = self.request("POST", "/session", {"name": name, "password": password})
        self.status = status
        self.body = body
        if status == 200:
            self.cookie = headers.get("Set-Cookie", "").split(";")[0]
            self.csrf = body["csrf"]

    def request(self, method, path, body=None):
        connection = http.client.HTTPSConnection(h.HOST, self.port, context=self.context, timeout=s.WAIT)
        try:
            headers = {"Content-Type": "application/json", "X-CSRF-Token": self.csrf}
            if self.cookie:
                headers["Cookie"] = self.cookie
            connection.request(method, path, None if body is None else json.dumps(body), headers)
            response = connection.getresponse()
            text = response.read().decode()
            return response.status, json.loads(text) if text.startswith("{") else text, dict(response.getheaders())
        finally:
            connection.close()


def api(tree, method, target, body=None, if_match=None):
    """The admin API on its socket: (status, JSON or text, the ETag)."""
    headers = ("If-Match: %s" % if_match,) if if_match else ()
    code, text = curl(tree, method, target, headers=headers, data=None if body is None else json.dumps(body))
    return code, json.loads(text) if text.strip().startswith("{") else text


def security_log(tree, text):
    return [r["text"] for r in curl_json(tree, "GET", "/log?file=security&limit=1000&q=" + text)[1]["records"]]


def check_roles_table(results, tree, port):
    for name, (role, _, writable) in ADMINS.items():
        console = Console(port, name, name + "-pw" if name != "root" else ROOT)
        results.equal("%s logs in (%s)" % (name, console.body), console.status, 200)
        results.check("%s's login names its role (%s)" % (name, console.body), console.body.get("role") == role)
        for path in READS:
            status, body, _ = console.request("GET", "/api" + path)
            results.equal("%s reads %s" % (name, path), status, 200)
        for group, method, path, body in WRITES:
            status, answer, _ = console.request(method, "/api" + path, body)
            if group in writable:
                results.check("%s may write %s: %s %s answers %d" % (name, group, method, path, status),
                              status != 403)
            else:
                results.check("%s may not write %s: %s %s is 403 naming the role (%d %s)" % (
                    name, group, method, path, status, answer),
                    status == 403 and isinstance(answer, dict) and role in answer.get("error", ""))
    # Each refusal is the security log's, under the administrator's name.
    recorded = security_log(tree, "console%20viewer")
    refusals = [r for r in recorded if "may not change" in r]
    results.check("each of viewer's %d refused writes is recorded under its name (%s)" % (
        len(WRITES), refusals[:2]), len(refusals) >= len(WRITES) and all("viewer" in r for r in refusals))
    # A Japanese page reads the refusal in Japanese.
    viewer = Console(port, "viewer", "viewer-pw")
    connection = http.client.HTTPSConnection(h.HOST, port, context=viewer.context, timeout=s.WAIT)
    connection.request("DELETE", "/api/bans/192.0.2.77", None, {"Cookie": viewer.cookie, "X-CSRF-Token": viewer.csrf,
                                                                "Accept-Language": "ja"})
    said = json.loads(connection.getresponse().read().decode())["error"]
    connection.close()
    results.check("in Japanese for a Japanese page (%s)" % said, "ロール" in said and "read-only" in said)


def check_admin_records(results, tree, port):
    code, viewer = api(tree, "GET", "/admins/viewer")
    results.equal("GET /admins/viewer", code, 200)
    results.check("no hash, key or password is answered (%s)" % viewer,
                  not {"hash", "secret", "password", "mark", "recovery"} & set(viewer))
    version = viewer["version"]
    code, changed = api(tree, "PATCH", "/admins/viewer", {"role": "custom", "permissions": ["bans"]},
                        '"v%d"' % version)
    results.check("a change over the version read is made (%d %s)" % (code, changed),
                  code == 200 and changed["role"] == "custom" and changed["version"] == version + 1)
    code, stale = api(tree, "PATCH", "/admins/viewer", {"role": "read-only"}, '"v%d"' % version)
    results.check("a stale If-Match is 412 with the record as it is (%d %s)" % (code, stale),
                  code == 412 and stale["current"]["role"] == "custom" and stale["current"]["version"] == version + 1)
    code, out, err = s.admin(tree, "admin", "change", "viewer", "--role", "read-only", "--if-version", str(version))
    results.check("a stale --if-version exits 3 and changes nothing (%d %s)" % (code, err),
                  code == 3 and api(tree, "GET", "/admins/viewer")[1]["role"] == "custom")
    code, out, err = s.admin(tree, "admin", "change", "viewer", "--role", "read-only", "--if-version",
                             str(version + 1))
    results.equal("the right --if-version is taken (%s%s)" % (out, err), code, 0)
    code, out, _ = s.admin(tree, "admin", "show", "viewer")
    results.check("admin show prints role, state and version (%s)" % out,
                  re.search(r"^role: read-only$", out, re.M) and re.search(r"^version: %d$" % (version + 2), out, re.M))
    code, out, _ = s.admin(tree, "admin", "list")
    results.check("admin list names each role (%s)" % out,
                  re.search(r"^helpdesk\s+accounts-and-shares\s+enabled\s+none$", out, re.M))

    # The last enabled full administrator stays, whoever asks.
    for words in (["admin", "remove", "root"], ["admin", "disable", "root"], ["admin", "change", "root", "--role",
                                                                              "read-only"]):
        code, out, err = s.admin(tree, *words)
        results.check("%s is refused, the last full one (%d %s)" % (" ".join(words), code, err),
                      code == 2 and "last enabled full" in err)
    code, answer = api(tree, "DELETE", "/admins/root")
    results.check("and through the API (%d %s)" % (code, answer), code == 400 and answer.get("field") == "role")

    # A disabled administrator: its session ends, its login is refused.
    guard = Console(port, "guard", "guard-pw")
    results.equal("guard logs in", guard.status, 200)
    code, _ = api(tree, "PATCH", "/admins/guard", {"enabled": False})
    results.equal("guard is disabled", code, 200)
    results.equal("its open session ends at its next request", guard.request("GET", "/api/status")[0], 401)
    again = Console(port, "guard", "guard-pw")
    results.check("its login is refused (%d %s)" % (again.status, again.body),
                  again.status == 401 and "disabled" in again.body.get("error", ""))
    code, _ = api(tree, "PATCH", "/admins/guard", {"enabled": True})
    results.equal("guard is enabled again", code, 200)


def check_read_only(results, tree, driver):
    go(driver, "account/alice", "#account-edit")
    results.check("the read-only administrator sees an account's page, without its password card",
                  not driver.find_elements(By.CSS_SELECTOR, "#account-password"))
    banner = shown(driver, "#role-banner").text
    results.check("the page names its role (%s)" % banner, "Read-only" in banner)
    find(driver, "#account-switch").click()
    refusal = shown(driver, "#account-refusal").text
    results.check("a switch is refused with its reason (%s)" % refusal, "read-only" in refusal)
    results.equal("and the account is still enabled", curl_json(tree, "GET", "/accounts/alice")[1]["status"],
                  "enabled")
    c.shot(driver, "roles-read-only-account")
    go(driver, "admins", "#admins [data-admin='root']")
    results.check("the administrators page shows no form to a read-only one",
                  not driver.find_elements(By.CSS_SELECTOR, "#admin-form, .admin-role-form, .admin-remove"))
    c.shot(driver, "roles-read-only-admins")


def check_helpdesk(results, tree, driver, port):
    go(driver, "settings", "#settings-form")
    before = curl_json(tree, "GET", "/settings")[1]
    field = find(driver, "#settings-form [name='control-timeout']")
    field.clear()
    field.send_keys("91")
    find(driver, "#save-settings").click()
    refusal = shown(driver, "#settings-form .refusal").text
    results.check("an accounts-and-shares administrator's settings save is refused with its reason (%s)" % refusal,
                  "accounts-and-shares" in refusal and "settings" in refusal)
    after = curl_json(tree, "GET", "/settings")[1]
    results.check("and no setting changed", before == after)
    c.shot(driver, "roles-helpdesk-settings")

    go(driver, "account/alice", "#account-password")
    find(driver, "#generate-password").click()
    made = shown(driver, "#generated-password").text
    results.check("a password is made and shown once (%s characters)" % len(made), len(made) == 20)
    c.shot(driver, "roles-password-made")
    ftp = h.login(port, "alice", made)
    ftp.close()
    results.check("alice logs in over FTP with the password made", True)

    fill(driver, "#account-password-form", {"password": "typed-pw-1", "password_again": "typed-pw-2"})
    differ = shown(driver, "#account-password-form .refusal").text
    results.check("two passwords that differ are refused at the page (%s)" % differ, "differ" in differ)
    fill(driver, "#account-password-form", {"password": "typed-pw-1", "password_again": "typed-pw-1"})
    shown(driver, "#account-password-form .notice")
    results.check("a password typed twice is not shown",
                  not driver.find_elements(By.CSS_SELECTOR, "#generated-password"))
    ftp = h.login(port, "alice", "typed-pw-1")
    ftp.close()
    results.check("alice logs in over FTP with the password typed", True)
    recorded = [r for r in curl_json(tree, "GET", "/log?limit=1000&q=console%20helpdesk")[1]["records"]
                if "2000130" in str(r.get("code")) or "C2000130" in r.get("text", "")]
    results.check("the password's change is recorded under helpdesk's name (%d records)" % len(recorded),
                  len(recorded) >= 2)


def check_full_adds(results, tree, driver):
    go(driver, "admins", "#admin-form")
    fill(driver, "#admin-form", {"name": "auditor", "password": "auditor-pw", "password_again": "auditor-pw",
                                 "role": "custom", "permission": True})
    shown(driver, "[data-admin='auditor']")
    added = curl_json(tree, "GET", "/admins/auditor")[1]
    results.check("a full administrator adds a custom one at the page (%s)" % added,
                  added.get("role") == "custom" and added.get("permissions") == ["accounts"])
    c.shot(driver, "roles-admins-full")


def main():
    options = s.parse_arguments()
    results = h.Results("console_roles")
    tree = h.Tree(options, [h.Account("alice", ALICE, "/")], tls={})
    profile = tempfile.mkdtemp(prefix="orva-chromium-")
    notify = service = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        code, out, err = s.admin(tree, "settings", "set", "console", "on", "console-address", h.HOST,
                                 "console-port", str(port))
        results.equal("the console is on (%s%s)" % (out, err), code, 0)
        for name, (role, permissions, _) in ADMINS.items():
            words = ["admin", "add", name, "--password-stdin"] + (["--role", role] if name != "root" else []) + \
                (["--permissions", permissions] if permissions else [])
            code, out, err = s.admin(tree, *words, password=(ROOT if name == "root" else name + "-pw") + "\n")
            results.equal("%s (%s%s)" % (" ".join(words), out, err), code, 0)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        results.run("each role against a write of each route group", check_roles_table, results, tree, port)
        results.run("the administrators' records, versions and the last full one", check_admin_records, results,
                    tree, port)
        for name, password, check in (("viewer", "viewer-pw", lambda d: check_read_only(results, tree, d)),
                                      ("helpdesk", "helpdesk-pw", lambda d: check_helpdesk(results, tree, d, tree.port)),
                                      ("root", ROOT, lambda d: check_full_adds(results, tree, d))):
            driver = c.browser("en-US", os.path.join(profile, name))
            try:
                driver.get("https://%s:%d/" % (h.HOST, port))
                log_in(driver, name, password)
                results.run("the console as %s" % name, check, driver)
            finally:
                driver.quit()
    finally:
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
