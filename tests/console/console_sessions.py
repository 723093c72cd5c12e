"""The console's login and sessions. An administrator with a second factor
logs in in one step, with the code on the login form; neither that login,
a login in two steps nor the page's own views (its files, its icon, who is
logged in) leave a request or refusal record, so the dashboard's recent
refusals stay empty; the icon is served. A second factor enrolled at the
page: its QR code is libqrencode's (the same modules as Debian's qrencode
draws for its address), a wrong code is refused, the right one stores the
key, shows recovery codes once and ends the administrator's other session;
the factor then logs in, and so does each recovery code, once. Sessions
against changes of their administrator (and, beside them, a folder
rule's folder made with the rule, at the page and by the admin command,
which the account then reaches): a
password changed at the page ends the administrator's other session in
another browser and keeps the changing one; a password or second factor
changed by orva-ftpd-admin ends every open session of the administrator
(and no other administrator's). Screenshots are left in the build's
tests/console folder."""

import http.client
import json
import os
import re
import ssl
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import console_pages as c  # noqa: E402  (skips the test without selenium)
from console_pages import s, h, By  # noqa: E402
from service_api import curl_json  # noqa: E402
from service_api_edits import drain_notices  # noqa: E402

ROOT = "root-sessions-pw"
THIRD = "third-sessions-pw"
FOURTH = "fourth-sessions-pw"
# The page's own requests, which leave no record at the log's usual level.
OWN_PAGE = re.compile(r"\[(GET)\] \S+=\[(/|/index\.html|/favicon\.ico|/static/\S*|/session|/history)\]")
OTHER = "other-sessions-pw"


class Client:
    """A console session held by a plain HTTPS client."""

    def __init__(self, port, name, password, code=""):
        self.port = port
        status, answer, cookie = self.request("POST", "/session", {"name": name, "password": password, "code": code})
        assert status == 200, (status, answer)
        self.cookie = cookie.split(";")[0]

    def request(self, method, path, body=None):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection(h.HOST, self.port, context=context, timeout=s.WAIT)
        try:
            headers = {"Content-Type": "application/json"}
            if getattr(self, "cookie", None):
                headers["Cookie"] = self.cookie
            connection.request(method, path, None if body is None else json.dumps(body), headers)
            response = connection.getresponse()
            text = response.read()
            return response.status, json.loads(text or b"null"), response.getheader("Set-Cookie")
        finally:
            connection.close()

    @classmethod
    def bare(cls, port):
        """A client holding no session."""
        client = cls.__new__(cls)
        client.port = port
        client.cookie = None
        return client

    def status(self):
        return self.request("GET", "/api/status")[0]


def check_login_in_one_step(results, tree, base, port, profile, secret):
    driver = c.browser("en-US", os.path.join(profile, "one-step"))
    try:
        driver.get(base + "/")
        c.shown(driver, "#login-form [name='code']")
        c.shot(driver, "login-with-code")
        # The code of now, and the next step's for the login after it: both
        # are taken while a loaded machine is a step late, and neither is
        # one taken before.
        c.fill(driver, "#login-form", {"name": "third", "password": THIRD, "code": c.totp(secret)})
        c.shown(driver, "#dashboard")
        results.equal("the second factor's administrator is in with one submit", c.find(driver, "#who").text, "third")
        asked = Client.bare(port)
        status, answer, _ = asked.request("POST", "/session", {"name": "third", "password": THIRD})
        results.check("a login without the code is asked for it", status == 401 and answer["field"] == "code", answer)
        results.equal("and taken with it", Client(port, "third", THIRD, c.totp(secret, time.time() + 30)).status(), 200)
        icon = driver.execute_async_script("""const done = arguments[0];
            fetch('/favicon.ico').then(r => done([r.status, r.headers.get('Content-Type')]))""")
        results.equal("the site's icon is served", icon, [200, "image/svg+xml"])
        results.check("and the page names it",
                      driver.find_elements(By.CSS_SELECTOR, "link[rel='icon'][href='/static/icon.svg']"))
        c.go(driver, "log", "#log-form")
        c.go(driver, "dashboard", "#recent-refusals")
        c.shot(driver, "dashboard-no-refusals")
        results.equal("the dashboard's recent refusals are empty", c.text_of(driver, "#recent-refusals"), "None.")
        for path, name in ((tree.log_path, "log"), (tree.security_log_path, "security log")):
            own = [r for r in tree.log_records(path) if r.code in (2000061, 3000071) and OWN_PAGE.search(r.message)]
            results.equal("the %s holds none of the page's own views" % name, own, [])
        refused = [r for r in tree.log_records(tree.security_log_path) if r.code == 3000071]
        results.equal("and no refusal of a login", refused, [])
        served = [r for r in tree.log_records() if r.code == 2000061]
        results.check("while the admin API's requests are recorded as before",
                      any("=[/status]" in r.message for r in served), served[:3])
    finally:
        driver.quit()


