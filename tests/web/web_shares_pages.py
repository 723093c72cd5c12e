"""Share links and the account's own page as people meet them, in Debian's
headless Chromium through chromium-driver, against the installed server
run as a service: an account shares a file from its row and the link
opens in a second browser (a fresh profile) that downloads it; a share
with a password asks for it; an expired share says it has expired; a
drop box takes a file from a stranger and shows nothing of the folder;
the account's links listed and one revoked; the console's Share links page
lists every share and revokes one. The account's page: its password
changed (the old one asked) ends its session in another browser; an SSH
key added there lets OpenSSH's sftp log in with it, and once removed no
longer. Screenshots of each page, English and Japanese, 1280x800 and
390x844, are left in the build's tests/web folder."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from sharelinks import make_share  # noqa: E402

try:
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:
    print("python3-selenium is not installed: skipped")
    raise SystemExit(77)

from web_client_pages import browser, find, log_in, shown, text_of, wait  # noqa: E402

PASSWORD = "sharer-pw"
NEW_PASSWORD = "sharer-new-pw"
ROOT = "root-console-pw"
SHOTS = os.environ.get("ORVA_WEB_SHOTS", os.getcwd())


def shot(driver, name):
    """The page at both sizes, back at the larger one."""
    for width, height in ((390, 844), (1280, 800)):
        driver.set_window_size(width, height)
        wait(driver, lambda d: d.execute_script("return window.innerWidth") == width)
        driver.save_screenshot(os.path.join(SHOTS, "shares-%s-%dx%d.png" % (name, width, height)))


def share_from_row(driver, name, fields=None):
    """The row's share dialog filled and its link made: the link."""
    find(driver, "#entries tr[data-name='%s'] button[data-action='share']" % name).click()
    shown(driver, "#share-dialog")
    for field, value in (fields or {}).items():
        element = find(driver, "#share-form [name='%s']" % field)
        if element.tag_name == "select":
            Select(element).select_by_value(value)
        else:
            element.clear()
            element.send_keys(value)
    find(driver, "#share-make").click()
    link = wait(driver, lambda d: find(d, "#share-link").get_attribute("value"))
    return link


def close_dialog(driver):
    find(driver, "#share-close").click()
    wait(driver, lambda d: not find(d, "#share-dialog").is_displayed())


def stranger(folder, name, language="en-GB"):
    downloads = os.path.join(folder, name + "-downloads")
    os.makedirs(downloads)
    return browser(language, os.path.join(folder, name), downloads), downloads


def check_file_share(results, base, sharer, other, downloads, suffix):
    link = share_from_row(sharer, "report.txt")
    results.check("the dialog shows the link on the web port", link.startswith(base + "/s/") and len(link) ==
                  len(base) + 3 + 64, link)
    shot(sharer, "dialog-" + suffix)
    close_dialog(sharer)
    other.get(link)
    shown(other, "#shared-file")
    results.equal("the link's page names the file", text_of(other, "#file-name"), "report.txt")
    shot(other, "file-" + suffix)
    find(other, "#file-link").click()
    got = os.path.join(downloads, "report.txt")
    results.check("the second browser downloads it", h.wait_until(
        lambda: os.path.exists(got) and h.read_file(got) == b"report\n", s.WAIT))


def check_password_share(results, sharer, other):
    link = share_from_row(sharer, "report.txt", {"password": "swordfish"})
    close_dialog(sharer)
    other.get(link)
    shown(other, "#unlock-form")
    results.check("a share with a password shows nothing before it", not find(other, "#shared-file").is_displayed())
    shot(other, "locked-en")
    field = find(other, "#unlock-form [name='password']")
    field.send_keys("guess")
    find(other, "#unlock-form button[type='submit']").click()
    wait(other, lambda d: text_of(d, "#message") != "")
    results.equal("a wrong password is told", text_of(other, "#message"), "The password is not right.")
    results.equal("... and what was typed stays in its field", field.get_attribute("value"), "guess")
    field.clear()
    field.send_keys("swordfish")
    find(other, "#unlock-form button[type='submit']").click()
    shown(other, "#shared-file")
    results.equal("the right one opens the file", text_of(other, "#file-name"), "report.txt")


def check_expired_share(results, client, other):
    _, share = make_share(client, "/report.txt", expires=int(time.time()) - 60)
    other.get(client.url("").replace("/app", "/s/" + share["token"]))
    wait(other, lambda d: text_of(d, "#message") != "")
    results.equal("an expired share says it has expired", text_of(other, "#message"), "This link has expired.")


