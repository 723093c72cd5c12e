"""Single sign-on to the web console through an OpenID Connect provider
(npm's oidc-provider, started by the test on loopback) in Debian's headless
Chromium: the login page's "Sign in with ..." button leads through the
provider's login back to the console, where the user's group gives its
role (a read-only group's user cannot save, an admins' user can); a user
of no mapped group is refused with the reason on the login page and in the
security log. Answers that do not hold are refused and recorded: a state
this server never began, another browser's state, another issuer named in
the answer, a provider whose discovery names another issuer. With the
password login turned off the page shows the provider's button alone and
the password route refuses. axe-core finds no serious violation on the
login page in English and Japanese, with the password form and without."""

import http.client
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import console_pages as c  # noqa: E402
from console_pages import By, find, shown, wait  # noqa: E402
from console_pages import s, h, drain_notices  # noqa: E402
from console_layout import axe_source, serious_violations  # noqa: E402

ROOT = "root-oidc-pw"
CLIENT = "orva-console"
SECRET = "client-secret-for-the-test"
PROVIDER_NAME = "Test IdP"
USERS = {"carol": ["staff", "auditors"], "dave": ["admins"], "erin": ["staff"]}
PROVIDER_FOLDER = os.path.join(os.path.expanduser("~"), ".cache", "orva-oidc-provider")


