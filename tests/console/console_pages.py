"""The web console as an administrator meets it: a service with the console
on, started by the test, and Debian's headless Chromium driven through
chromium-driver. Log in (a wrong password refused at its field; a second
factor asked for and taken), the cookie's flags, CSRF refusals, an account
added with a folder rule and a quota that an FTP client then meets, a
setting changed and a bad one refused at its field, a ban added and lifted,
a session ended, the log searched, the pages in English and Japanese, and
failed logins scored by the defender until the address is banned.
Screenshots of each page are left in the build's tests/console folder."""

import http.client
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl_json  # noqa: E402
from service_api_edits import bob_meets_his_folder_rule, drain_notices, hook_command, hook_events, BOB  # noqa: E402

try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException, TimeoutException
except ImportError:
    print("python3-selenium is not installed: skipped")
    raise SystemExit(77)

ALICE = "alice-pw"
ROOT = "root-console-pw"
SECOND = "second-console-pw"
GONE = "gone-console-pw"
SCORED = "127.0.0.2"
SHOTS = os.environ.get("ORVA_CONSOLE_SHOTS", os.getcwd())


# The second factor's code, as the tests of accounts make it too.
totp = s.totp


def browser(language, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=1280,900", "--lang=" + language,
                 "--ignore-certificate-errors"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"intl.accept_languages": language})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.accept_insecure_certs = True
    service = webdriver.ChromeService(executable_path="/usr/bin/chromedriver") \
        if hasattr(webdriver, "ChromeService") else webdriver.chrome.service.Service("/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def wait(driver, condition):
    # A page made afresh between finding an element and reading it leaves
    # the element stale: look again, as for one not there yet.
    return WebDriverWait(driver, s.WAIT, ignored_exceptions=(StaleElementReferenceException,)).until(
        lambda d: condition(d))


def shot(driver, name):
    driver.save_screenshot(os.path.join(SHOTS, "console-%s.png" % name))


def browser_log(driver):
    """The page's console messages and errors, newest last."""
    try:
        return [entry.get("message") for entry in driver.get_log("browser")][-10:]
    except Exception as error:  # a driver without the log says so
        return ["no browser log: %s" % error]


def find(driver, selector):
    return driver.find_element(By.CSS_SELECTOR, selector)


def text_of(driver, selector):
    """The element's text, or "" while the page is being made afresh."""
    try:
        return driver.find_element(By.CSS_SELECTOR, selector).text
    except (NoSuchElementException, StaleElementReferenceException):
        return ""


def shown(driver, selector):
    def there(d):
        found = d.find_elements(By.CSS_SELECTOR, selector)
        return found[0] if found and found[0].is_displayed() else None
    return wait(driver, there)


def fill(driver, form, values):
    for name, value in values.items():
        field = find(driver, "%s [name='%s']" % (form, name))
        if field.tag_name == "select":
            Select(field).select_by_value(str(value))
        elif field.get_attribute("type") == "checkbox":
            if field.is_selected() != bool(value):
                field.click()
        else:
            field.clear()
            field.send_keys(str(value))
    find(driver, form + " button[type='submit']").click()


def log_in(driver, name, password, code=None):
    shown(driver, "#login-form")
    fill(driver, "#login-form", {"name": name, "password": password})
    if code is not None:
        shown(driver, "#code-row input[name='code']")
        fill(driver, "#login-form", {"code": code(), "password": password})
    shown_or_said(driver, "#dashboard", "the login of %s" % name)


def shown_or_said(driver, selector, what):
    """The element, once shown; else what the page shows and what it logged,
    which say why where a bare time-out would not."""
    try:
        return shown(driver, selector)
    except TimeoutException:
        shot(driver, re.sub(r"\W+", "-", what) + "-unfinished")
        raise AssertionError("%s did not show %s: the page at %r says %r; its log: %r" % (
            what, selector, driver.execute_script("return location.href"), text_of(driver, "body")[:600],
            browser_log(driver)))


def go(driver, page, ready):
    """The page made afresh (by way of the dashboard when it shows now)."""
    if driver.execute_script("return location.hash").startswith("#" + page):
        driver.execute_script("location.hash = '#dashboard'")
        shown_or_said(driver, "#dashboard", "the way to %s" % page)
    driver.execute_script("location.hash = arguments[0]", "#" + page)
    return shown_or_said(driver, ready, "the page %s" % page)


def fetch(driver, method, path, body=None, token=None):
    """A request from the page itself, carrying its cookie: (status, JSON)."""
    return driver.execute_async_script("""
        const [method, path, body, token, done] = arguments;
        const headers = {"Content-Type": "application/json"};
        if (token !== null) headers["X-CSRF-Token"] = token;
        fetch(path, {method, headers, body: body === null ? undefined : JSON.stringify(body)})
          .then(async r => done([r.status, await r.json().catch(() => null)]));
    """, method, path, body, token)


def refused_at(driver, form, field):
    """The refusal's message sits at the field named, which is marked."""
    marked = shown(driver, "%s [data-field='%s'].refused" % (form, field))
    holder = marked.find_element(By.XPATH, "ancestor::*[self::label or self::td or self::div][1]")
    return holder.find_elements(By.CSS_SELECTOR, ".refusal")


def admin_hooks(tree):
    code, out, err = s.admin(tree, "hooks", "list", "--json")
    if code != 0:
        raise RuntimeError("hooks list: %s%s" % (out, err))
    return json.loads(out)


def check_hooks(results, tree, driver):
    """A hook added at the page is the admin command's and the service's;
    its test shows what came of it; removed there, it is gone."""
    go(driver, "hooks", "#hook-form")
    fill(driver, "#hook-form", {"event_upload": True, "command": "bin/sh"})
    results.check("a hook's command by a relative path is refused at its field",
                  refused_at(driver, "#hook-form", "command"))
    shot(driver, "hook-refused")
    results.equal("and no hook was added", admin_hooks(tree), [])
    go(driver, "hooks", "#hook-form")
    fill(driver, "#hook-form", {"event_upload": True, "event_download": True, "account": "alice",
                                "command": hook_command(tree), "timeout": 20})
    shown(driver, "button[data-hook='1']")
    hooks = admin_hooks(tree)
    results.check("the hook added at the page is in orva-ftpd-admin hooks list",
                  [(k["id"], k["events"], k["account"], k["command"], k["timeout"]) for k in hooks]
                  == [(1, "upload, download", "alice", hook_command(tree), 20)], hooks)
    deliveries = shown(driver, "#hook-deliveries tbody tr").text.split()
    results.check("the page shows each hook's deliveries (queued, retrying, delivered, failed)",
                  deliveries[:5] == ["1", "0", "0", "0", "0"], deliveries)
    row = find(driver, "#hooks tbody tr").text
    results.check("the page lists its events, account, action and time-out",
                  all(part in row for part in ("upload, download", "alice", hook_command(tree), "20 s")), row)
    find(driver, "button[data-test='1']").click()
    result = shown(driver, "#hook-result .notice").text
    results.check("its test shows the action's result", result.startswith("Result: ok"), result)
    results.check("and the hook's command got the made-up event",
                  [(e["event"], e["account"]) for e in hook_events(tree)][-1:] == [("upload", "alice")],
                  hook_events(tree)[-1:])
    shot(driver, "hooks")
    find(driver, "button[data-hook='1']").click()
    driver.switch_to.alert.accept()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "button[data-hook='1']"))
    results.equal("a hook removed at the page is gone from hooks list", admin_hooks(tree), [])

    # A dead letter replayed at the page: a command that fails until the
    # file "open" is there, given up at its first failure.
    gate = os.path.join(tree.base, "gate.sh")
    with open(gate, "w") as f:
        f.write('#!/bin/sh\ndir=$(dirname "$0")\n[ -e "$dir/open" ] || exit 3\ncat >> "$dir/replayed"\n'
                'echo >> "$dir/replayed"\n')
    os.chmod(gate, 0o755)
    code, out, err = s.admin(tree, "hooks", "add", "--events", "upload", "--account", "alice", "--command", gate,
                             "--retry-for", "0")
    results.equal("a hook given up at its first failure (%s)" % err.strip(), code, 0)
    ftp = h.login(tree.port, "alice", ALICE)
    h.store(ftp, "/replayed.txt", b"replayed")
    ftp.quit()
    h.wait_until(lambda: curl_json(tree, "GET", "/hooks/status")[1]["dead_letters"], h.PROCESS_TIMEOUT)
    dead = curl_json(tree, "GET", "/hooks/status")[1]["dead_letters"][0]
    open(os.path.join(tree.base, "open"), "w").close()
    go(driver, "hooks", "button[data-replay='%s']" % dead["event_id"])
    shot(driver, "hooks-dead-letter")
    find(driver, "button[data-replay='%s']" % dead["event_id"]).click()
    notice = shown(driver, "#hook-result .notice").text
    results.equal("the page's Replay sends it again", notice, "Replayed: 1")
    path = os.path.join(tree.base, "replayed")
    h.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, h.PROCESS_TIMEOUT)
    with open(path) as f:
        replayed = [json.loads(line) for line in f if line.strip()]
    results.equal("... under its event's id", [(e["event_id"], e["path"]) for e in replayed],
                  [(dead["event_id"], "/replayed.txt")])
    for hook in admin_hooks(tree):
        s.admin(tree, "hooks", "remove", str(hook["id"]))


