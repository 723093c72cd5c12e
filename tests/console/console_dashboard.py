"""The dashboard and the account tables as an administrator reads them, in
English and Japanese: the bytes chart's figure rises while a throttled
upload still runs (the bytes are counted as they move, not at the end);
sizes and times read in human units with the exact value on hover; an
account's page lists its own logins and transfers; an account the server
has not counted shows its usage as unknown, never 0; axe-core finds no
violation at all (of any impact) on the dashboard, the accounts list and an
account's page. Screenshots of each page in both languages are left in the
build's tests/console folder."""

import io
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import console_pages as c  # noqa: E402
from console_pages import By, find, go, log_in, shown, wait  # noqa: E402
from console_pages import s, h, curl_json, drain_notices  # noqa: E402
from console_layout import axe_source  # noqa: E402

ROOT = "root-dashboard-pw"
ALICE = "alice-dashboard-pw"
# Big enough that curl's limit keeps it running for the page's few polls.
UPLOAD_BYTES = 4 << 20
UPLOAD_RATE = "64k"

# (function, argument, English, Japanese) for the units' helpers.
UNIT_CASES = [
    ("secondsText", 42, "42 s", "42秒"),
    ("secondsText", 282, "4 min 42 s", "4分42秒"),
    ("secondsText", 3600, "1 h", "1時間"),
    ("secondsText", 90061, "1 d 1 h", "1日1時間"),
    ("bytesText", 512, "512 B", "512 バイト"),
    ("bytesText", 1536, "1.5 KiB", "1.5 KiB"),
    ("bytesText", 1048576, "1 MiB", "1 MiB"),
    ("bytesText", 5 * 1024 ** 3, "5 GiB", "5 GiB"),
]


def all_violations(driver, axe):
    """axe-core's violations of the page as it stands, whatever their impact."""
    if not driver.execute_script("return typeof axe !== 'undefined'"):
        driver.execute_script(axe)
    return driver.execute_async_script("""
        const done = arguments[0];
        axe.run(document, {resultTypes: ["violations"]}).then(r => done(r.violations
          .map(v => v.id + " (" + v.impact + "): " + v.nodes.slice(0, 3).map(n => n.target.join(" ")).join(", "))));
    """)


def moved_bytes(driver):
    value = driver.execute_script("const e = document.getElementById('bytes-moved'); return e ? e.dataset.bytes : null")
    return int(value) if value not in (None, "", "unknown") else -1