def page_modules(driver):
    """The modules the page drew: the path's unit squares, by position."""
    d = c.find(driver, "#totp-qr path").get_attribute("d")
    size = int(driver.execute_script("return arguments[0].getAttribute('viewBox')",
                                     c.find(driver, "#totp-qr")).split()[2]) - 8
    dark = {(int(x) - 4, int(y) - 4) for x, y in re.findall(r"M(\d+) (\d+)h1v1h-1z", d)}
    return ["".join("1" if (x, y) in dark else "0" for x in range(size)) for y in range(size)]


def check_totp_enrolled_at_the_page(results, tree, base, port, profile):
    driver = c.browser("en-US", os.path.join(profile, "enrol"))
    try:
        driver.get(base + "/")
        c.log_in(driver, "fourth", FOURTH)
        elsewhere = Client(port, "fourth", FOURTH)
        c.go(driver, "me", "#second-factor")
        results.equal("the page says the administrator has no second factor", c.text_of(driver, "#factor-state"),
                      "Off: a password alone logs in.")
        c.find(driver, "#totp-enrol").click()
        c.shown(driver, "#totp-qr")
        key = c.find(driver, "#totp-key").text
        address = "otpauth://totp/ORVA-FTP:fourth?secret=%s&issuer=ORVA-FTP&algorithm=SHA1&digits=6&period=30" % key
        results.equal("the QR code is libqrencode's of the key's otpauth address", page_modules(driver),
                      s.qrencode_modules(address))
        c.shot(driver, "totp-enrol")
        results.equal("a key shown but not confirmed ends no session", elsewhere.status(), 200)
        c.fill(driver, "#totp-form", {"code": "000000" if c.totp(key) != "000000" else "111111"})
        results.check("a wrong code is refused at its field", c.refused_at(driver, "#totp-form", "code"))
        c.fill(driver, "#totp-form", {"code": c.totp(key)})
        codes = [e.text for e in c.shown(driver, "#recovery-codes").find_elements(By.CSS_SELECTOR, "li")]
        c.shot(driver, "totp-recovery-codes")
        results.check("the right code stores the key and shows ten recovery codes",
                      len(codes) == 10 and len(set(codes)) == 10 and all(re.fullmatch(r"[a-z2-7]{5}-[a-z2-7]{5}", x)
                                                                           for x in codes), codes)
        with open(os.path.join(tree.data, "dat", "console-admins.txt")) as f:
            stored = f.read()
        results.check("the file holds the key and no recovery code in the clear",
                      key in stored and not any(x.replace("-", "") in stored or x in stored for x in codes))
        code, out, _ = s.admin(tree, "admin", "list")
        results.check("admin list names the factor", re.search(r"fourth\s.*TOTP", out), out)
        results.equal("the administrator's other session is ended", elsewhere.status(), 401)
        results.equal("the enrolling one goes on", c.fetch(driver, "GET", "/api/status")[0], 200)

        # The step after: the code shown at the enrolment is taken once.
        bare = Client.bare(port)
        status, answer, _ = bare.request("POST", "/session", {"name": "fourth", "password": FOURTH})
        results.check("a login now asks for the code", status == 401 and answer["field"] == "code", answer)
        results.equal("and is taken with the app's code",
                      Client(port, "fourth", FOURTH, c.totp(key, time.time() + 30)).status(), 200)
        results.equal("a recovery code logs in in place of a code",
                      Client(port, "fourth", FOURTH, codes[0].upper()).status(), 200)
        status, answer, _ = bare.request("POST", "/session", {"name": "fourth", "password": FOURTH, "code": codes[0]})
        results.check("but once only", status == 401 and answer["field"] == "code", answer)
        c.go(driver, "me", "#second-factor")
        results.equal("the page counts the recovery codes left", c.text_of(driver, "#factor-state"),
                      "On: 9 recovery codes left.")
        c.fill(driver, "#totp-remove", {"password": FOURTH})
        c.shown(driver, "#totp-step .notice")
        results.equal("removed at the page, a password alone logs in again",
                      Client(port, "fourth", FOURTH).status(), 200)
    finally:
        driver.quit()