def account_shown(tree, name):
    code, account = curl_json(tree, "GET", "/accounts/" + name)
    assert code == 200, account
    return account


def check_account_detail(results, tree, driver):
    """bob's whole policy and usage at his detail view; a change of many
    fields at once, an SSH key added and removed, a bad value refused at
    its field with nothing changed."""
    go(driver, "accounts", "#account-list")
    usage = account_shown(tree, "bob")["usage"]
    shown(driver, "#account-list a[data-account='bob']").click()
    shown(driver, "#account-edit")
    whole = find(driver, "#account").text
    results.check("bob's page shows every policy field and his kept usage",
                  all(word in whole for word in ("Operations denied", "Allowed addresses", "Expires", "SSH login methods",
                                                 "2099-12-31", "/in=list,upload", "%s files" % usage["files"])), whole)
    # In human units, the exact bytes held beside them (and on hover).
    counted = shown(driver, "#account-usage").text
    exact = find(driver, "#account-usage [data-bytes]").get_attribute("data-bytes")
    results.check("the detail view shows the usage the API counts", usage["bytes"] > 0
                  and exact == str(usage["bytes"]) and ("%d files" % usage["files"]) in counted, (counted, exact, usage))
    results.check("and a control for every policy field the API answers", not [
        member for member in account_shown(tree, "bob")
        if member not in ("name", "status", "home", "usage", "ssh_keys", "totp", "version")
        and not driver.find_elements(By.CSS_SELECTOR, "#account-edit [data-field='%s']" % member)])

    key_folder = tempfile.mkdtemp(prefix="orva-console-key-")
    try:
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "bob@console", "-f",
                        os.path.join(key_folder, "id")], check=True, timeout=s.WAIT)
        with open(os.path.join(key_folder, "id.pub")) as f:
            public = f.read().strip()
    finally:
        shutil.rmtree(key_folder, ignore_errors=True)
    before = account_shown(tree, "bob")
    fill(driver, "#account-edit", {"allow_from": "127.0.0.0/8, ::1", "max_sessions": 3, "download_limit": 500,
                                   "ssh_methods": "publickey", "folder_rules": "/in=list,upload\n/out=download",
                                   "add_key": public})
    shown(driver, "#account-edit .notice")
    bob = account_shown(tree, "bob")
    changed = {member: bob[member] for member in ("allow_from", "max_sessions", "download_limit", "ssh_methods", "folder_rules")}
    results.equal("the change form sets every field given", changed, {
        "allow_from": ["127.0.0.0/8", "::1"], "max_sessions": 3, "download_limit": 500, "ssh_methods": "publickey",
        "folder_rules": [{"path": "/in", "allow": ["list", "upload"]}, {"path": "/out", "allow": ["download"]}]})
    results.check("and leaves the rest as they were", all(bob[m] == before[m] for m in ("quota_bytes", "quota_files", "expires",
                                                                                          "deny", "dir", "upload_limit")), bob)
    keys = bob["ssh_keys"]
    results.check("the public key is bob's, shown by its fingerprint",
                  len(keys) == 1 and keys[0]["comment"] == "bob@console"
                  and find(driver, "#ssh-keys").text.count(keys[0]["fingerprint"]) == 1, keys)
    shot(driver, "account-detail")

    fill(driver, "#account-edit", {"allow_from": "not-an-address"})
    results.check("a bad address is refused at its field", refused_at(driver, "#account-edit", "allow_from"))
    results.equal("and nothing changed", account_shown(tree, "bob")["allow_from"], ["127.0.0.0/8", "::1"])
    go(driver, "account/bob", "#account-edit")
    # The detail view lists the keys once its own request is answered.
    shown(driver, "#ssh-keys button[data-key='%s']" % keys[0]["fingerprint"]).click()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "#ssh-keys button[data-key]")
         and d.find_elements(By.CSS_SELECTOR, "#account-edit .notice"))
    results.equal("a key's remove button takes it from the account", account_shown(tree, "bob")["ssh_keys"], [])

    # The account's second factor: a key made by the server, shown as a QR
    # code and its text, saved through the API; then removed.
    results.check("bob asks for no code yet", account_shown(tree, "bob")["totp"] is False)
    shown(driver, "#account-totp-enrol").click()
    key = shown(driver, "#account-totp-key").text
    results.check("a new key is shown with its QR code", re.fullmatch(r"[A-Z2-7]{32}", key) is not None
                  and find(driver, "#account-totp svg").is_displayed(), key)
    results.equal("and not kept before it is saved", account_shown(tree, "bob")["totp"], False)
    shown(driver, "#account-totp-save").click()
    shown(driver, "#account-totp-remove")
    results.equal("saved, bob's logins ask for a code", account_shown(tree, "bob")["totp"], True)
    # A key from the administrator comes without recovery codes: none left.
    left = shown(driver, "#account-totp-codes").text
    results.check("the page says how many recovery codes are left (%s)" % left,
                  re.search(r"(?<!\d)0(?!\d)", left) is not None
                  and account_shown(tree, "bob")["recovery_codes_left"] == 0, left)
    results.check("and offers no field to edit the count",
                  not driver.find_elements(By.CSS_SELECTOR, "#account-edit [data-field='recovery_codes_left'], "
                                                  "#account-edit [name='recovery_codes_left']"))
    results.check("and the API never shows the key", key not in json.dumps(account_shown(tree, "bob")))
    shown(driver, "#account-totp-remove").click()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "#account-totp-remove"))
    results.equal("removed, a password alone logs in again", account_shown(tree, "bob")["totp"], False)


