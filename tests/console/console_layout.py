"""The web console's pages as a new administrator meets them, in English
and in Japanese, on a desktop (1280x800) and on a phone (390x844): no page
wider than its window, no serious or critical accessibility violation
(axe-core), no English on a Japanese page (the API's refusals and the
settings' texts included); an account found by its search, opened, changed,
disabled and enabled, the list paged; a session coming and going on the
sessions page without a reload. Screenshots of every page in both languages
and sizes are left in the build's tests/console folder."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import console_pages as c  # noqa: E402
from console_pages import By, fill, find, go, log_in, shown, wait  # noqa: E402
from console_pages import s, h, curl_json, drain_notices  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

ROOT = "root-layout-pw"
ALICE = "alice-layout-pw"
SIZES = (("desktop", 1280, 800), ("phone", 390, 844))
# Each page and what shows once it is made.
PAGES = (("dashboard", "#dashboard #facts"), ("accounts", "#account-list"), ("account/dora", "#account-edit"),
         ("account-new", "#account-form"), ("rules", "#rule-form"), ("bans", "#ban-form"),
         ("settings", "#settings-form .setting"), ("hooks", "#hook-form"), ("sessions", "#session-list"),
         ("log", "#log-form"), ("me", "#password-form"), ("groups", "#groups"), ("group/partners", "#group-edit"),
         ("group-new", "#group-form"), ("admins", "#admins [data-admin='root']"), ("backup", "#backup form"))
# Three English words in a row (not a command's "orva-ftpd-admin admin
# add"): a sentence left untranslated. What the
# administrator typed or the server holds as data (names, paths, values in
# fields) is no sentence of the page's.
ENGLISH = re.compile(r"(?<![\w-])[A-Za-z]{3,}[ ,]+[a-z]{2,}[ ,]+[a-z]{3,}\b")
AXE_FOLDER = os.path.join(os.path.expanduser("~"), ".cache", "orva-console-axe")


def axe_source():
    """axe-core's script, fetched once from the npm registry into a cache."""
    script = os.path.join(AXE_FOLDER, "node_modules", "axe-core", "axe.min.js")
    if not os.path.exists(script):
        os.makedirs(AXE_FOLDER, exist_ok=True)
        done = subprocess.run(["npm", "install", "--no-save", "--no-audit", "--no-fund", "--prefix", AXE_FOLDER,
                               "axe-core@4"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if done.returncode != 0 or not os.path.exists(script):
            print("axe-core could not be installed by npm: skipped\n" + done.stdout.decode(errors="replace"))
            raise SystemExit(77)
    with open(script) as f:
        return f.read()


def serious_violations(driver, axe):
    """axe-core's serious and critical violations of the page as it stands."""
    if not driver.execute_script("return typeof axe !== 'undefined'"):
        driver.execute_script(axe)
    return driver.execute_async_script("""
        const done = arguments[0];
        axe.run(document, {resultTypes: ["violations"]}).then(r => done(r.violations
          .filter(v => v.impact === "serious" || v.impact === "critical")
          .map(v => v.id + " (" + v.impact + "): " + v.nodes.slice(0, 3).map(n => n.target.join(" ")).join(", "))));
    """)


def viewport(driver, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})


def english_on_page(driver):
    """The page's shown sentences in English (its texts but inputs' values,
    code and the log's records, which are data)."""
    texts = driver.execute_script("""
        const found = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const parent = node.parentElement;
          if (!parent || parent.closest("code, pre, script, [hidden], #who, option[value='']") || !parent.offsetParent) continue;
          if (node.textContent.trim()) found.push(node.textContent.trim());
        }
        for (const field of document.querySelectorAll("[placeholder]")) found.push(field.placeholder);
        return found;
    """)
    return [t for t in texts if ENGLISH.search(t)]


def check_pages(results, driver, language, axe):
    for size, width, height in SIZES:
        viewport(driver, width, height)
        for name, ready in PAGES:
            go(driver, name, ready)
            wide = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            results.check("%s %s at %dx%d is no wider than its window" % (language, name, width, height),
                          wide[0] <= wide[1], wide)
            violations = serious_violations(driver, axe)
            results.check("%s %s at %s: no serious accessibility violation" % (language, name, size), not violations,
                          violations)
            if language == "ja":
                english = english_on_page(driver)
                results.check("ja %s at %s: no English sentence" % (name, size), not english, english[:5])
            driver.execute_script("window.scrollTo(0, 0)")
            c.shot(driver, "%s-%s-%s" % (name.replace("/", "-"), language, size))
    viewport(driver, 1280, 800)
    # The header's switch turns the theme to dark (for the system prefers
    # light here), kept for the next page; dark pages are read as well.
    before = driver.execute_script("return document.documentElement.dataset.theme")
    find(driver, "#theme").click()
    results.equal("%s: the switch turns the theme from %s to dark" % (language, before),
                  driver.execute_script("return document.documentElement.dataset.theme"), "dark")
    for name, ready in PAGES[:3] + PAGES[6:7]:
        go(driver, name, ready)
        violations = serious_violations(driver, axe)
        results.check("%s %s dark: no serious accessibility violation" % (language, name), not violations, violations)
        c.shot(driver, "%s-%s-dark" % (name.replace("/", "-"), language))
    find(driver, "#theme").click()
    results.equal("and back to light", driver.execute_script("return document.documentElement.dataset.theme"), "light")


def check_japanese_refusals(results, tree, driver):
    """The API's refusals come in Japanese to a Japanese page: at the field,
    and as the API answers a client that asks in Japanese."""
    go(driver, "account-new", "#account-form")
    fill(driver, "#account-form", {"name": "carl", "password": "x", "dir": "/carl", "download_limit": 2000000})
    refusal = c.refused_at(driver, "#account-form", "download_limit")
    said = refusal[0].text if refusal else ""
    results.check("a refusal on a Japanese page is in Japanese", refusal and "ダウンロード制限" in said
                  and not ENGLISH.search(said), said)
    status, answer = c.fetch(driver, "PATCH", "/api/settings", {"port": 70000},
                             c.fetch(driver, "GET", "/session")[1]["csrf"])
    results.check("and so is the settings' (asked in the page's language)", status == 400
                  and not ENGLISH.search(answer["error"]) and "70000" in answer["error"], answer)
    code, english = curl_json(tree, "PATCH", "/settings", json.dumps({"port": 70000}))
    results.check("while a client asking in no language is answered in English", code == 400
                  and ENGLISH.search(english["error"]), english)


def check_accounts_found(results, tree, driver):
    """dora found by the search, opened, changed, disabled and enabled; the
    list filtered and paged."""
    go(driver, "accounts", "#account-list")
    listed = lambda d: [e.text for e in d.find_elements(By.CSS_SELECTOR, "#account-list a[data-account]")]
    results.equal("the first page holds 20 accounts", len(listed(driver)), 20)
    find(driver, "#accounts-next").click()
    wait(driver, lambda d: "user01" not in listed(d) and listed(d))
    rest = listed(driver)
    results.check("the next page the rest", 0 < len(rest) < 20, rest)
    search = find(driver, "#account-search")
    search.send_keys("dor")
    wait(driver, lambda d: listed(d) == ["dora"])
    results.equal("the search finds dora alone", listed(driver), ["dora"])
    find(driver, "#account-list a[data-account='dora']").click()
    shown(driver, "#account-edit")
    glance = find(driver, "#account-glance").text
    results.check("her page shows what she may do at a glance (delete denied, her folder rule, her expiry)",
                  find(driver, "#account-operations li[data-operation='delete']").get_attribute("class") == "no"
                  and find(driver, "#account-operations li[data-operation='upload']").get_attribute("class") == "yes"
                  and "/in=list,upload" in glance and "2099-12-31" in glance, glance)
    # The quota reads "1 MiB", its bytes exact on hover.
    usage_card = find(driver, "#account-usage-card")
    results.check("and her usage against her quota", "1 MiB" in usage_card.text
                  and any("1,048,576" in (e.get_attribute("title") or "")
                          for e in usage_card.find_elements(By.CSS_SELECTOR, "[title]"))
                  and driver.find_elements(By.CSS_SELECTOR, "#account-usage-card meter"), usage_card.text)
    fill(driver, "#account-edit", {"max_sessions": 4})
    shown(driver, "#account-edit .notice")
    results.equal("her change is the server's", curl_json(tree, "GET", "/accounts/dora")[1]["max_sessions"], 4)
    find(driver, "#account-switch").click()
    wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#account .badge[data-status='disabled']"))
    results.equal("disabled at her page", curl_json(tree, "GET", "/accounts/dora")[1]["status"], "disabled")
    go(driver, "accounts", "#account-list")
    find(driver, "#account-search").send_keys(Keys.BACKSPACE * 3)
    c.Select(find(driver, "#account-state")).select_by_value("disabled")
    wait(driver, lambda d: listed(d) == ["dora"])
    results.equal("the list's filter of disabled accounts shows her alone", listed(driver), ["dora"])
    # Held to SFTP, she leaves the list of accounts that may use HTTPS and
    # stays in SFTP's; her page says so.
    code, _ = curl_json(tree, "PATCH", "/accounts/dora", json.dumps({"protocols": ["sftp"]}))
    results.equal("dora held to SFTP through the API", code, 200)
    driver.refresh()
    wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#account-list"))
    c.Select(find(driver, "#account-state")).select_by_value("")
    find(driver, "#account-search").send_keys("dor")
    c.Select(find(driver, "#account-login")).select_by_value("web")
    wait(driver, lambda d: listed(d) == [])
    c.Select(find(driver, "#account-login")).select_by_value("sftp")
    wait(driver, lambda d: listed(d) == ["dora"])
    results.check("the protocol filter: not among HTTPS's, among SFTP's", listed(driver) == ["dora"])
    find(driver, "#account-list a[data-account='dora']").click()
    named = shown(driver, "#account-protocols").text
    results.check("her page names her one protocol", "SFTP" in named and not re.search(r"\bFTPS?\b|HTTPS", named), named)
    curl_json(tree, "PATCH", "/accounts/dora", json.dumps({"protocols": []}))
    go(driver, "accounts", "#account-list")
    c.Select(find(driver, "#account-login")).select_by_value("")
    find(driver, "#account-search").send_keys(Keys.BACKSPACE * 3)
    c.Select(find(driver, "#account-state")).select_by_value("disabled")
    wait(driver, lambda d: listed(d) == ["dora"])
    find(driver, "#account-list a[data-account='dora']").click()
    shown(driver, "#account-switch").click()
    wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#account .badge[data-status='enabled']"))
    results.equal("and enabled again", curl_json(tree, "GET", "/accounts/dora")[1]["status"], "enabled")


def check_live_sessions(results, tree, driver):
    """A session shows on the sessions page and goes from it, the page never
    made afresh by a reload."""
    go(driver, "sessions", "#session-list")
    driver.execute_script("window.orvaNoReload = true")
    ftp = h.login(tree.port, "alice", ALICE)
    try:
        shown(driver, "#session-list button[data-session]")
        results.check("a session that begins shows without a reload", driver.execute_script("return window.orvaNoReload"))
    finally:
        ftp.quit()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "#session-list button[data-session]"))
    results.check("and goes when it ends, without a reload", driver.execute_script("return window.orvaNoReload === true"))


