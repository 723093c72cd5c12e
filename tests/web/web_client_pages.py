"""The web client as an account holder meets it, in Debian's headless
Chromium through chromium-driver, against the installed server run as a
service: log in (a wrong password refused), several files uploaded at
once through the file input, a download, a folder as a zip, a rename, a new folder, a move
and a delete, each seen on disk; the fences the page meets (a folder
rule's refusal, the quota stopping an upload, a path above the home);
an upload whose connections the server cuts mid-body still ending whole; the sizes sorted; the page in English and in Japanese (the browser's
language, then the user's choice). Screenshots at 1280x800 and 390x844
are left in the build's tests/web folder."""

import os
import re
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from service_api import curl_json  # noqa: E402

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("python3-selenium is not installed: skipped")
    raise SystemExit(77)

PASSWORD = "browser-pw"
QUOTA = 512 * 1024
SLOW = "slow-pw"
# The slow account's upload pace (KiB/s): its upload is still going when
# the test cuts its connection.
SLOW_KIB = 64
SHOTS = os.environ.get("ORVA_WEB_SHOTS", os.getcwd())


def browser(language, profile, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=1280,800", "--lang=" + language,
                 "--ignore-certificate-errors"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"intl.accept_languages": language,
                                              "download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.accept_insecure_certs = True
    service = webdriver.ChromeService(executable_path="/usr/bin/chromedriver") \
        if hasattr(webdriver, "ChromeService") else webdriver.chrome.service.Service("/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    # Headless Chromium saves downloads only where it is told to.
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def wait(driver, condition):
    return WebDriverWait(driver, s.WAIT, ignored_exceptions=(StaleElementReferenceException,)).until(
        lambda d: condition(d))


def find(driver, selector):
    return driver.find_element(By.CSS_SELECTOR, selector)


def text_of(driver, selector):
    try:
        return driver.find_element(By.CSS_SELECTOR, selector).text
    except (NoSuchElementException, StaleElementReferenceException):
        return ""


def shown(driver, selector):
    def there(d):
        found = d.find_elements(By.CSS_SELECTOR, selector)
        return found[0] if found and found[0].is_displayed() else None
    return wait(driver, there)


def names(driver):
    return [row.get_attribute("data-name") for row in driver.find_elements(By.CSS_SELECTOR, "#entries tbody tr")]


def row_shown(driver, name, there=True):
    return wait(driver, lambda d: (name in names(d)) == there)


def shot(driver, name, width, height):
    driver.set_window_size(width, height)
    # The page's own size: the window's outer size holds no browser frame
    # when headless, but is asked again after the change.
    wait(driver, lambda d: d.execute_script("return window.innerWidth") == width)
    driver.save_screenshot(os.path.join(SHOTS, "webclient-%s-%dx%d.png" % (name, width, height)))


def log_in(driver, user, password):
    shown(driver, "#login-form")
    field = find(driver, "#login-form [name='user']")
    field.clear()
    field.send_keys(user)
    field = find(driver, "#login-form [name='password']")
    field.clear()
    field.send_keys(password)
    find(driver, "#login-form button[type='submit']").click()


def act(driver, name, action, value=None):
    """A row's action, its dialog answered (value typed when given)."""
    find(driver, "#entries tr[data-name='%s'] button[data-action='%s']" % (name, action)).click()
    shown(driver, "#dialog")
    if value is not None:
        field = find(driver, "#dialog-value")
        field.clear()
        field.send_keys(value)
    find(driver, "#dialog-ok").click()


def check_english(results, tree, base, profile, folder):
    home = os.path.join(tree.root, "browser")
    downloads = os.path.join(folder, "downloads")
    os.makedirs(downloads)
    driver = browser("en-GB", profile, downloads)
    try:
        driver.get(base + "/app/")
        log_in(driver, "browser", "wrong")
        wait(driver, lambda d: text_of(d, "#login-error") != "")
        results.equal("a wrong password is refused in words", text_of(driver, "#login-error"),
                      "The user name or password is not right.")
        shot(driver, "login-en", 390, 844)
        driver.set_window_size(1280, 800)
        log_in(driver, "browser", PASSWORD)
        shown(driver, "#files")
        row_shown(driver, "report.txt")
        results.equal("the account's name is shown", text_of(driver, "#who"), "browser")
        results.check("the login form is gone", not find(driver, "#login-form").is_displayed())

        # Several files at once through the file input.
        picked = []
        for name, size in (("alpha.txt", 1000), ("beta.bin", 70000), ("gamma.txt", 10)):
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(os.urandom(size))
            picked.append(path)
        find(driver, "#upload-input").send_keys("\n".join(picked))
        for path in picked:
            row_shown(driver, os.path.basename(path))
        wait(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#uploads li.done")) == 3)
        for path in picked:
            with open(path, "rb") as f, open(os.path.join(home, os.path.basename(path)), "rb") as g:
                results.check("%s uploaded byte for byte" % os.path.basename(path), f.read() == g.read())
        results.equal("each upload says it is done", text_of(driver, "#uploads li.done .upload-state"), "Uploaded")

        # Sorted by size, largest first (folders stay first).
        find(driver, "th .sort[data-key='size']").click()
        find(driver, "th .sort[data-key='size']").click()
        files = [n for n in names(driver) if n != "inbox"]
        results.equal("sorted by size, largest first", files[0], "beta.bin")
        shot(driver, "files-en", 1280, 800)
        shot(driver, "files-en", 390, 844)
        driver.set_window_size(1280, 800)

        # A download.
        find(driver, "#entries tr[data-name='report.txt'] a.download").click()
        saved = os.path.join(downloads, "report.txt")
        results.check("the download is saved", h.wait_until(lambda: os.path.exists(saved), s.WAIT))
        with open(saved, "rb") as f, open(os.path.join(home, "report.txt"), "rb") as g:
            results.check("... byte for byte", f.read() == g.read())

        # Rename, a new folder, a move, a delete.
        act(driver, "alpha.txt", "rename", "renamed.txt")
        row_shown(driver, "renamed.txt")
        results.check("the rename is on disk", os.path.exists(os.path.join(home, "renamed.txt")) and
                      not os.path.exists(os.path.join(home, "alpha.txt")))
        find(driver, "#new-folder").click()
        shown(driver, "#dialog")
        find(driver, "#dialog-value").send_keys("made")
        find(driver, "#dialog-ok").click()
        row_shown(driver, "made")
        results.check("the folder is on disk", os.path.isdir(os.path.join(home, "made")))
        act(driver, "gamma.txt", "move", "/made")
        row_shown(driver, "gamma.txt", False)
        results.check("the move is on disk", os.path.exists(os.path.join(home, "made", "gamma.txt")))
        act(driver, "renamed.txt", "delete")
        row_shown(driver, "renamed.txt", False)
        results.check("the delete is on disk", not os.path.exists(os.path.join(home, "renamed.txt")))
        find(driver, "#entries tr[data-name='made'] a.zip").click()
        zipped = os.path.join(downloads, "made.zip")
        results.check("a folder downloads as a zip",
                      h.wait_until(lambda: os.path.exists(zipped) and zipfile.is_zipfile(zipped), s.WAIT))
        with zipfile.ZipFile(zipped) as archive, open(os.path.join(home, "made", "gamma.txt"), "rb") as f:
            results.check("... holding its file", archive.read("gamma.txt") == f.read(), archive.namelist())
        find(driver, "#entries tr[data-name='made'] button.open").click()
        row_shown(driver, "gamma.txt")
        results.check("a folder opens, its path in the crumbs", "made" in text_of(driver, "#crumbs"))
        find(driver, "#crumbs .crumb").click()
        row_shown(driver, "made")

        # The fences.
        find(driver, "#entries tr[data-name='inbox'] button.open").click()
        row_shown(driver, "in.txt")
        act(driver, "in.txt", "delete")
        wait(driver, lambda d: text_of(d, "#message") != "")
        results.equal("the folder rule's refusal is told", text_of(driver, "#message"), "Not allowed here.")
        results.check("... and the file stays", os.path.exists(os.path.join(home, "inbox", "in.txt")))
        find(driver, "#crumbs .crumb").click()
        row_shown(driver, "made")
        big = os.path.join(folder, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(2 * QUOTA))
        find(driver, "#upload-input").send_keys(big)
        wait(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#uploads li.failed")) == 1)
        results.equal("the quota's stop is told", text_of(driver, "#uploads li.failed .upload-state"),
                      "Failed: The quota is full.")
        kept = os.path.getsize(os.path.join(home, "big.bin")) if os.path.exists(os.path.join(home, "big.bin")) else 0
        results.check("... and no more than the quota was kept (%d)" % kept, kept <= QUOTA)
        status = driver.execute_script(
            "return fetch('api/files/..%2F..%2Foutside%2Fsecret.txt').then(r => r.status)")
        results.check("a path above the home is refused (%s)" % status, status in (400, 404))
        status = driver.execute_script(
            "return fetch('api/files/x.txt', {method: 'PUT', body: 'x'}).then(r => r.status)")
        results.equal("a change without the page's token is refused", status, 403)
        shot(driver, "fences-en", 1280, 800)

        find(driver, "#logout").click()
        shown(driver, "#login-form")
        driver.refresh()
        shown(driver, "#login-form")
        results.check("after the logout a reload asks for the login again", not find(driver, "#files").is_displayed())
    finally:
        driver.quit()


def check_japanese(results, base, profile, folder):
    driver = browser("ja", profile, folder)
    try:
        driver.get(base + "/app/")
        shown(driver, "#login-form")
        results.equal("the browser's Japanese is the page's", text_of(driver, "#login-form h2"), "ログイン")
        log_in(driver, "browser", PASSWORD)
        shown(driver, "#files")
        row_shown(driver, "report.txt")
        results.equal("its buttons in Japanese", text_of(driver, "label[for='upload-input']"), "アップロード")
        shot(driver, "files-ja", 1280, 800)
        shot(driver, "files-ja", 390, 844)
        driver.execute_script("document.querySelector('#language').value = 'en';"
                              "document.querySelector('#language').dispatchEvent(new Event('change'))")
        wait(driver, lambda d: text_of(d, "label[for='upload-input']") == "Upload")
        driver.refresh()
        shown(driver, "#files")
        results.equal("the user's choice of English outlives a reload", text_of(driver, "#new-folder"), "New folder")
    finally:
        driver.quit()


def check_cut_resumed(results, tree, base, profile, folder):
    """An upload at the account's slow pace, its sessions killed twice
    while it goes: it still ends whole, as the page shows (Chromium itself
    sends a cut PUT again from its start). The page's own resume of what
    a cut left (HEAD, then a PUT with Upload-Offset) sends only the rest."""
    home = os.path.join(tree.root, "slow")
    os.makedirs(folder)
    data = os.urandom(10 * SLOW_KIB * 1024)
    picked = os.path.join(folder, "cut.bin")
    with open(picked, "wb") as f:
        f.write(data)
    stored = os.path.join(home, "cut.bin")
    driver = browser("en-GB", profile, folder)
    try:
        driver.get(base + "/app/")
        log_in(driver, "slow", SLOW)
        shown(driver, "#files")
        find(driver, "#upload-input").send_keys(picked)
        results.check("part of the upload reaches the disk",
                      h.wait_until(lambda: os.path.exists(stored) and os.path.getsize(stored) > 0, s.WAIT))
        # Cut twice: a browser sends a request again by itself when a kept
        # connection fails under it, once; the page's own resume is what
        # goes on after a cut on a fresh one.
        for cut in range(2):
            cuts = len([r for r in tree.log_records() if r.code == 3000006])
            _, listing = curl_json(tree, "GET", "/sessions")
            for session in listing["sessions"]:
                if session["account"] == "slow" and session["listener"] == "webdav":
                    s.admin(tree, "session", "kill", str(session["id"]))
            results.check("cut %d is recorded (C3000006)" % (cut + 1),
                          h.wait_until(lambda: len([r for r in tree.log_records() if r.code == 3000006]) > cuts,
                                       s.WAIT))
            if cut == 0:
                at_cut = os.path.getsize(stored)
                results.check("the upload goes on after the first cut",
                              h.wait_until(lambda: os.path.getsize(stored) not in (0, at_cut), s.WAIT))
        wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#uploads li.done, #uploads li.failed, #uploads li.cut"))
        results.equal("the page resumed it to its end", text_of(driver, "#uploads li .upload-state"), "Uploaded")
        with open(stored, "rb") as f:
            results.check("the file is whole, byte for byte", f.read() == data)
        transfers = [int(m.group(1)) for r in tree.log_records() if r.code == 2000100 and "cut.bin" in r.message
                     for m in [re.search("バイト=\\[(\\d+)\\]", r.message)] if m]
        results.check("the cut transfers and the one that ended it are each recorded (%s)" % transfers,
                      len(transfers) >= 3 and transfers[-1] > 0)

        # The page's own resume of what a cut left on the server: its
        # first part there, the rest sent from where it ends.
        kept = 100 * 1024
        with open(os.path.join(home, "resume.bin"), "wb") as f:
            f.write(data[:kept])
        driver.execute_script("const probe = document.createElement('input'); probe.type = 'file';"
                              "probe.id = 'probe'; document.body.appendChild(probe);")
        probe = os.path.join(folder, "resume.bin")
        shutil.copyfile(picked, probe)
        find(driver, "#probe").send_keys(probe)
        done = driver.execute_async_script(
            "const finish = arguments[arguments.length - 1];"
            "const made = (tag) => document.createElement(tag);"
            "const upload = {file: document.querySelector('#probe').files[0], path: '/resume.bin', item: made('li'),"
            "  bar: made('progress'), text: made('span'), resume: made('button')};"
            "runUpload(upload, true).then(finish);")
        results.check("the page's resume ends", done is True)
        with open(os.path.join(home, "resume.bin"), "rb") as f:
            results.check("... with the file whole", f.read() == data)
        transfers = [int(m.group(1)) for r in tree.log_records() if r.code == 2000100 and "resume.bin" in r.message
                     for m in [re.search("バイト=\\[(\\d+)\\]", r.message)] if m]
        results.equal("... having sent only what the server did not hold", transfers, [len(data) - kept])
    finally:
        driver.quit()


def main():
    options = s.parse_arguments()
    results = h.Results("web_client_pages")
    tree = h.Tree(options, [h.Account("browser", PASSWORD, "/browser"), h.Account("slow", SLOW, "/slow")], tls={})
    folder = tempfile.mkdtemp(prefix="orva-webclient-")
    service = None
    try:
        home = os.path.join(tree.root, "browser")
        os.makedirs(os.path.join(home, "inbox"))
        os.makedirs(os.path.join(tree.root, "slow"))
        for name, data in (("report.txt", b"a report\n" * 100), ("inbox/in.txt", b"in\n")):
            with open(os.path.join(home, name), "wb") as f:
                f.write(data)
        s.install_programs(tree, options)
        tree.write_config()
        code, _, err = s.admin(tree, "account", "change", "browser", "--folder-rule", "/inbox=upload,list",
                               "--quota-bytes", str(QUOTA))
        results.equal("the account's policy set (%s)" % err, code, 0)
        code, _, err = s.admin(tree, "account", "change", "slow", "--upload-limit", str(SLOW_KIB))
        results.equal("the slow account's pace set (%s)" % err, code, 0)
        service, port = w.start(options, tree)
        base = "https://%s:%d" % (h.HOST, port)
        results.run("the web client in English", check_english, results, tree, base, os.path.join(folder, "en"),
                    folder)
        results.run("the web client in Japanese", check_japanese, results, base, os.path.join(folder, "ja"),
                    os.path.join(folder, "ja-downloads"))
        results.run("a cut upload resumed by the page", check_cut_resumed, results, tree, base,
                    os.path.join(folder, "slow"), os.path.join(folder, "slow-files"))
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