def rules_shown(tree):
    return [(rule["name"], rule["code"], rule["message"]) for rule in curl_json(tree, "GET", "/rules")[1]["rules"]]


def check_rules_changed_and_moved(results, tree, driver):
    """A second rule moved above the first and back, the first changed in
    place (keeping its id and position), its reply taken away."""
    fill(driver, "#rule-form", {"name": "no dele", "kind": "delete", "code": 550})
    wait(driver, lambda d: "no dele" in text_of(d, "#rules table"))
    rules = curl_json(tree, "GET", "/rules")[1]["rules"]
    ids = {rule["name"]: rule["id"] for rule in rules}
    results.equal("the rules stand in the order added", [r["name"] for r in rules][-2:], ["no site", "no dele"])
    results.check("the first rule cannot move up, the last cannot move down",
                  find(driver, "button[data-up='%d']" % rules[0]["id"]).get_attribute("disabled") is not None
                  and find(driver, "button[data-down='%d']" % rules[-1]["id"]).get_attribute("disabled") is not None)
    expected = rules_shown(tree)
    for button, rule, moved in (("up", "no dele", -2), ("down", "no dele", -1)):
        find(driver, "button[data-%s='%d']" % (button, ids[rule])).click()
        wait(driver, lambda d: [r["name"] for r in curl_json(tree, "GET", "/rules")[1]["rules"]].index(rule)
             == len(expected) + moved)
        go(driver, "rules", "#rule-form")
    results.equal("moved up and down again, the order is as it was", rules_shown(tree), expected)

    find(driver, "button[data-change='%d']" % ids["no site"]).click()
    results.equal("change fills the form with the rule", find(driver, "#rule-form [name='method']").get_attribute("value"), "SITE")
    fill(driver, "#rule-form", {"code": 502, "message": "not here"})
    wait(driver, lambda d: "not here" in text_of(d, "#rules table"))
    changed = [r for r in curl_json(tree, "GET", "/rules")[1]["rules"] if r["id"] == ids["no site"]]
    results.check("the change is the same rule's, in its place", changed and changed[0]["code"] == 502
                  and changed[0]["method"] == "SITE" and changed[0]["position"] == len(expected) - 1, changed)
    shot(driver, "rules")
    find(driver, "button[data-change='%d']" % ids["no site"]).click()
    field = find(driver, "#rule-form [name='code']")
    field.clear()
    fill(driver, "#rule-form", {"name": "no site"})
    wait(driver, lambda d: [r["code"] for r in curl_json(tree, "GET", "/rules")[1]["rules"] if r["id"] == ids["no site"]] == [None])
    results.equal("an emptied reply code makes the rule answer nothing", len(rules_shown(tree)), len(expected))


