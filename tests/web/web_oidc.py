"""Single sign-on to the web client through an OpenID Connect provider
(npm's oidc-provider, started by the test on loopback, the same as the
console's test uses) in Debian's headless Chromium, against the installed
server run as a service: the login page's "Sign in with ..." link leads
through the provider's login back to the web client, logged in as the
account the ID token names, which lists its files, on every later
connection of its cookie. A name no account holds and a disabled account
are refused with a page that says so; answers that do not hold (a state
the server never began, another browser's, one spent) are refused and
recorded. The password login works beside it, and is refused (its form
gone from the page) once turned off. A provider's group mapped to an
account logs its users in as that account. The client's secret is in no log and
no setting. Screenshots are left in the build's tests/web folder."""

import http.client
import json
import os
import shutil
import ssl
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

try:
    from selenium.webdriver.common.by import By  # noqa: F401
except ImportError:
    print("python3-selenium is not installed: skipped")
    raise SystemExit(77)

from web_client_pages import browser, find, shown, text_of, wait  # noqa: E402
from webclient import ClientCurl  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "console"))
from console_oidc import CLIENT, SECRET, OpenIdProvider  # noqa: E402

PROVIDER_NAME = "Test IdP"
PASSWORD = "holder-pw"
SIGN_ON_REFUSED = 3000721
SHOTS = os.environ.get("ORVA_WEB_SHOTS", os.getcwd())


def shot(driver, name):
    driver.save_screenshot(os.path.join(SHOTS, "web-oidc-%s.png" % name))


def web_get(port, path, cookie=None):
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
    """A login begun at the web client's oidc/start: (status, the provider's
    query, the browser's binding cookie)."""
    status, headers, _ = web_get(port, "/app/api/oidc/start")
    location = dict(headers).get("Location", "")
    cookies = [v for k, v in headers if k == "Set-Cookie"]
    query = urllib.parse.parse_qs(urllib.parse.urlparse(location).query)
    binding = cookies[0].split(";")[0] if cookies else ""
    return status, query, binding, cookies


def refusals(tree, what):
    """The security log's sign-on refusals that say what, once there is one
    (the log is written behind the answers); none after the harness's wait."""
    end = time.monotonic() + s.WAIT
    while True:
        found = [r for r in tree.log_records(tree.security_log_path)
                 if r.code == SIGN_ON_REFUSED and what in r.message]
        if found or time.monotonic() > end:
            return found
        time.sleep(0.05)


def sign_on(driver, base, user):
    """The login page's link, the provider's login as the user, and back."""
    # The provider's own session of the last user is forgotten, so that it
    # asks who signs in.
    driver.execute_cdp_cmd("Network.clearBrowserCookies", {})
    driver.get(base + "/app/")
    shown(driver, "#sign-on").click()
    shown(driver, "input[name='login']").send_keys(user)
    find(driver, "input[name='password']").send_keys("any password")
    find(driver, "button[type='submit']").click()


def me(driver):
    """The page's api/me as the browser asks it."""
    return driver.execute_async_script(
        "const done = arguments[0];"
        "fetch('api/me', {credentials: 'same-origin'}).then(r => r.json().then(b => done([r.status, b]),"
        " () => done([r.status, null])), () => done([0, null]));")


def check_signed_on(results, tree, base, folder):
    driver = browser("en", os.path.join(folder, "en"), os.path.join(folder, "dl-en"))
    try:
        driver.get(base + "/app/")
        link = shown(driver, "#sign-on")
        results.equal("the login page offers the provider", link.text, "Sign in with " + PROVIDER_NAME)
        results.check("beside the password form", shown(driver, "#login-form [name='password']"))
        shot(driver, "login-en")
        sign_on(driver, base, "holder")
        wait(driver, lambda d: "report.txt" in [r.get_attribute("data-name") for r in
                                                d.find_elements(By.CSS_SELECTOR, "#entries tbody tr")])
        results.equal("signed on, the web client lists the account's files as holder", text_of(driver, "#who"),
                      "holder")
        status, answer = me(driver)
        results.check("the browser's login is the account's", status == 200 and answer.get("user") == "holder",
                      answer)
        shot(driver, "files-en")
        # Every connection is a session of its own: a fresh one logs in by
        # the cookie as the sign-on did.
        driver.get(base + "/app/")
        shown(driver, "#entries tbody tr")
        results.check("a reload (fresh connections) keeps the login", text_of(driver, "#who") == "holder")
        logins = [r for r in tree.log_records() if r.code == 2000005 and "holder" in r.message]
        results.check("the account's login is recorded as any login's", logins, tree.log_records()[-5:])
        find(driver, "#logout").click()
        shown(driver, "#sign-on")

        for user, said, name in (("nobody", "no account of your name", "unknown"),
                                 ("off", "disabled", "disabled")):
            sign_on(driver, base, user)
            text = shown(driver, "#signin-refused").text
            results.check("%s is refused with a page saying so" % user, said in text, text)
            results.check("and has no login", me(driver)[0] == 401)
            results.check("and the refusal is recorded (%s)" % name,
                          refusals(tree, "the login refused it: " + name),
                          [r.message for r in tree.log_records(tree.security_log_path)[-3:]])
            shot(driver, "refused-%s-en" % name)
    finally:
        driver.quit()