def check_drop_box(results, tree, folder, sharer, other, suffix):
    link = share_from_row(sharer, "inbox", {"kind": "drop"})
    close_dialog(sharer)
    upload = os.path.join(folder, "from-stranger-%s.txt" % suffix)
    with open(upload, "wb") as f:
        f.write(b"dropped in\n")
    other.get(link)
    shown(other, "#shared-drop")
    results.check("a drop box shows none of the folder's files",
                  "kept.txt" not in other.page_source and not find(other, "#shared-folder").is_displayed())
    find(other, "#upload-input").send_keys(upload)
    wait(other, lambda d: d.find_elements(By.CSS_SELECTOR, "#uploads li.done"))
    results.equal("the stranger's file is in the folder",
                  h.read_file(os.path.join(tree.root, "sharer", "inbox", os.path.basename(upload))), b"dropped in\n")
    shot(other, "drop-" + suffix)
    answer = other.execute_async_script(
        "const done = arguments[0]; fetch(location.pathname + '/api/list/').then(r => done(r.status));")
    results.equal("... and the folder cannot be listed through it", answer, 405)


def check_my_shares(results, sharer, suffix):
    find(sharer, "#views button[data-view='shares']").click()
    shown(sharer, "#share-list tbody tr")
    rows = sharer.find_elements(By.CSS_SELECTOR, "#share-list tbody tr")
    results.check("the account's links are listed", len(rows) >= 2, len(rows))
    shot(sharer, "list-" + suffix)
    first = rows[0].get_attribute("data-id")
    link = find(sharer, "#share-list tr[data-id='%s'] input.share-url" % first).get_attribute("value")
    find(sharer, "#share-list tr[data-id='%s'] button[data-action='revoke']" % first).click()
    wait(sharer, lambda d: not d.find_elements(By.CSS_SELECTOR, "#share-list tr[data-id='%s']" % first))
    status, _, _ = w.answer_of(["curl", "-sS", "-k", "-D", "-", "-o", "/dev/null", link.rstrip("/") + "/api/info"])
    results.equal("a revoked link is gone", status, 404)
    find(sharer, "#views button[data-view='files']").click()
    shown(sharer, "#files")


def check_console(results, tree, driver, console_base):
    driver.get(console_base + "/")
    shown(driver, "#login-form")
    find(driver, "#login-form [name='name']").send_keys("root")
    find(driver, "#login-form [name='password']").send_keys(ROOT)
    find(driver, "#login-form button[type='submit']").click()
    shown(driver, "#dashboard")
    driver.execute_script("location.hash = '#shares'")
    shown(driver, "#shares")
    revoke = wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#shares button[data-share]"))
    listed = [b.get_attribute("data-share") for b in revoke]
    code, out, _ = s.admin(tree, "share", "list")
    results.check("the console lists every share", listed and all(x in out for x in listed), (listed, out))
    shot(driver, "console-en")
    revoke[0].click()
    wait(driver, lambda d: listed[0] not in [b.get_attribute("data-share") for b in
                                             d.find_elements(By.CSS_SELECTOR, "#shares button[data-share]")])
    code, out, _ = s.admin(tree, "share", "list")
    results.check("... and revokes one", listed[0] not in out, out)
    results.check("... recorded with who asked", h.wait_until(
        lambda: any(listed[0] in r.message for r in tree.log_records() if r.code == 2000722), s.WAIT))


def check_password_change(results, base, sharer, other, suffix):
    other.get(base + "/app/")
    log_in(other, "sharer", PASSWORD)
    shown(other, "#files")
    find(sharer, "#views button[data-view='account']").click()
    shown(sharer, "#password-form")
    shot(sharer, "account-" + suffix)
    for name, value in (("old", "not-it"), ("new", NEW_PASSWORD), ("repeat", NEW_PASSWORD)):
        find(sharer, "#password-form [name='%s']" % name).send_keys(value)
    find(sharer, "#password-form button[type='submit']").click()
    wait(sharer, lambda d: text_of(d, "#password-message") != "")
    results.equal("a wrong current password is refused", text_of(sharer, "#password-message"),
                  "The current password is not right.")
    # The refused form kept what was typed: the current password is typed
    # over.
    field = find(sharer, "#password-form [name='old']")
    field.clear()
    field.send_keys(PASSWORD)
    find(sharer, "#password-form button[type='submit']").click()
    wait(sharer, lambda d: "changed" in text_of(d, "#password-message"))
    find(other, "#refresh").click()
    shown(other, "#login-form")
    results.check("the other browser's session has ended", True)
    find(sharer, "#views button[data-view='files']").click()
    shown(sharer, "#entries tbody tr")
    results.check("... while this one goes on", find(sharer, "#files").is_displayed())