def check_folder_rule_folders_made(results, tree, base, profile):
    dave = os.path.join(tree.root, "dave")
    code, out, err = s.admin(tree, "account", "add", "dave", "--dir", "/dave", "--password-stdin", "--make-dir",
                             "--folder-rule", "/in=list,upload", password="dave-pw\n")
    results.equal("account add --make-dir --folder-rule (%s%s)" % (out, err), code, 0)
    results.check("makes the home and the rule's folder", os.path.isdir(os.path.join(dave, "in")))
    code, out, err = s.admin(tree, "account", "change", "dave", "--folder-rule", "/none=list")
    results.check("a rule changed without --make-dir makes no folder (%s%s)" % (out, err),
                  code == 0 and not os.path.exists(os.path.join(dave, "none")))
    code, out, err = s.admin(tree, "account", "change", "dave", "--folder-rule", "/out/deep=download", "--make-dir")
    results.check("account change --make-dir makes the rules' missing folders (%s%s)" % (out, err),
                  code == 0 and os.path.isdir(os.path.join(dave, "out", "deep")) and os.path.isdir(os.path.join(dave, "none")))
    driver = c.browser("en-US", os.path.join(profile, "rules"))
    try:
        driver.get(base + "/")
        c.log_in(driver, "other", OTHER)
        c.go(driver, "accounts", "#account-list")
        c.shown(driver, "#account-list a[data-account='dave']").click()
        rules = c.shown(driver, "#account-edit [name='folder_rules']").get_attribute("value")
        c.fill(driver, "#account-edit", {"folder_rules": rules + "\n/drop=upload", "make_dir": True})
        c.shown(driver, "#account-edit .notice")
        c.shot(driver, "folder-rule-made")
        results.check("the page's choice makes the new rule's folder", os.path.isdir(os.path.join(dave, "drop")))
    finally:
        driver.quit()
    ftp = h.login(tree.port, "dave", "dave-pw")
    try:
        results.check("the account reaches the made folder its rule governs", h.reply_code(ftp, "CWD /in").startswith("2"))
        results.equal("and uploads there", h.store_code(ftp, "/in/note.txt", b"a note\n"), "226")
        results.check("while the rule still keeps it from making folders there",
                      h.reply_code(ftp, "MKD /in/sub").startswith("5"))
    finally:
        ftp.close()


def check_paths_shown_as_linux(results, tree, driver_profile):
    """The SFTP host keys, a list of paths, read as Linux paths wherever
    settings are shown: the admin command, the API and so the console."""
    code, out, err = s.admin(tree, "settings", "show")
    lines = [line for line in out.splitlines() if "sftp-host-keys" in line]
    results.check("settings show gives the host keys as Linux paths (%s)" % err,
                  code == 0 and lines and "/cnf/ssh_host_ed25519_key" in lines[0] and "C:" not in lines[0]
                  and "\\" not in lines[0], lines)
    row = [r for r in curl_json(tree, "GET", "/settings")[1]["settings"] if r["key"] == "sftp-host-keys"]
    results.check("and so does the API, value and default",
                  row and row[0]["value"].startswith("/") and "\\" not in row[0]["value"] + row[0]["default"],
                  row)