def check_english(results, tree, base, profile):
    driver = browser("en-US", profile)
    try:
        driver.get(base + "/")
        shown(driver, "#login-form")
        shot(driver, "login")
        fill(driver, "#login-form", {"name": "root", "password": "wrong"})
        results.check("a wrong password is refused at its field", refused_at(driver, "#login-form", "password"))
        log_in(driver, "root", ROOT)
        state = shown(driver, "#state").text
        results.equal("the dashboard shows the server running", state, "running")
        results.check("the dashboard draws its charts", len(driver.find_elements(By.CSS_SELECTOR, "svg.chart polyline")) == 2)
        results.equal("the pages are in English", find(driver, "#nav a[href='#accounts']").text, "Accounts")
        # On the files this server is the site's one node, answering, with
        # its own name and FTP listener.
        node = fetch(driver, "GET", "/api/status")[1]["node"]
        rows = [[cell.text for cell in row.find_elements(By.CSS_SELECTOR, "td")]
                for row in driver.find_elements(By.CSS_SELECTOR, "#nodes tbody tr")]
        results.check("the dashboard lists this server as the site's node, answering",
                      len(rows) == 1 and rows[0][0] == node and rows[0][1] == socket.gethostname()
                      and "ftp %d" % tree.port in rows[0][2] and rows[0][5] == "answering", (node, rows))
        shot(driver, "dashboard")
        # Its recent refusals are the security log's refusals only (the
        # wrong password above), never the requests it served.
        refused = [row.text for row in driver.find_elements(By.CSS_SELECTOR, "#recent-refusals tbody tr")]
        served = fetch(driver, "GET", "/api/log?file=security&q=2000061&limit=50")[1]["records"]
        results.check("the dashboard's refusals show the refused login", len(refused) >= 1 and served, refused)
        results.check("and no request that was served",
                      not any(r["text"] in row for r in served for row in refused), (refused, served))
        results.equal("the site's icon is served, not 404", driver.execute_async_script(
            "const done = arguments[0]; fetch('/favicon.ico').then(r => done(r.status))"), 200)

        cookie = [c for c in driver.get_cookies() if c["name"] == "orva-console"]
        results.check("the session cookie is Secure, HttpOnly and SameSite=Strict",
                      cookie and cookie[0]["secure"] and cookie[0]["httpOnly"] and cookie[0].get("sameSite") == "Strict",
                      cookie)
        token = fetch(driver, "GET", "/session")[1]["csrf"]
        for what, presented in (("without the CSRF token", None), ("with another token", "0" * 64)):
            status, _ = fetch(driver, "POST", "/api/accounts", {"name": "mallory", "password": "x", "dir": "/m"}, presented)
            results.equal("a change %s is refused 403" % what, status, 403)
        results.check("and made nothing", curl_json(tree, "GET", "/accounts/mallory")[0] == 404)
        status, answer = fetch(driver, "GET", "/api/status", None, None)
        results.check("a read needs no token", status == 200 and answer["state"] == "running", answer)
        results.check("the page forbids inline script", "script-src 'self'" in driver.execute_async_script(
            "const done = arguments[0]; fetch('/').then(r => done(r.headers.get('Content-Security-Policy')))"))

        # An account with a folder rule and a quota, proved by an FTP client.
        go(driver, "account-new", "#account-form")
        fill(driver, "#account-form", {"name": "carl", "password": "x", "dir": "/carl", "download_limit": 2000000})
        results.check("a speed past its bound is refused at its field", refused_at(driver, "#account-form", "download_limit"))
        shot(driver, "account-refused")
        results.check("and nothing was added", curl_json(tree, "GET", "/accounts/carl")[0] == 404)
        go(driver, "account-new", "#account-form")
        fill(driver, "#account-form", {"name": "bob", "password": BOB, "dir": "/bob", "quota_bytes": 1048576,
                                       "folder_rules": "/in=upload,list", "quota_files": 50, "expires": "2099-12-31"})
        shown(driver, "#account[data-account='bob']")
        go(driver, "accounts", "#account-list a[data-account='bob']")
        shot(driver, "accounts")
        code, bob = curl_json(tree, "GET", "/accounts/bob")
        results.check("the account has its folder rule and quota", code == 200 and bob["quota_bytes"] == 1048576
                      and bob["folder_rules"] == [{"path": "/in", "allow": ["list", "upload"]}], bob)
        results.check("an FTP client meets the folder rule and the quota", bob_meets_his_folder_rule(tree))
        results.check("the add form set the fields past the first few", bob["quota_files"] == 50
                      and bob["expires"] == "2099-12-31", bob)
        check_account_detail(results, tree, driver)

        # A setting changed and taking effect; a bad one refused at its field.
        go(driver, "settings", "#settings-form")
        fill(driver, "#settings-form", {"control-timeout": 90})
        shown(driver, "#settings-form .notice")
        results.equal("a changed setting is the server's at once",
                      h.config_values(tree.config_path)["controlTimeout"], "90")
        code, rows = curl_json(tree, "GET", "/settings")
        results.check("and the API reads it back", [r["value"] for r in rows["settings"] if r["key"] == "control-timeout"] == [90])
        fill(driver, "#settings-form", {"port": 70000})
        results.check("a port past its bound is refused at its field", refused_at(driver, "#settings-form", "port"))
        find(driver, "[data-field='port']").location_once_scrolled_into_view
        shot(driver, "settings-refused")
        results.check("and the port is as it was", h.config_values(tree.config_path)["port"] == str(tree.port))

        # A failure rule.
        go(driver, "rules", "#rule-form")
        fill(driver, "#rule-form", {"name": "no site", "kind": "other", "code": 504, "method": "SITE"})
        wait(driver, lambda d: "no site" in text_of(d, "#rules table"))
        check_rules_changed_and_moved(results, tree, driver)

        check_hooks(results, tree, driver)

        # A ban added and lifted.
        go(driver, "bans", "#ban-form")
        fill(driver, "#ban-form", {"address": "192.0.2.9"})
        shown(driver, "button[data-address='192.0.2.9']")
        results.check("a ban added at the page is the defender's",
                      [b["address"] for b in curl_json(tree, "GET", "/bans")[1]["bans"]] == ["192.0.2.9"])
        shot(driver, "bans")
        find(driver, "button[data-address='192.0.2.9']").click()
        wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "button[data-address='192.0.2.9']"))
        results.equal("and lifted there", curl_json(tree, "GET", "/bans")[1]["bans"], [])

        # A session ended.
        ftp = h.login(tree.port, "alice", ALICE)
        try:
            go(driver, "sessions", "#sessions")
            end = shown(driver, "button[data-session]")
            shot(driver, "sessions")
            end.click()
            wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "button[data-session]"))
            results.check("the ended session's client is told 421", h.reply_code(ftp, "NOOP") in ("421", "EOF", "error"))
        finally:
            try:
                ftp.close()
            except OSError:
                pass

        # The log searched.
        go(driver, "log", "#log-form")
        fill(driver, "#log-form", {"q": "bob"})
        # Read inside the wait: the table made afresh while its texts are
        # read leaves them stale, and they are read again.
        found = {}

        def searched(d):
            if "q=bob" not in d.current_url:
                return False
            found["texts"] = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#log td pre")]
            return bool(found["texts"])
        wait(driver, searched)
        texts = found["texts"]
        results.check("the log's search finds only what holds its text", texts and all("bob" in t.lower() for t in texts),
                      texts[:3])
        results.check("and names who asked from the console",
                      any("console root" in t for t in texts) or any(
                          "console root" in r.message for r in tree.log_records()), texts[:3])
        shot(driver, "log")

        find(driver, "#logout").click()
        shown(driver, "#login-form")
        results.equal("logged out, the old session is gone", fetch(driver, "GET", "/api/status")[0], 401)
    finally:
        driver.quit()


