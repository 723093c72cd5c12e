"""The account's second factor on its own page of the web client, in
Debian's headless Chromium through chromium-driver, against the installed
server run as a service, as a person enrols one: the page's QR code is
libqrencode's (the same modules as Debian's qrencode draws for the key's
otpauth address), a wrong code is refused at its field, a code computed
from the key the page shows turns the factor on and ends the account's
session in another browser while this one goes on; the factor is removed
with the password (a wrong one refused at its field) and a present code.
Screenshots, English and Japanese, 1280x800 and 390x844, are left in the
build's tests/web folder."""

import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

try:
    from selenium.webdriver.common.by import By  # noqa: F401
except ImportError:
    print("python3-selenium is not installed: skipped")
    raise SystemExit(77)

from web_client_pages import browser, find, log_in, shown, text_of, wait  # noqa: E402

PASSWORD = "holder:pw"
SHOTS = os.environ.get("ORVA_WEB_SHOTS", os.getcwd())


def shot(driver, name):
    """The page at both sizes, back at the larger one."""
    for width, height in ((390, 844), (1280, 800)):
        driver.set_window_size(width, height)
        wait(driver, lambda d: d.execute_script("return window.innerWidth") == width)
        driver.save_screenshot(os.path.join(SHOTS, "factor-%s-%dx%d.png" % (name, width, height)))


def page_modules(driver):
    """The modules the page drew: the path's unit squares, by position."""
    image = find(driver, "#factor-qr svg")
    # WebDriver's attributes are HTML's: an SVG one is asked of the page.
    size = int(driver.execute_script("return arguments[0].getAttribute('viewBox')", image).split()[2]) - 8
    d = find(driver, "#factor-qr svg path").get_attribute("d")
    dark = {(int(x) - 4, int(y) - 4) for x, y in re.findall(r"M(\d+) (\d+)h1v1h-1z", d)}
    return ["".join("1" if (x, y) in dark else "0" for x in range(size)) for y in range(size)]


def typed(driver, selector, value):
    field = find(driver, selector)
    field.clear()
    field.send_keys(value)


def not_code(code):
    return "%06d" % ((int(code) + 1) % 1000000)


def enrol(results, driver, suffix, fresh):
    """The page's enrolment, a wrong code first: the key it showed."""
    find(driver, "#views button[data-view='account']").click()
    shown(driver, "#factor-enrol")
    shot(driver, "off-" + suffix)
    find(driver, "#factor-enrol").click()
    shown(driver, "#factor-qr svg")
    key = text_of(driver, "#factor-key")
    results.equal("the page names the app's entry by the issuer and the account (%s)" % suffix,
                  text_of(driver, "#factor-label"), "ORVA-FTP (holder)")
    address = "otpauth://totp/ORVA-FTP:holder?secret=%s&issuer=ORVA-FTP&algorithm=SHA1&digits=6&period=30" % key
    results.equal("the QR code is libqrencode's of the key's otpauth address (%s)" % suffix, page_modules(driver),
                  s.qrencode_modules(address))
    shot(driver, "enrol-" + suffix)
    typed(driver, "#factor-confirm [name='code']", not_code(s.totp(key)))
    find(driver, "#factor-confirm button[type='submit']").click()
    wait(driver, lambda d: text_of(d, "#factor-code-message") != "")
    results.check("a wrong code is refused at its field (%s)" % suffix,
                  find(driver, "#factor-confirm [name='code']").get_attribute("aria-invalid") == "true" and
                  find(driver, "#factor-confirm").is_displayed(), text_of(driver, "#factor-code-message"))
    shot(driver, "wrong-code-" + suffix)
    typed(driver, "#factor-confirm [name='code']", s.totp(key, fresh()))
    find(driver, "#factor-confirm button[type='submit']").click()
    shown(driver, "#factor-remove")
    results.check("the code typed from the shown key turns it on (%s)" % suffix,
                  text_of(driver, "#factor-message") != "" and not find(driver, "#factor-confirm").is_displayed())
    shot(driver, "on-" + suffix)
    return key


def remove(results, driver, key, suffix, fresh):
    typed(driver, "#factor-remove [name='password']", "not-it")
    typed(driver, "#factor-remove [name='code']", s.totp(key))
    find(driver, "#factor-remove button[type='submit']").click()
    wait(driver, lambda d: text_of(d, "#factor-password-message") != "")
    results.check("a wrong password is refused at its field (%s)" % suffix,
                  find(driver, "#factor-remove [name='password']").get_attribute("aria-invalid") == "true")
    shot(driver, "wrong-password-" + suffix)
    typed(driver, "#factor-remove [name='password']", PASSWORD)
    typed(driver, "#factor-remove [name='code']", s.totp(key, fresh()))
    find(driver, "#factor-remove button[type='submit']").click()
    shown(driver, "#factor-enrol")
    results.check("the password and a present code remove it (%s)" % suffix, text_of(driver, "#factor-message") != "")


def check_language(results, tree, base, folder, language, suffix, fresh):
    holder = browser(language, os.path.join(folder, "holder-" + suffix), os.path.join(folder, "dl-" + suffix))
    other = browser(language, os.path.join(folder, "other-" + suffix), os.path.join(folder, "dl-o-" + suffix))
    try:
        for driver in (holder, other):
            driver.get(base + "/app/")
            log_in(driver, "holder", PASSWORD)
            shown(driver, "#files")
        key = enrol(results, holder, suffix, fresh)
        _, out, _ = s.admin(tree, "account", "show", "holder")
        results.check("the account asks for the factor now (%s)" % suffix, "totp: required" in out, out)
        find(other, "#refresh").click()
        shown(other, "#login-form")
        results.check("the account's session in the other browser has ended (%s)" % suffix, True)
        find(holder, "#views button[data-view='files']").click()
        shown(holder, "#entries tbody tr")
        results.check("... while this one goes on (%s)" % suffix, find(holder, "#files").is_displayed())
        find(holder, "#views button[data-view='account']").click()
        shown(holder, "#factor-remove")
        remove(results, holder, key, suffix, fresh)
    finally:
        holder.quit()
        other.quit()


def main():
    options = s.parse_arguments()
    results = h.Results("web_factor_pages")
    if shutil.which("qrencode") is None:
        print("qrencode is not installed: skipped")
        return 77
    # Two browsers at once, each up to six connections, every one a session
    # of the site's limit.
    tree = h.Tree(options, [h.Account("holder", PASSWORD, "/holder")], tls={}, user_number=50)
    folder = tempfile.mkdtemp(prefix="orva-factor-")
    service = None
    try:
        home = os.path.join(tree.root, "holder")
        os.makedirs(home)
        with open(os.path.join(home, "report.txt"), "wb") as f:
            f.write(b"report\n")
        service, port = w.start(options, tree)
        base = "https://127.0.0.1:%d" % port
        taken = []

        def fresh():
            """The time of a code whose step no confirmation or removal took
            yet: each takes its step once. A step after the last taken one,
            waited for until it is at most one step ahead of the clock (a
            code a step ahead is taken; two are not)."""
            at = time.time()
            if taken:
                last = taken[-1]
                h.wait_until(lambda: time.time() // 30 >= last // 30, 60)
                at = max(time.time(), last + 30)
            taken.append(at)
            return at

        results.run("English", check_language, results, tree, base, folder, "en-GB", "en", fresh)
        results.run("Japanese", check_language, results, tree, base, folder, "ja", "ja", fresh)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        shutil.rmtree(folder, ignore_errors=True)
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