def check_password_changed_at_the_page(results, base, port, profile):
    first = c.browser("en-US", os.path.join(profile, "first"))
    second = c.browser("en-US", os.path.join(profile, "second"))
    try:
        for driver in (first, second):
            driver.get(base + "/")
            c.log_in(driver, "root", ROOT)
        other = Client(port, "other", OTHER)
        c.shown(first, "#who").click()
        c.shown(first, "#password-form")
        c.fill(first, "#password-form", {"password": "wrong", "new_password": "a", "again": "a"})
        results.check("a wrong present password is refused at its field",
                      c.refused_at(first, "#password-form", "password"))
        results.equal("and ends no session", c.fetch(second, "GET", "/api/status")[0], 200)
        c.fill(first, "#password-form", {"password": ROOT, "new_password": ROOT + "2", "again": ROOT + "2"})
        c.shown(first, "#password-form .notice")
        c.shot(first, "password-changed")
        results.equal("the changing session goes on", c.fetch(first, "GET", "/api/status")[0], 200)
        results.equal("the administrator's session in the other browser is ended",
                      c.fetch(second, "GET", "/api/status")[0], 401)
        second.execute_script("location.hash = '#accounts'")
        c.shown(second, "#login-form")
        results.check("and its page asks for a login again", not c.find(second, "#nav").is_displayed())
        c.fill(second, "#login-form", {"name": "root", "password": ROOT})
        results.check("where the old password is refused", c.refused_at(second, "#login-form", "password"))
        c.fill(second, "#login-form", {"name": "root", "password": ROOT + "2"})
        c.wait(second, lambda d: c.text_of(d, "#who") == "root" and c.find(d, "#nav").is_displayed())
        results.equal("and the new one taken", c.fetch(second, "GET", "/api/status")[0], 200)
        results.equal("another administrator's session is left alone", other.status(), 200)
    finally:
        first.quit()
        second.quit()


def check_changes_by_the_admin_command(results, tree, port):
    changes = [
        ("admin password", ["admin", "password", "root", "--password-stdin"], ROOT + "3"),
        ("admin totp", ["admin", "totp", "root"], None),
        ("admin totp --off", ["admin", "totp", "root", "--off"], None),
    ]
    password = ROOT + "2"
    secret = None
    for what, words, new_password in changes:
        # The step of now: the login after the enrolment took the step
        # before (a code is taken once, and no older one after it).
        root = Client(port, "root", password, c.totp(secret) if secret else "")
        other = Client(port, "other", OTHER)
        code, out, err = s.admin(tree, *words, password=None if new_password is None else new_password + "\n")
        results.equal("%s (%s%s)" % (what, out, err), code, 0)
        results.equal("%s ends the administrator's open session" % what, root.status(), 401)
        results.equal("%s leaves another administrator's alone" % what, other.status(), 200)
        password = new_password or password
        secret = out.split("\n")[0] if words[1:] == ["totp", "root"] else None
        results.equal("after %s a new login works" % what,
                      Client(port, "root", password, c.totp(secret, time.time() - 30) if secret else "").status(), 200)


def main():
    options = s.parse_arguments()
    results = h.Results("console_sessions")
    tree = h.Tree(options, [h.Account("alice", "alice-pw", "/")], tls={}, defender=True)
    profile = tempfile.mkdtemp(prefix="orva-chromium-")
    notify = service = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        code, out, err = s.admin(tree, "settings", "set", "console", "on", "console-address", h.HOST,
                                 "console-port", str(port))
        results.equal("settings set console on (%s%s)" % (out, err), code, 0)
        for name, password in (("root", ROOT), ("other", OTHER), ("third", THIRD), ("fourth", FOURTH)):
            code, out, err = s.admin(tree, "admin", "add", name, "--password-stdin", password=password + "\n")
            results.equal("admin add %s (%s%s)" % (name, out, err), code, 0)
        code, out, err = s.admin(tree, "admin", "totp", "third")
        results.equal("admin totp third (%s)" % err, code, 0)
        secret = out.split("\n")[0]
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        s.wait_log(tree, 2000062, 2)
        base = "https://%s:%d" % (h.HOST, port)
        results.run("a login in one step", check_login_in_one_step, results, tree, base, port, profile, secret)
        results.run("a second factor enrolled at the page", check_totp_enrolled_at_the_page, results, tree, base,
                    port, profile)
        results.run("folder rules' folders made", check_folder_rule_folders_made, results, tree, base, profile)
        results.run("paths shown as Linux paths", check_paths_shown_as_linux, results, tree, profile)
        results.run("a password changed at the page", check_password_changed_at_the_page, results, base, port,
                    profile)
        results.run("changes by the admin command", check_changes_by_the_admin_command, results, tree, port)
    finally:
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
