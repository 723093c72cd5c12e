"""The console's account groups as an administrator uses them, in Debian's
headless Chromium: a group added at its page (a bad home pattern refused at
its field), an account given to it at the account's page, the group's quota
changed at the group's page and met by the account's next FTP login, the
account's page naming the group as the source of its quota with a link to
the group's page, which lists the account; the group removed after its
question, the account's page then naming it missing. The settings page
shows the directory's settings in a group of their own, with allow-plain's
warning while it is on. Screenshots are left in the build's tests/console
folder."""

import json
import os
import tempfile
import threading

import console_pages as c  # noqa: E402
from console_pages import By, fill, find, go, log_in, refused_at, shown, wait  # noqa: E402
from console_pages import s, h, curl_json, drain_notices  # noqa: E402

ROOT = "root-groups-pw"
DORA = "dora-groups-pw"


def api(tree, method, target, body=None):
    return curl_json(tree, method, target, None if body is None else json.dumps(body))


def upload_code(tree, size):
    ftp = h.login(tree.port, "dora", DORA)
    try:
        return h.store_code(ftp, "/f%d.bin" % size, b"x" * size)
    finally:
        ftp.close()


def check_groups(results, tree, driver):
    go(driver, "groups", "#groups")
    shown(driver, "#add-group").click()
    shown(driver, "#group-form")
    c.shot(driver, "group-new-en")
    fill(driver, "#group-form", {"name": "partners", "dir": "/partners/%u", "quota_bytes": 5000})
    shown(driver, "#group-edit")
    results.equal("a group added at its page lands on the group's page",
                  driver.execute_script("return location.hash"), "#group/partners")
    code, group = api(tree, "GET", "/groups/partners")
    results.check("with what was filled in (%s)" % group,
                  code == 200 and group["dir"] == "/partners/%u" and group["quota_bytes"] == 5000)
    fill(driver, "#group-edit", {"dir": "../%u"})
    results.check("a home pattern above the root is refused at its field", refused_at(driver, "#group-edit", "dir"))
    results.equal("and nothing changed", api(tree, "GET", "/groups/partners")[1]["dir"], "/partners/%u")

    go(driver, "account/dora", "#account-edit")
    fill(driver, "#account-edit", {"group": "partners"})
    shown(driver, "#account-edit .notice")
    results.equal("the account is given to the group at its page", api(tree, "GET", "/accounts/dora")[1]["group"],
                  ["partners"])
    results.equal("dora uploads 4000 bytes below the group's quota", upload_code(tree, 4000), "226")

    go(driver, "group/partners", "#group-edit")
    fill(driver, "#group-edit", {"quota_bytes": 3000})
    shown(driver, "#group-edit .notice")
    results.equal("the group's quota is changed at its page", api(tree, "GET", "/groups/partners")[1]["quota_bytes"], 3000)
    results.equal("and dora's next upload meets it at once: 552", upload_code(tree, 10), "552")
    # Two SFTP steps for the group's members, chosen from its list.
    fill(driver, "#group-edit", {"ssh_steps": "publickey,password"})
    # The page's notice of the quota's save may still be shown: the group
    # itself is waited for.
    results.check("the group's SFTP steps are set at its page",
                  wait(driver, lambda d: api(tree, "GET", "/groups/partners")[1].get("ssh_steps")
                       == "publickey,password"))
    results.check("the group's page lists its account",
                  len(driver.find_elements(By.CSS_SELECTOR, "#group-members a[data-account='dora']")) == 1)
    c.shot(driver, "group-en")

    go(driver, "account/dora", "#account-edit")
    source = shown(driver, "#account-edit [data-source='quota_bytes']").text
    results.check("dora's page names the group as her quota's source, with its value", "from group partners" in source
                  and "3000" in source, source)
    results.check("and not as the source of the home she sets herself",
                  not driver.find_elements(By.CSS_SELECTOR, "#account-edit [data-source='dir']"))
    # 3000 bytes read as KiB, the exact bytes on hover.
    card = find(driver, "#account-usage-card")
    exact = [e.get_attribute("title") for e in card.find_elements(By.CSS_SELECTOR, "[title]")]
    results.check("her usage is shown against the group's quota", any("3,000" in (t or "") for t in exact), (card.text, exact))
    c.shot(driver, "account-of-group-en")
    find(driver, "#account-groups a[data-group='partners']").click()
    shown(driver, "#group-edit")
    results.equal("her groups link to the group's page", driver.execute_script("return location.hash"),
                  "#group/partners")

    find(driver, "#group-remove").click()
    alert = wait(driver, lambda d: d.switch_to.alert)
    results.check("removing asks first, naming the group", "partners" in alert.text, alert.text)
    alert.accept()
    shown(driver, "#groups")
    results.equal("the group is gone", api(tree, "GET", "/groups/partners")[0], 404)
    go(driver, "account/dora", "#account-edit")
    results.check("dora's page names the group missing",
                  "partners" in shown(driver, "#account-groups span[data-group='partners']").text)


def check_directory_settings(results, tree, driver):
    code, changed = api(tree, "PATCH", "/settings", {"ldap-allow-plain": True})
    results.equal("allow-plain is turned on (%s)" % changed, code, 200)
    go(driver, "settings", "#settings-form .setting")
    group = shown(driver, ".settings-group[data-file='ldap.xml']")
    results.equal("the directory's settings have a group of their own", group.find_element(By.CSS_SELECTOR, "h3").text,
                  "Directory (LDAP)")
    keys = [row.get_attribute("data-key") for row in group.find_elements(By.CSS_SELECTOR, ".setting")]
    # The directory's file holds the identity sources beside it.
    results.check("holding every ldap- setting", keys and all(k.startswith(("ldap-", "identity-sources",
                                                                           "external-identity-")) for k in keys)
                  and "ldap-bind-password-file" in keys and "ldap-allow-plain" in keys, keys)
    warning = group.find_element(By.CSS_SELECTOR, "[data-key='ldap-allow-plain'] .warning").text
    results.check("allow-plain warns while it is on", "clear" in warning, warning)
    driver.execute_script("arguments[0].scrollIntoView()", group)
    c.shot(driver, "settings-ldap-en")


def main():
    options = s.parse_arguments()
    results = h.Results("console_groups")
    tree = h.Tree(options, [h.Account("alice", "alice-pw", "/")], tls={})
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
        code, made = api(tree, "POST", "/accounts", {"name": "dora", "password": DORA, "dir": "/dora", "make_dir": True})
        results.check("dora is made (%s)" % made, code == 201)
        driver = c.browser("en-US", os.path.join(profile, "en"))
        try:
            driver.get("https://%s:%d/" % (h.HOST, port))
            log_in(driver, "root", ROOT)
            results.run("groups at the console", check_groups, results, tree, driver)
            results.run("the directory's settings", check_directory_settings, results, tree, driver)
        finally:
            driver.quit()
    finally:
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