def check_console(results, tree, base, profile, language, axe):
    driver = c.browser(language, os.path.join(profile, language))
    try:
        driver.get(base + "/")
        log_in(driver, "root", ROOT)
        if language == "ja":
            untranslated = driver.execute_script("return Object.keys(WORDS.en).filter(k => !(k in WORDS.ja))")
            results.equal("every English word of the console has a Japanese one", untranslated, [])
        check_pages(results, driver, language, axe)
        if language == "ja":
            check_japanese_refusals(results, tree, driver)
        else:
            check_accounts_found(results, tree, driver)
            check_live_sessions(results, tree, driver)
    finally:
        driver.quit()


def main():
    options = s.parse_arguments()
    results = h.Results("console_layout")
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
        # Enough accounts for a second page of the list, and one whose page
        # has something to show.
        for n in range(1, 25):
            code, made = curl_json(tree, "POST", "/accounts", json.dumps({"name": "user%02d" % n, "password": "x",
                                                                          "dir": "/user%02d" % n}))
            assert code in (200, 201), made
        code, made = curl_json(tree, "POST", "/accounts", json.dumps({
            "name": "dora", "password": "x", "dir": "/dora", "make_dir": True, "deny": "delete", "folder_rules": "/in=list,upload",
            "quota_bytes": 1048576, "expires": "2099-12-31", "ssh_methods": "password"}))
        results.check("the accounts are made (%s)" % made, code in (200, 201))
        # dora takes her upload limit from a group: her page names it.
        code, made = curl_json(tree, "POST", "/groups", json.dumps({"name": "partners", "dir": "/partners/%u",
                                                                     "upload_limit": 300}))
        results.check("the group is made (%s)" % made, code == 201)
        code, made = curl_json(tree, "PATCH", "/accounts/dora", json.dumps({"group": "partners"}))
        results.check("dora is given to it (%s)" % made, code == 200)
        base = "https://%s:%d" % (h.HOST, port)
        for language in ("en-US", "ja"):
            results.run("the console in %s" % language, check_console, results, tree, base, profile,
                        language.split("-")[0] if language == "ja" else language, axe)
    finally:
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