def sftp_ls(port, key, known):
    done = subprocess.run(["sftp", "-P", str(port), "-o", "UserKnownHostsFile=" + known, "-o",
                           "StrictHostKeyChecking=accept-new", "-o", "LogLevel=ERROR", "-o", "IdentitiesOnly=yes",
                           "-o", "PasswordAuthentication=no", "-o", "BatchMode=yes", "-i", key,
                           "sharer@" + h.HOST], input=b"ls\nbye\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=s.WAIT)
    return done.returncode, done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")


def check_keys(results, folder, sharer, sftp_port):
    key = os.path.join(folder, "id_ed25519")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "laptop", "-f", key], check=True)
    known = os.path.join(folder, "known_hosts")
    find(sharer, "#views button[data-view='account']").click()
    shown(sharer, "#key-form")
    results.equal("without the key sftp is refused", sftp_ls(sftp_port, key, known)[0] != 0, True)
    find(sharer, "#key-form [name='key']").send_keys("ssh-rsa not-a-key")
    find(sharer, "#key-form button[type='submit']").click()
    wait(sharer, lambda d: text_of(d, "#key-message") != "")
    results.check("a line that is no key is refused", text_of(sharer, "#key-message") != "")
    field = find(sharer, "#key-form [name='key']")
    field.clear()
    with open(key + ".pub") as f:
        field.send_keys(f.read().strip())
    find(sharer, "#key-form button[type='submit']").click()
    item = wait(sharer, lambda d: d.find_elements(By.CSS_SELECTOR, "#key-list li"))[0]
    results.check("the key is listed with its fingerprint and comment",
                  "SHA256:" in item.text and "laptop" in item.text, item.text)
    code, out = sftp_ls(sftp_port, key, known)
    results.check("OpenSSH's sftp logs in with the key", code == 0 and "report.txt" in out, out)
    item.find_element(By.CSS_SELECTOR, "button[data-action='remove-key']").click()
    wait(sharer, lambda d: not d.find_elements(By.CSS_SELECTOR, "#key-list li"))
    results.check("once removed, the key no longer logs in", sftp_ls(sftp_port, key, known)[0] != 0)


def main():
    options = s.parse_arguments()
    results = h.Results("web_shares_pages")
    if shutil.which("sftp") is None or shutil.which("ssh-keygen") is None:
        print("OpenSSH's client is not installed: skipped")
        return 77
    # Two browsers at once (each keeps up to six connections, every one a
    # session of the site's limit), the API's curl and OpenSSH's sftp: the
    # tree's usual limit of ten would turn the last comers away.
    tree = h.Tree(options, [h.Account("sharer", PASSWORD, "/sharer")], tls={}, user_number=50)
    folder = tempfile.mkdtemp(prefix="orva-shares-")
    service = None
    try:
        home = os.path.join(tree.root, "sharer")
        os.makedirs(os.path.join(home, "inbox"))
        for name, data in (("report.txt", b"report\n"), ("inbox/kept.txt", b"kept\n")):
            with open(os.path.join(home, name), "wb") as f:
                f.write(data)
        console_port, sftp_port = h.free_port(), h.free_port()
        s.install_programs(tree, options)
        tree.write_config()
        code, out, err = s.admin(tree, "admin", "add", "root", "--password-stdin", password=ROOT + "\n")
        results.equal("a console administrator (%s%s)" % (out, err), code, 0)
        service, port = w.start(options, tree, (("console-address", h.HOST), ("console-port", str(console_port)),
                                                ("console", "on"), ("sftp-port", str(sftp_port))))
        base = "https://127.0.0.1:%d" % port
        client = ClientCurl(port)
        results.equal("a second login for the API's own shares", client.log_in("sharer", PASSWORD)[0], 200)
        for language, suffix in (("en-GB", "en"), ("ja", "ja")):
            # The account holder's browser, and a second one of a fresh
            # profile: the stranger given the links (and, in English, the
            # console's administrator and the account's other session).
            sharer, _ = stranger(folder, "sharer-" + suffix, language)
            other, downloads = stranger(folder, "other-" + suffix, language)
            try:
                sharer.get(base + "/app/")
                log_in(sharer, "sharer", PASSWORD if suffix == "en" else NEW_PASSWORD)
                shown(sharer, "#entries tr[data-name='report.txt']")
                shot(sharer, "files-" + suffix)
                results.run("file share (%s)" % suffix, check_file_share, results, base, sharer, other, downloads,
                            suffix)
                results.run("drop box (%s)" % suffix, check_drop_box, results, tree, folder, sharer, other, suffix)
                if suffix == "en":
                    results.run("password share", check_password_share, results, sharer, other)
                    results.run("expired share", check_expired_share, results, client, other)
                    results.run("my shares", check_my_shares, results, sharer, suffix)
                    results.run("console", check_console, results, tree, other,
                                "https://%s:%d" % (h.HOST, console_port))
                    results.run("keys", check_keys, results, folder, sharer, sftp_port)
                    results.run("password change", check_password_change, results, base, sharer, other, suffix)
                else:
                    find(sharer, "#views button[data-view='shares']").click()
                    shown(sharer, "#share-list tbody tr")
                    shot(sharer, "list-" + suffix)
                    find(sharer, "#views button[data-view='account']").click()
                    shown(sharer, "#password-form")
                    shot(sharer, "account-" + suffix)
            finally:
                sharer.quit()
                other.quit()
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
        shutil.rmtree(folder, ignore_errors=True)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