def check_chart_follows_upload(results, tree, driver):
    """The dashboard's bytes figure rises while a throttled upload runs."""
    go(driver, "dashboard", "#bytes-moved")
    before = moved_bytes(driver)
    source = os.path.join(tree.base, "big.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(UPLOAD_BYTES))
    upload = subprocess.Popen(["curl", "-sS", "--limit-rate", UPLOAD_RATE, "-T", source,
                               "ftp://alice:%s@%s:%d/big.bin" % (ALICE, h.HOST, tree.port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # The page polls by itself: wait for its figure to rise, or for the
        # upload to end first (a fault: it is counted only at its end).
        wait(driver, lambda d: moved_bytes(d) > before or upload.poll() is not None)
        risen, running = moved_bytes(driver), upload.poll() is None
        results.check("the dashboard's bytes moved rise while the upload still runs", risen > before and running,
                      (before, risen, running))
        shown_text = find(driver, "#bytes-moved").text
        title = find(driver, "#bytes-moved").get_attribute("title")
        results.check("and read in human units with the exact bytes on hover",
                      ("KiB" in shown_text or "MiB" in shown_text) and ("{:,}".format(risen) in title), (shown_text, title))
        c.shot(driver, "dashboard-moving-en")
    finally:
        if upload.poll() is None:
            upload.terminate()
        upload.wait()
        upload.stderr.close()
        os.remove(source)


def transfer_something(tree):
    """A login, an upload and a download of alice's, completed."""
    ftp = h.login(tree.port, "alice", ALICE)
    try:
        ftp.storbinary("STOR small.txt", io.BytesIO(b"x" * 3000))
        ftp.retrbinary("RETR small.txt", lambda _: None)
        ftp.quit()
    finally:
        ftp.close()


def check_units(results, driver, language):
    for function, argument, english, japanese in UNIT_CASES:
        got = driver.execute_script("return %s(%d)" % (function, argument))
        results.equal("%s: %s(%d)" % (language, function, argument), got, english if language == "en" else japanese)
    go(driver, "dashboard", "#uptime")
    uptime = find(driver, "#uptime")
    results.check("%s: the uptime in units, its seconds exact on hover" % language,
                  uptime.get_attribute("data-seconds") is not None
                  and uptime.text.strip() != uptime.get_attribute("data-seconds")
                  and ("seconds" if language == "en" else "秒") in uptime.get_attribute("title"),
                  (uptime.text, uptime.get_attribute("title")))


def check_pages(results, tree, driver, language, axe):
    check_units(results, driver, language)
    pages = [("dashboard", "#charts"), ("accounts", "#account-list"), ("account/alice", "#account-activity")]
    for name, ready in pages:
        go(driver, name, ready)
        violations = all_violations(driver, axe)
        results.check("%s %s: axe-core finds no violation" % (language, name), not violations, violations)
        # The part this test is about in sight (an account's activity is
        # below its forms).
        # Found and scrolled in one step: the dashboard redraws its charts as
        # figures arrive, so an element found a moment earlier may be gone.
        driver.execute_script("document.querySelector(arguments[0]).scrollIntoView()", ready)
        c.shot(driver, "units-%s-%s" % (name.replace("/", "-"), language))

    go(driver, "accounts", "#account-list")
    carol = find(driver, "#account-list a[data-account='carol']").find_element(By.XPATH, "./ancestor::tr")
    usage = carol.find_element(By.CSS_SELECTOR, "[data-bytes]")
    results.check("%s: carol, never counted, reads unknown, not 0" % language,
                  usage.get_attribute("data-bytes") == "unknown"
                  and usage.text == ("unknown" if language == "en" else "不明") and "0" not in usage.text, usage.text)

    go(driver, "account/alice", "#account-activity")
    activity = find(driver, "#account-activity")
    rows = activity.find_elements(By.CSS_SELECTOR, "tbody tr")
    texts = [r.text for r in rows]
    words = {"en": ("Logged in", "Upload", "Download"), "ja": ("ログイン", "アップロード", "ダウンロード")}[language]
    results.check("%s: alice's page lists her own login, upload and download" % language,
                  all(any(w in t for t in texts) for w in words), texts)
    sizes = activity.find_elements(By.CSS_SELECTOR, "[data-bytes='3000']")
    results.check("%s: her transfer's size in KiB, exact on hover" % language,
                  bool(sizes) and "KiB" in sizes[0].text and "3,000" in sizes[0].get_attribute("title"),
                  [e.text for e in sizes])
    results.check("%s: and no administrator's reading of her page" % language,
                  not any("root" in t for t in texts), texts)


def check_console(results, tree, base, profile, language, axe):
    driver = c.browser(language, os.path.join(profile, language))
    try:
        driver.get(base + "/")
        log_in(driver, "root", ROOT)
        shown(driver, "#dashboard")
        if language == "en":
            check_chart_follows_upload(results, tree, driver)
        check_pages(results, tree, driver, language, axe)
    finally:
        driver.quit()


def main():
    options = s.parse_arguments()
    results = h.Results("console_dashboard")
    axe = axe_source()
    tree = h.Tree(options, [h.Account("alice", ALICE, "/")], tls={})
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
        code, made = curl_json(tree, "POST", "/accounts", '{"name": "carol", "password": "x", "dir": "/carol"}')
        results.check("carol is made (%s)" % made, code in (200, 201))
        code, listed = curl_json(tree, "GET", "/accounts")
        carol = [a for a in listed.get("accounts", []) if a["name"] == "carol"]
        results.check("the list answers carol's usage as not counted", carol and carol[0].get("usage") is None, carol)
        before = s.log_count(tree, 2000100)
        transfer_something(tree)
        s.wait_log(tree, 2000100, before + 2)
        base = "https://%s:%d" % (h.HOST, port)
        for language in ("en", "ja"):
            results.run("the console in %s" % language, check_console, results, tree, base, profile, language, axe)
    finally:
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
