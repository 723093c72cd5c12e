"""The recovery codes of an account's second factor, as its holder meets
them: enrolled at the web client's page in Debian's headless Chromium, the
ten codes read off the page (and its text download), each taken once in
place of the app's code by FTP's PASS (ftplib), SFTP's keyboard-interactive
(paramiko) and the web client's login form, refused the second time on
every protocol, still refused after the service restarts; the page and the
administrator's `account show` tell how many are left (the page's line
worded again at a language switch), no file or record holds a code, and
each login by a code is recorded (C3000781). New codes asked at the page
replace those left."""

import ftplib
import os
import shutil
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

try:
    from selenium.webdriver.common.by import By  # noqa: F401
    import paramiko
except ImportError:
    print("python3-selenium or python3-paramiko is not installed: skipped")
    raise SystemExit(77)

from web_client_pages import browser, find, log_in, shown, text_of, wait  # noqa: E402

PASSWORD = "holder:pw"
RECOVERY_LOGIN = 3000781


def typed(driver, selector, value):
    field = find(driver, selector)
    field.clear()
    field.send_keys(value)


def ftp_login(tree, password):
    """The reply to PASS."""
    ftp = ftplib.FTP()
    ftp.connect(h.HOST, tree.port, timeout=h.IO_TIMEOUT)
    try:
        try:
            return ftp.login("holder", password)
        except ftplib.error_perm as error:
            return str(error)
    finally:
        try:
            ftp.quit()
        except (ftplib.Error, OSError):
            ftp.close()


def sftp_login(port, code):
    """The password, then the code keyboard-interactive asks for: whether
    the login holds (and serves the home)."""
    transport = paramiko.Transport((h.HOST, port))
    try:
        transport.start_client(timeout=s.WAIT)
        left = transport.auth_password("holder", PASSWORD)
        if transport.is_authenticated() or left != ["keyboard-interactive"]:
            return False
        try:
            transport.auth_interactive("holder", lambda title, instructions, prompts: [code for _ in prompts])
        except paramiko.AuthenticationException:
            return False
        return transport.is_authenticated() and "report.txt" in paramiko.SFTPClient.from_transport(transport).listdir(
            "/")
    finally:
        transport.close()


def web_login(driver, base, code):
    """The login form with the code in its field: whether the files show."""
    driver.delete_all_cookies()
    driver.get(base + "/app/")
    shown(driver, "#login-form")
    typed(driver, "#login-form [name='code']", code)
    log_in(driver, "holder", PASSWORD)
    wait(driver, lambda d: find(d, "#files").is_displayed() or text_of(d, "#login-error") != "")
    return find(driver, "#files").is_displayed()


def left_on_page(driver):
    find(driver, "#views button[data-view='account']").click()
    shown(driver, "#factor-codes-left")
    return text_of(driver, "#factor-codes-left")


def enrol(results, driver, base):
    """The page's enrolment: the codes it shows once."""
    driver.get(base + "/app/")
    log_in(driver, "holder", PASSWORD)
    shown(driver, "#files")
    find(driver, "#views button[data-view='account']").click()
    shown(driver, "#factor-enrol")
    find(driver, "#factor-enrol").click()
    shown(driver, "#factor-qr svg")
    key = text_of(driver, "#factor-key")
    typed(driver, "#factor-confirm [name='code']", s.totp(key))
    find(driver, "#factor-confirm button[type='submit']").click()
    shown(driver, "#factor-codes")
    codes = text_of(driver, "#factor-codes-list").split()
    results.check("the page shows ten codes, each of two halves", len(codes) == 10 and len(set(codes)) == 10 and
                  all(len(code) == 11 and code[5] == "-" for code in codes), codes)
    download = find(driver, "#factor-codes-download").get_attribute("href")
    text = urllib.parse.unquote(download.split(",", 1)[1]) if download else ""
    results.check("the download is the codes as text", download.startswith("data:text/plain") and
                  all(code in text.split("\n") for code in codes), text)
    results.check("the page tells ten are left", "10" in text_of(driver, "#factor-codes-left"),
                  text_of(driver, "#factor-codes-left"))
    # A language switch words the line again, its number kept, without a
    # reload.
    for language, expected in (("ja", "残りのリカバリーコード：10 個"), ("en", "Recovery codes left: 10")):
        driver.execute_script("const choice = document.querySelector('#language'); choice.value = arguments[0];"
                              "choice.dispatchEvent(new Event('change'))", language)
        results.equal("after a switch to %s the codes-left line reads in it" % language,
                      text_of(driver, "#factor-codes-left"), expected)
    find(driver, "#factor-codes-done").click()
    wait(driver, lambda d: not find(d, "#factor-codes").is_displayed())
    results.equal("once put away the codes are gone from the page", text_of(driver, "#factor-codes-list"), "")
    return codes