def check_japanese_with_totp(results, base, profile, secret):
    driver = browser("ja", profile)
    try:
        driver.get(base + "/")
        log_in(driver, "second", SECOND, code=lambda: totp(secret))
        results.equal("with a Japanese browser the pages are Japanese", find(driver, "#nav a[href='#accounts']").text,
                      "アカウント")
        results.equal("the second factor's administrator is logged in", find(driver, "#who").text, "second")
        shot(driver, "dashboard-ja")
        go(driver, "settings", "#settings-form")
        shot(driver, "settings-ja")
        go(driver, "hooks", "#hook-form")
        results.equal("and so is the hooks page", find(driver, "#hooks h2").text, "フック")
        shot(driver, "hooks-ja")
    finally:
        driver.quit()


def check_removed_admin(results, tree, base, profile):
    """An administrator removed by the admin command while logged in is
    refused at the page's next request and asked to log in again."""
    driver = browser("en-US", profile)
    try:
        driver.get(base + "/")
        log_in(driver, "gone", GONE)
        code, out, err = s.admin(tree, "admin", "remove", "gone")
        results.equal("admin remove gone (%s%s)" % (out, err), code, 0)
        results.equal("the removed administrator's open session is refused", fetch(driver, "GET", "/api/status")[0], 401)
        driver.execute_script("location.hash = '#accounts'")
        shown(driver, "#login-form")
        results.check("and the page asks for a login again", not find(driver, "#nav").is_displayed())
        fill(driver, "#login-form", {"name": "gone", "password": GONE})
        results.check("where the removed name is refused", refused_at(driver, "#login-form", "password"))
    finally:
        driver.quit()