def check_forged_answers(results, tree, port):
    """Answers the server did not ask for, or that another browser holds."""
    status, query, binding, cookies = begun(port)
    results.check("a login begins with a redirect to the provider with PKCE (S256) and a binding cookie",
                  status == 302 and query.get("code_challenge_method") == ["S256"] and "state" in query
                  and "nonce" in query and binding.startswith("orva_web_sso="), (status, query, binding))
    results.check("the binding cookie is Secure, HttpOnly, Lax, below the sign-on's path",
                  cookies and all(word in cookies[0] for word in
                                  ("Secure", "HttpOnly", "SameSite=Lax", "Path=/app/api/oidc")), cookies)
    state = query["state"][0]
    _, other, other_binding, _ = begun(port)
    callback = "/app/api/oidc/callback?code=x&state="
    cases = (("a state the server never began", callback + "forged-" + state[:8], binding,
              "state is none this server began"),
             ("another browser's state", callback + urllib.parse.quote(other["state"][0]), binding,
              "belongs to another browser"),
             ("the same state again (spent)", callback + urllib.parse.quote(other["state"][0]), other_binding,
              "state is none this server began"))
    for what, path, cookie, reason in cases:
        status, headers, body = web_get(port, path, cookie)
        session = [v for k, v in headers if k == "Set-Cookie" and v.startswith("orva_web=")]
        results.check("%s is refused (403, to the login page)" % what,
                      status == 403 and "signin=refused" in body and not session, (status, body[:200]))
        results.check("and recorded: %s" % reason, refusals(tree, reason),
                      [r.message for r in tree.log_records(tree.security_log_path)[-3:]])
    # The login's own state and browser, but a code the provider never gave.
    _, fourth, fourth_binding, _ = begun(port)
    status, _, body = web_get(port, callback.replace("code=x", "code=made-up") +
                              urllib.parse.quote(fourth["state"][0]), fourth_binding)
    results.check("a code the provider never gave is refused", status == 403 and "signin=refused" in body, status)
    results.check("and recorded with the provider's refusal", refusals(tree, "invalid_grant"),
                  [r.message for r in tree.log_records(tree.security_log_path)[-3:]])
    results.check("the records hide the provider's code and state",
                  not any("made-up" in r.message or state in r.message
                          for r in tree.log_records() + tree.log_records(tree.security_log_path)))