def provider_modules():
    """oidc-provider's node_modules, fetched once from the npm registry into a cache."""
    modules = os.path.join(PROVIDER_FOLDER, "node_modules")
    if not os.path.exists(os.path.join(modules, "oidc-provider", "lib", "index.js")):
        os.makedirs(PROVIDER_FOLDER, exist_ok=True)
        done = subprocess.run(["npm", "install", "--no-save", "--no-audit", "--no-fund", "--prefix", PROVIDER_FOLDER,
                               "oidc-provider@8"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if done.returncode != 0 or not os.path.exists(os.path.join(modules, "oidc-provider", "lib", "index.js")):
            print("oidc-provider could not be installed by npm: skipped\n" + done.stdout.decode(errors="replace"))
            raise SystemExit(77)
    return modules


class OpenIdProvider:
    """The provider as a node process on a port of its own, until stop."""

    def __init__(self, port, redirect):
        self.issuer = "http://%s:%d" % (h.HOST, port)
        self.process = subprocess.Popen(["node", os.path.join(HERE, "oidc_provider.mjs"), provider_modules(),
                                         str(port), CLIENT, SECRET, redirect, json.dumps(USERS)],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        said = []
        for line in self.process.stdout:
            said.append(line.decode(errors="replace"))
            if line.strip() == b"listening":
                break
        else:
            raise RuntimeError("the provider did not start: %s" % "".join(said))
        # Its later warnings are read, never left to fill the pipe.
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=s.WAIT)


def console_get(port, path, cookie=None):
    """A GET of a plain HTTPS client: (status, headers, body)."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    connection = http.client.HTTPSConnection(h.HOST, port, context=context, timeout=s.WAIT)
    try:
        connection.request("GET", path, headers={"Cookie": cookie} if cookie else {})
        response = connection.getresponse()
        return response.status, response.getheaders(), response.read().decode(errors="replace")
    finally:
        connection.close()


def begun(port):
    """A login begun at /oidc/start: the state sent to the provider and the
    browser's binding cookie."""
    status, headers, _ = console_get(port, "/oidc/start")
    location = dict(headers).get("Location", "")
    cookies = [v for k, v in headers if k == "Set-Cookie"]
    query = urllib.parse.parse_qs(urllib.parse.urlparse(location).query)
    binding = cookies[0].split(";")[0] if cookies else ""
    return status, query, binding


def refused_records(tree, what):
    """The security log's refusals that say what, once there is one (the
    log is written behind the answers); none after the harness's wait."""
    end = time.monotonic() + s.WAIT
    while True:
        found = [r for r in tree.log_records(tree.security_log_path) if r.code == 3000071 and what in r.message]
        if found or time.monotonic() > end:
            return found
        time.sleep(0.05)


def sign_on(driver, base, user):
    """The login page's button, the provider's login as the user, back to the console."""
    # The provider's own session of the last user is forgotten, so that it
    # asks who signs in.
    driver.execute_cdp_cmd("Network.clearBrowserCookies", {})
    driver.get(base + "/")
    shown(driver, "#sign-on").click()
    shown(driver, "input[name='login']").send_keys(user)
    find(driver, "input[name='password']").send_keys("any password")
    find(driver, "button[type='submit']").click()


def check_signed_on(results, tree, base, profile, axe):
    driver = c.browser("en", profile)
    try:
        driver.get(base + "/")
        button = shown(driver, "#sign-on")
        results.equal("the login page offers the provider", button.text, "Sign in with " + PROVIDER_NAME)
        results.check("beside the password form", shown(driver, "#login-form input[name='password']"))
        violations = serious_violations(driver, axe)
        results.check("en login page with single sign-on: no serious accessibility violation", not violations,
                      violations)
        c.shot(driver, "oidc-login-en")
        sign_on(driver, base, "carol")
        c.shown_or_said(driver, "#dashboard", "carol's single sign-on")
        who = c.fetch(driver, "GET", "/session")[1]
        results.check("carol is signed on with her group's role, read-only",
                      who["name"] == "carol" and who["role"] == "read-only" and who["single_sign_on"], who)
        status, answer = c.fetch(driver, "PATCH", "/api/settings", {"oidc-provider-name": "Changed"}, who["csrf"])
        results.equal("and cannot save a setting (%s)" % answer, status, 403)
        status, _ = c.fetch(driver, "POST", "/session/password", {"password": "x", "new_password": "y"}, who["csrf"])
        results.equal("nor change a password the provider holds", status, 403)
        find(driver, "#logout").click()
        shown(driver, "#login-form")
        results.equal("logged out, the session is gone", c.fetch(driver, "GET", "/session")[0], 401)

        sign_on(driver, base, "dave")
        c.shown_or_said(driver, "#dashboard", "dave's single sign-on")
        who = c.fetch(driver, "GET", "/session")[1]
        results.equal("dave's group gives him the full role", who.get("role"), "full")
        status, answer = c.fetch(driver, "PATCH", "/api/settings", {"oidc-provider-name": PROVIDER_NAME}, who["csrf"])
        results.equal("and he saves a setting (%s)" % answer, status, 200)
        find(driver, "#logout").click()
        shown(driver, "#login-form")

        sign_on(driver, base, "erin")
        said = shown(driver, "#signin-refused").text
        results.check("erin, of no mapped group, is refused on the login page with why", "no console role" in said,
                      said)
        results.equal("and has no session", c.fetch(driver, "GET", "/session")[0], 401)
        results.check("her refusal is in the security log", refused_records(tree, "of erin: no administrator"),
                      tree.log_records(tree.security_log_path)[-5:])
        callbacks = [r.message for r in tree.log_records() + tree.log_records(tree.security_log_path)
                     if "/oidc/callback" in r.message]
        results.check("the records of the provider's answers hide its code",
                      callbacks and all("code=-" in m for m in callbacks), callbacks[:3])
        c.shot(driver, "oidc-refused-en")
    finally:
        driver.quit()


def check_forged_answers(results, tree, port, provider):
    """Answers the server did not ask for, or that another party made."""
    status, query, binding = begun(port)
    results.check("a login begins with a redirect to the provider with PKCE (S256) and a binding cookie",
                  status == 302 and query.get("code_challenge_method") == ["S256"] and "state" in query
                  and "nonce" in query and binding.startswith("orva-console-sso="), (status, query, binding))
    state = query["state"][0]
    _, other, other_binding = begun(port)
    cases = (("a state the server never began", "/oidc/callback?code=x&state=forged-" + state[:8], binding,
              "state is none this server began"),
             ("another browser's state", "/oidc/callback?code=x&state=" + urllib.parse.quote(other["state"][0]),
              binding, "belongs to another browser"),
             ("the same state again (spent)", "/oidc/callback?code=x&state=" + urllib.parse.quote(other["state"][0]),
              other_binding, "state is none this server began"))
    for what, path, cookie, reason in cases:
        status, headers, _ = console_get(port, path, cookie)
        results.check("%s is refused (403, to the login page)" % what,
                      status == 403 and "signin=refused" in _, (status, _[:200]))
        results.check("and recorded: %s" % reason, refused_records(tree, reason),
                      tree.log_records(tree.security_log_path)[-3:])
    _, third, third_binding = begun(port)
    path = "/oidc/callback?code=x&iss=%s&state=%s" % (urllib.parse.quote("http://evil.example.com"),
                                                      urllib.parse.quote(third["state"][0]))
    status, _, body = console_get(port, path, third_binding)
    results.check("an answer naming another issuer is refused", status == 403 and "signin=refused" in body, status)
    results.check("and recorded: another issuer named", refused_records(tree, "the answer names another issuer"),
                  tree.log_records(tree.security_log_path)[-3:])
    # The login's own state and browser, but a code the provider never gave.
    _, fourth, fourth_binding = begun(port)
    status, _, body = console_get(port, "/oidc/callback?code=made-up&state=" +
                                  urllib.parse.quote(fourth["state"][0]), fourth_binding)
    results.check("a code the provider never gave is refused", status == 403 and "signin=refused" in body, status)
    results.check("and recorded with the provider's refusal", refused_records(tree, "invalid_grant"),
                  [r.message for r in tree.log_records(tree.security_log_path)[-3:]])
    # A provider whose discovery names an issuer other than the one set.
    wrong = provider.issuer.replace(h.HOST, "localhost")
    code, out, err = s.admin(tree, "settings", "set", "oidc-issuer", wrong)
    results.equal("the issuer is set to another name of the provider (%s%s)" % (out, err), code, 0)
    status, _, body = console_get(port, "/oidc/start")
    results.check("whose discovery document names another issuer: refused", status == 403 and "signin=away" in body,
                  (status, body[:200]))
    results.check("and recorded: the discovery's issuer", refused_records(tree, "names another issuer"),
                  [r.message for r in tree.log_records(tree.security_log_path)[-3:]])
    s.admin(tree, "settings", "set", "oidc-issuer", provider.issuer)


def check_password_off(results, tree, base, port, profile, axe):
    code, out, err = s.admin(tree, "settings", "set", "oidc-console-password", "off")
    results.equal("the password login is turned off (%s%s)" % (out, err), code, 0)
    status, _ = c.post_login(port, "root", ROOT)
    results.equal("the password route refuses the right password", status, 403)
    for language in ("en", "ja"):
        driver = c.browser(language, os.path.join(profile, "off-" + language))
        try:
            driver.get(base + "/")
            shown(driver, "#password-off")
            results.check("%s: the page hides the password form" % language,
                          not find(driver, "#login-form input[name='password']").is_displayed()
                          and not find(driver, "#login-button").is_displayed())
            button = shown(driver, "#sign-on").text
            if language == "ja":
                results.equal("ja: the button is in Japanese", button, PROVIDER_NAME + " でサインイン")
            violations = serious_violations(driver, axe)
            results.check("%s login page, provider alone: no serious accessibility violation" % language,
                          not violations, violations)
            c.shot(driver, "oidc-password-off-" + language)
            if language == "ja":
                driver.get(base + "/?signin=not-mapped")
                said = shown(driver, "#signin-refused").text
                results.check("ja: a refusal is said in Japanese", "ロール" in said, said)
                violations = serious_violations(driver, axe)
                results.check("ja login page with a refusal: no serious accessibility violation", not violations,
                              violations)
        finally:
            driver.quit()
    s.admin(tree, "settings", "set", "oidc-console-password", "on")
    status, _ = c.post_login(port, "root", ROOT)
    results.equal("turned on again, the password logs in", status, 200)


def main():
    options = s.parse_arguments()
    results = h.Results("console_oidc")
    tree = h.Tree(options, [h.Account("alice", "alice-pw", "/")], tls={}, defender=True)
    profile = tempfile.mkdtemp(prefix="orva-chromium-")
    notify = service = provider = None
    try:
        axe = axe_source()
        s.install_programs(tree, options)
        tree.write_config()
        port, provider_port = h.free_port(), h.free_port()
        base = "https://%s:%d" % (h.HOST, port)
        provider = OpenIdProvider(provider_port, base + "/oidc/callback")
        secret_file = os.path.join(tree.base, "oidc-client-secret")
        with open(os.open(secret_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(SECRET + "\n")
        for words in (["settings", "set", "console", "on", "console-address", h.HOST, "console-port", str(port)],
                      ["settings", "set", "oidc-issuer", provider.issuer, "oidc-client-id", CLIENT,
                       "oidc-client-secret-file", secret_file, "oidc-redirect-base", base,
                       "oidc-provider-name", PROVIDER_NAME, "oidc-console-roles", "admins:full,auditors:read-only"],
                      ["admin", "add", "root", "--password-stdin"]):
            code, out, err = s.admin(tree, *words, password=ROOT + "\n")
            results.equal("%s (%s%s)" % (" ".join(words[:3]), out, err), code, 0)
        code, out, _ = s.admin(tree, "settings", "describe")
        results.check("no setting shows the client's secret", SECRET not in out)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        s.wait_log(tree, 2000062, 2)
        results.run("signed on through the provider", check_signed_on, results, tree, base,
                    os.path.join(profile, "en"), axe)
        results.run("answers that do not hold", check_forged_answers, results, tree, port, provider)
        results.run("the password login turned off", check_password_off, results, tree, base, port, profile, axe)
        with open(tree.log_path, "rb") as f:
            logged = f.read()
        with open(tree.security_log_path, "rb") as f:
            logged += f.read()
        results.check("the client's secret is in no log", SECRET.encode() not in logged)
    finally:
        if provider is not None:
            provider.stop()
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