def post_login(port, name, password, code=""):
    """A login by a plain HTTPS client: its status, or 0 when the
    connection was closed unanswered (a banned address)."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    # From another loopback address: the defender never scores the allow
    # list's own (127.0.0.1 and ::1 by default).
    connection = http.client.HTTPSConnection(h.HOST, port, context=context, timeout=s.WAIT,
                                             source_address=(SCORED, 0))
    try:
        connection.request("POST", "/session", json.dumps({"name": name, "password": password, "code": code}),
                           {"Content-Type": "application/json"})
        response = connection.getresponse()
        response.read()
        return response.status, response.getheader("Set-Cookie")
    except (OSError, http.client.HTTPException):
        return 0, None
    finally:
        connection.close()


def check_logins_scored(results, tree, port, secret):
    status, _ = post_login(port, "second", SECOND, totp(secret, time.time() - 60))
    results.equal("an old second-factor code is refused", status, 401)
    statuses = [post_login(port, "root", "guess-%d" % n)[0] for n in range(3)]
    results.equal("failed logins are refused 401", statuses, [401, 401, 401])
    status, _ = post_login(port, "root", ROOT)
    results.equal("at the defender's threshold the address is banned: the console closes on it", status, 0)
    bans = [b["address"] for b in curl_json(tree, "GET", "/bans")[1]["bans"]]
    results.check("the ban is the defender's", SCORED in bans, bans)


def stop_console(results, service, notify, profile, tree):
    """The service stopped (when it was started) and the test's folders gone."""
    if service is not None:
        results.equal("the service stops cleanly", service.stop(), 0)
    if notify is not None:
        notify.close()
    shutil.rmtree(profile, ignore_errors=True)
    tree.cleanup()