def no_code_kept(results, tree, codes, when):
    """No file of the data folder (records, logs) holds a code."""
    found = []
    for folder, _, files in os.walk(tree.data):
        for name in files:
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    content = f.read()
            except OSError:
                continue
            for code in codes:
                for form in (code, code.replace("-", "")):
                    if form.encode() in content:
                        found.append((name, code))
    results.equal("no file of the data folder holds a code (%s)" % when, found, [])


def main():
    options = s.parse_arguments()
    results = h.Results("web_factor_recovery")
    tree = h.Tree(options, [h.Account("holder", PASSWORD, "/holder")], tls={}, user_number=50)
    folder = tempfile.mkdtemp(prefix="orva-recovery-")
    service = None
    driver = None
    try:
        home = os.path.join(tree.root, "holder")
        os.makedirs(home)
        with open(os.path.join(home, "report.txt"), "wb") as f:
            f.write(b"report\n")
        sftp_port = h.free_port()
        # The refusals below are the test's own: no ban between them.
        service, port = w.start(options, tree, (("sftp-port", str(sftp_port)), ("defender", "off")))
        base = "https://127.0.0.1:%d" % port
        driver = browser("en-GB", os.path.join(folder, "profile"), os.path.join(folder, "downloads"))
        codes = enrol(results, driver, base)

        _, out, _ = s.admin(tree, "account", "show", "holder")
        results.check("the administrator sees ten codes left, and no code",
                      "recovery-codes-left: 10" in out and not any(code in out for code in codes), out)
        results.check("the password alone no longer logs in", ftp_login(tree, PASSWORD).startswith("530"))

        # Each protocol takes a code once, and none takes a code another took.
        results.check("FTP logs in with a code after the password",
                      ftp_login(tree, PASSWORD + ":" + codes[0]).startswith("230"))
        results.check("... and refuses it the second time",
                      ftp_login(tree, PASSWORD + ":" + codes[0]).startswith("530"))
        results.check("SFTP's keyboard-interactive takes a code", sftp_login(sftp_port, codes[1]))
        results.check("... once", not sftp_login(sftp_port, codes[1]))
        results.check("... and not the one FTP took", not sftp_login(sftp_port, codes[0]))
        results.check("the web client's login takes a code in its code field", web_login(driver, base, codes[2]))
        results.check("... and the page tells seven are left", "7" in left_on_page(driver), left_on_page(driver))
        results.check("the web login refuses it the second time", not web_login(driver, base, codes[2]))
        results.check("FTP refuses the code the web login took",
                      ftp_login(tree, PASSWORD + ":" + codes[2]).startswith("530"))
        s.wait_log(tree, RECOVERY_LOGIN, 3)
        results.equal("each login by a code is recorded, once", s.log_count(tree, RECOVERY_LOGIN), 3)
        _, out, _ = s.admin(tree, "account", "show", "holder")
        results.check("the administrator sees seven left", "recovery-codes-left: 7" in out, out)
        no_code_kept(results, tree, codes, "while it runs")

        # A restart reads the records as the logins left them.
        results.equal("the service stops cleanly", service.stop(), 0)
        service = s.Service(tree, tree.notify)
        tree.notify.wait_for_start(service.process.pid)
        for spent in codes[:3]:
            results.check("after the restart the spent %s is refused" % spent,
                          ftp_login(tree, PASSWORD + ":" + spent).startswith("530"))
        results.check("a code not spent logs in after the restart",
                      ftp_login(tree, PASSWORD + ":" + codes[3]).startswith("230"))

        # New codes, asked with the password and a code (a recovery code
        # here), replace those left.
        web_login(driver, base, codes[4])
        left_on_page(driver)
        typed(driver, "#factor-new-codes [name='password']", PASSWORD)
        typed(driver, "#factor-new-codes [name='code']", codes[5])
        find(driver, "#factor-new-codes button[type='submit']").click()
        shown(driver, "#factor-codes")
        fresh = text_of(driver, "#factor-codes-list").split()
        results.check("new codes are shown, ten again", len(fresh) == 10 and not set(fresh) & set(codes) and
                      "10" in text_of(driver, "#factor-codes-left"), fresh)
        results.check("an old code left no longer logs in",
                      ftp_login(tree, PASSWORD + ":" + codes[6]).startswith("530"))
        results.check("a new one does", ftp_login(tree, PASSWORD + ":" + fresh[0]).startswith("230"))
        no_code_kept(results, tree, codes + fresh, "at the end")
        results.equal("the service stops cleanly after its restart", service.stop(), 0)
        service = None
    finally:
        if driver is not None:
            driver.quit()
        if service is not None:
            service.stop()
        shutil.rmtree(folder, ignore_errors=True)
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