def check_password_login(results, tree, base, port, folder):
    client = ClientCurl(port)
    status, _ = client.log_in("holder", PASSWORD)
    results.equal("the password login works beside single sign-on", status, 200)
    results.equal("and lists the files", client.listing("/")[0], 200)
    code, out, err = s.admin(tree, "settings", "set", "oidc-web-password", "off")
    results.equal("the web client's password login is turned off (%s%s)" % (out, err), code, 0)
    results.equal("a password's login made before ends with it", client.listing("/")[0], 401)
    fresh = ClientCurl(port)
    status, _ = fresh.log_in("holder", PASSWORD)
    results.equal("the right password is refused now", status, 403)
    options = json.loads(fresh.run("GET", "/api/login-options")[2])
    results.equal("the page is told", options, {"single_sign_on": True, "provider": PROVIDER_NAME,
                                                "password": False})
    for language in ("en", "ja"):
        driver = browser(language, os.path.join(folder, "off-" + language), os.path.join(folder, "dl-o"))
        try:
            driver.get(base + "/app/")
            link = shown(driver, "#sign-on")
            results.check("%s: the page hides the password form" % language,
                          not find(driver, "#login-form").is_displayed() and find(driver, "#password-off").is_displayed())
            if language == "ja":
                results.equal("ja: the link is in Japanese", link.text, PROVIDER_NAME + " でサインイン")
                driver.get(base + "/app/?signin=unknown")
                said = shown(driver, "#signin-refused").text
                results.check("ja: a refusal is said in Japanese", "アカウントがありません" in said, said)
            shot(driver, "password-off-" + language)
            sign_on(driver, base, "holder")
            shown(driver, "#entries tbody tr")
            results.check("%s: single sign-on still logs in" % language, text_of(driver, "#who") == "holder")
        finally:
            driver.quit()
    s.admin(tree, "settings", "set", "oidc-web-password", "on")
    status, _ = ClientCurl(port).log_in("holder", PASSWORD)
    results.equal("turned on again, the password logs in", status, 200)


def check_group_accounts(results, tree, base, folder):
    """A provider's group names one account for all its users; a user in
    no mapped group logs in as the account of its own name."""
    code, out, err = s.admin(tree, "settings", "set", "oidc-web-accounts", "admins:holder")
    results.equal("the admins group maps to the holder account (%s%s)" % (out, err), code, 0)
    driver = browser("en", os.path.join(folder, "groups"), os.path.join(folder, "dl-g"))
    try:
        sign_on(driver, base, "dave")
        shown(driver, "#entries tbody tr")
        results.equal("dave, of the admins group, logs in as the account it maps to", text_of(driver, "#who"),
                      "holder")
        find(driver, "#logout").click()
        shown(driver, "#sign-on")
        sign_on(driver, base, "erin")
        text = shown(driver, "#signin-refused").text
        results.check("erin, of no mapped group, is her own name, which no account holds", "no account" in text, text)
    finally:
        driver.quit()


def main():
    options = s.parse_arguments()
    results = h.Results("web_oidc")
    if shutil.which("node") is None or shutil.which("npm") is None:
        print("node and npm are not installed: skipped")
        return 77
    tree = h.Tree(options, [h.Account("holder", PASSWORD, "/holder"), h.Account("off", "off-pw", "/off")], tls={},
                  defender=True)
    folder = tempfile.mkdtemp(prefix="orva-web-oidc-")
    service = provider = None
    try:
        for name in ("holder", "off"):
            os.makedirs(os.path.join(tree.root, name))
        with open(os.path.join(tree.root, "holder", "report.txt"), "wb") as f:
            f.write(b"a report\n")
        service, port = w.start(options, tree)
        base = "https://%s:%d" % (h.HOST, port)
        provider = OpenIdProvider(h.free_port(), base + "/app/api/oidc/callback")
        secret_file = os.path.join(tree.base, "oidc-client-secret")
        with open(os.open(secret_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(SECRET + "\n")
        for words in (["settings", "set", "oidc-issuer", provider.issuer, "oidc-client-id", CLIENT,
                       "oidc-client-secret-file", secret_file, "oidc-provider-name", PROVIDER_NAME,
                       "oidc-web-client", "on", "oidc-web-redirect-base", base],
                      ["account", "disable", "off"]):
            code, out, err = s.admin(tree, *words)
            results.equal("%s (%s%s)" % (" ".join(words[:3]), out, err), code, 0)
        code, out, _ = s.admin(tree, "settings", "describe")
        results.check("no setting shows the client's secret", SECRET not in out)
        results.run("signed on through the provider", check_signed_on, results, tree, base, folder)
        results.run("answers that do not hold", check_forged_answers, results, tree, port)
        results.run("the password login beside it, and turned off", check_password_login, results, tree, base, port,
                    folder)
        results.run("a group's users as one account", check_group_accounts, results, tree, base, folder)
        logged = b""
        for path in (tree.log_path, tree.security_log_path):
            with open(path, "rb") as f:
                logged += f.read()
        results.check("the client's secret is in no log", SECRET.encode() not in logged)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if provider is not None:
            provider.stop()
        if service is not None:
            service.stop()
        shutil.rmtree(folder, ignore_errors=True)
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