def main():
    options = s.parse_arguments()
    results = h.Results("console_pages")
    tree = h.Tree(options, [h.Account("alice", ALICE, "/")], tls={}, defender=True)
    profile = tempfile.mkdtemp(prefix="orva-chromium-")
    notify = service = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        for words in (["settings", "set", "console", "on", "console-address", h.HOST, "console-port", str(port),
                       "defender-threshold", "4"],
                      ["admin", "add", "root", "--password-stdin"]):
            code, out, err = s.admin(tree, *words, password=ROOT + "\n")
            results.equal("%s (%s%s)" % (" ".join(words[:3]), out, err), code, 0)
        s.admin(tree, "admin", "add", "second", "--password-stdin", password=SECOND + "\n")
        s.admin(tree, "admin", "add", "gone", "--password-stdin", password=GONE + "\n")
        code, out, err = s.admin(tree, "admin", "totp", "second")
        secret = out.split("\n")[0]
        results.check("admin totp prints a key and its otpauth address (%s)" % err,
                      code == 0 and len(secret) == 32 and "otpauth://totp/" in out, out)
        code, out, _ = s.admin(tree, "admin", "list")
        results.check("admin list names both, the second with TOTP", "root" in out and "second" in out and "TOTP" in out, out)
        with open(os.path.join(tree.data, "dat", "console-admins.txt"), "rb") as f:
            stored = f.read()
        results.check("no password is stored in the clear", ROOT.encode() not in stored and b"$y$" in stored)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        # What the service says on the socket is read as systemd would, so
        # that it never waits on a full one.
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        s.wait_log(tree, 2000062, 2)
        base = "https://%s:%d" % (h.HOST, port)
        results.run("the console in English", check_english, results, tree, base, os.path.join(profile, "en"))
        results.run("the console in Japanese with TOTP", check_japanese_with_totp, results, base,
                    os.path.join(profile, "ja"), secret)
        results.run("failed console logins", check_logins_scored, results, tree, port, secret)
        results.run("an administrator removed while logged in", check_removed_admin, results, tree, base,
                    os.path.join(profile, "gone"))
    finally:
        stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
