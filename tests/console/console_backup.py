"""The console's backup page in Debian's headless Chromium: the backup
downloaded by its button is the installation's (a file of the backup's
format naming its accounts); an account added afterwards, the file taken
back at the page: its dry run lists the account as to be removed and
changes nothing, and Restore removes it. The page in both languages on a
desktop and a phone: no wider than its window, axe-core finding no
violation, no English sentence on the Japanese page. Screenshots are left in the build's tests/console folder."""

import json
import os
import tempfile
import threading

import console_pages as c  # noqa: E402
from console_pages import By, find, go, log_in, shown, wait  # noqa: E402
from console_pages import s, h, curl_json, drain_notices  # noqa: E402
from console_dashboard import all_violations  # noqa: E402
from console_layout import SIZES, axe_source, english_on_page, viewport  # noqa: E402

ROOT = "root-backup-pw"


def api(tree, method, target, body=None):
    return curl_json(tree, method, target, None if body is None else json.dumps(body))


def downloaded(folder):
    path = os.path.join(folder, "orva-ftpd-backup.json")
    if not os.path.exists(path):
        return None
    try:
        with open(path) as f:
            return json.load(f)
    except ValueError:  # still being written
        return None


def offered(driver):
    return any(button.is_displayed() for button in driver.find_elements(By.CSS_SELECTOR, "#restore-backup"))


def check_page(results, driver, language, axe):
    for size, width, height in SIZES:
        viewport(driver, width, height)
        go(driver, "backup", "#backup")
        wide = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
        results.check("%s: the backup page at %s is no wider than its window" % (language, size), wide[0] <= wide[1],
                      wide)
        violations = all_violations(driver, axe)
        results.check("%s: axe-core finds no violation on the backup page at %s" % (language, size), not violations,
                      violations)
        if language == "ja":
            english = english_on_page(driver)
            results.check("ja: no English sentence on the page at %s" % size, not english, english)
        c.shot(driver, "backup-%s-%s" % (language, size))
    viewport(driver, *SIZES[0][1:])


def check_download_and_restore(results, tree, driver, folder):
    go(driver, "backup", "#backup")
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    shown(driver, "#download-backup").click()
    backup = wait(driver, lambda d: downloaded(folder))
    names = [r["fields"]["name"] for r in backup["accounts"]["records"]]
    results.check("the downloaded file is the installation's backup (%s)" % names,
                  backup["format"] == "orva-ftpd-backup" and "alice" in names and "erin" not in names)

    code, made = api(tree, "POST", "/accounts", {"name": "erin", "password": "erin-pw-1", "dir": "/erin"})
    results.check("erin is added after the backup (%s)" % made, code == 201)
    find(driver, "#backup-file").send_keys(os.path.join(folder, "orva-ftpd-backup.json"))
    find(driver, "#restore-dry-run").click()
    rows = wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#restore-changes tbody tr"))
    texts = [r.text for r in rows]
    results.check("the dry run lists erin as to be removed (%s)" % texts,
                  any("erin" in t and "removed" in t for t in texts))
    results.equal("and changes nothing", api(tree, "GET", "/accounts/erin")[0], 200)
    c.shot(driver, "backup-dry-run-en")
    shown(driver, "#restore-backup").click()
    shown(driver, "#restore-form .notice")
    results.equal("Restore removes erin", api(tree, "GET", "/accounts/erin")[0], 404)
    results.equal("and keeps alice", api(tree, "GET", "/accounts/alice")[0], 200)
    results.check("the button is gone once restored", not offered(driver))


def check_refused(results, driver, folder):
    path = os.path.join(folder, "newer.json")
    with open(os.path.join(folder, "orva-ftpd-backup.json")) as f:
        backup = json.load(f)
    backup["version"] = 99
    with open(path, "w") as f:
        json.dump(backup, f)
    go(driver, "backup", "#backup")
    find(driver, "#backup-file").send_keys(path)
    find(driver, "#restore-dry-run").click()
    refusal = shown(driver, "#restore-form .refusal")
    results.check("a newer format is refused at the page (%s)" % refusal.text, "99" in refusal.text)
    results.check("with no restore offered", not offered(driver))


def main():
    options = s.parse_arguments()
    results = h.Results("console_backup")
    axe = axe_source()
    tree = h.Tree(options, [h.Account("alice", "alice-backup-pw", "/")], tls={})
    profile = tempfile.mkdtemp(prefix="orva-chromium-")
    notify = service = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        for words in (["settings", "set", "console", "on", "console-address", h.HOST, "console-port", str(port)],
                      ["admin", "add", "root", "--password-stdin"]):
            code, out, err = s.admin(tree, *words, password=ROOT + "\n")
            results.equal("%s (%s%s)" % (" ".join(words[:3]), out, err), code, 0)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        base = "https://%s:%d/" % (h.HOST, port)
        for language in ("en", "ja"):
            driver = c.browser(language, os.path.join(profile, language))
            try:
                driver.get(base)
                log_in(driver, "root", ROOT)
                results.run("the page in %s" % language, check_page, results, driver, language, axe)
                if language == "en":
                    folder = os.path.join(profile, "downloads")
                    os.makedirs(folder)
                    results.run("download, dry run, restore", check_download_and_restore, results, tree, driver,
                                folder)
                    results.run("a newer format refused", check_refused, results, driver, folder)
            finally:
                driver.quit()
    finally:
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
