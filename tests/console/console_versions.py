"""Two administrators at the console edit one account, each in a headless
Chromium of their own (one reads English, the other Japanese): the first
saves a quota; the second, whose page was made before, saves another and
is told, in its language, that the other changed the account, their value
beside its own, and nothing changed. Taking theirs makes the page again
from the account as it is; the other's stale save then keeps its own
values over it when asked. A switch from a stale page changes nothing
either. A hook removed from a page made before the other administrator
put another hook at its id is told of it, theirs beside the one the page
showed, and stays until the page removes it over the new version. A ban
lifted from a page made before the address was banned again is told of
the new ban and lifts nothing; one lifted from a page after another
administrator lifted it says so above the list. A settings save is held
to the values its page showed of the settings it changes alone: another's
change of another setting lets it through, another's change of the same
asks, theirs beside the page's.
Screenshots are left in the build's tests/console folder."""

import json
import os
import tempfile
import threading

import console_pages as c  # noqa: E402
from console_pages import By, fill, find, go, log_in, shown, wait  # noqa: E402
from console_pages import s, h, curl_json, drain_notices  # noqa: E402

ROOT = "root-versions-pw"
SECOND = "second-versions-pw"
MIB = 1048576


def api(tree, method, target, body=None):
    return curl_json(tree, method, target, None if body is None else json.dumps(body))


def quota(tree):
    return api(tree, "GET", "/accounts/dora")[1]["quota_bytes"]


def conflict_values(driver, member):
    """(theirs, yours) as the conflict's table shows them for the member."""
    box = shown(driver, "#edit-conflict")
    theirs = box.find_element(By.CSS_SELECTOR, ".theirs[data-member='%s']" % member).text
    yours = box.find_element(By.CSS_SELECTOR, ".yours[data-member='%s']" % member).text
    return theirs, yours


def check_two_editors(results, tree, english, japanese):
    go(english, "account/dora", "#account-edit")
    go(japanese, "account/dora", "#account-edit")
    version = api(tree, "GET", "/accounts/dora")[1]["version"]

    fill(english, "#account-edit", {"quota_bytes": 2 * MIB})
    shown(english, "#account-edit .notice")
    results.equal("the first save is made", quota(tree), 2 * MIB)

    fill(japanese, "#account-edit", {"quota_bytes": 3 * MIB})
    theirs, yours = conflict_values(japanese, "quota_bytes")
    results.check("the second save is told of the first, their value beside its own (%s, %s)" % (theirs, yours),
                  theirs == str(2 * MIB) and yours == str(3 * MIB))
    said = find(japanese, "#edit-conflict").text
    results.check("in its language (%s)" % said, "他の管理者" in said and "上書き" in said)
    results.equal("and nothing changed", quota(tree), 2 * MIB)
    results.check("no Saved. is said", not japanese.find_elements(By.CSS_SELECTOR, "#account-edit .notice"))
    c.shot(japanese, "account-conflict-ja")

    find(japanese, "#conflict-take-theirs").click()
    wait(japanese, lambda d: not d.find_elements(By.CSS_SELECTOR, "#edit-conflict"))
    field = shown(japanese, "#account-edit [name='quota_bytes']")
    results.equal("taking theirs shows the account as it is", field.get_attribute("value"), str(2 * MIB))

    # Now the English page is the stale one.
    fill(japanese, "#account-edit", {"max_sessions": 4})
    shown(japanese, "#account-edit .notice")
    fill(english, "#account-edit", {"quota_bytes": 5 * MIB})
    theirs, yours = conflict_values(english, "max_sessions")
    results.check("the other's change of a field this page did not touch is shown too (%s, %s)" % (theirs, yours),
                  theirs == "4" and yours in ("0", ""))
    said = find(english, "#edit-conflict").text
    results.check("in English (%s)" % said, "Another administrator changed" in said)
    c.shot(english, "account-conflict-en")
    find(english, "#conflict-keep-mine").click()
    shown(english, "#account-edit .notice")
    account = api(tree, "GET", "/accounts/dora")[1]
    results.check("keeping mine overwrites theirs where mine changed, keeps theirs elsewhere (%s)" % account,
                  account["quota_bytes"] == 5 * MIB and account["max_sessions"] == 4)
    results.check("each save moved the version on (%d to %d)" % (version, account["version"]),
                  account["version"] == version + 3)

    # A switch from a stale page: refused, the page made again.
    go(english, "account/dora", "#account-edit")
    code, _ = api(tree, "PATCH", "/accounts/dora", {"download_limit": 64})
    results.equal("another edit comes meanwhile", code, 200)
    find(english, "#account-switch").click()
    refusal = shown(english, "#account-refusal").text
    results.check("a switch from the stale page is refused (%s)" % refusal, "another administrator" in refusal)
    results.equal("and the account is still enabled", api(tree, "GET", "/accounts/dora")[1]["status"], "enabled")


def hook_commands(tree):
    return [(k["id"], k["command"]) for k in api(tree, "GET", "/hooks")[1]["hooks"]]


def check_hook_remove(results, tree, driver):
    code, made = api(tree, "POST", "/hooks", {"events": "upload", "command": "/bin/true"})
    results.check("a hook is added (%s)" % made, code == 201)
    hook = made["id"]
    go(driver, "hooks", "button[data-hook='%d']" % hook)
    # The other administrator replaces it: the new hook takes its id.
    results.equal("the other removes it", api(tree, "DELETE", "/hooks/%d" % hook)[0], 200)
    code, theirs = api(tree, "POST", "/hooks", {"events": "download", "command": "/bin/false"})
    results.check("and adds another at the same id (%s)" % theirs, code == 201 and theirs["id"] == hook)
    find(driver, "button[data-hook='%d']" % hook).click()
    driver.switch_to.alert.accept()
    theirs_shown, yours = conflict_values(driver, "command")
    results.check("the stale page's remove is told of the other's hook, beside the one it showed (%s, %s)" %
                  (theirs_shown, yours), theirs_shown == "/bin/false" and yours == "/bin/true")
    results.equal("and the other's hook is still there", hook_commands(tree), [(hook, "/bin/false")])
    c.shot(driver, "hook-conflict-en")
    find(driver, "#conflict-take-theirs").click()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "#edit-conflict"))
    row = shown(driver, "#hooks tbody tr").text
    results.check("taking theirs shows the hooks as they are (%s)" % row, "/bin/false" in row)
    find(driver, "button[data-hook='%d']" % hook).click()
    driver.switch_to.alert.accept()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "button[data-hook='%d']" % hook))
    results.equal("removed from the page made again, it is gone", hook_commands(tree), [])

    # Keep mine: the page's remove goes on over the other's version.
    code, made = api(tree, "POST", "/hooks", {"events": "upload", "command": "/bin/true"})
    go(driver, "hooks", "button[data-hook='%d']" % made["id"])
    api(tree, "DELETE", "/hooks/%d" % made["id"])
    api(tree, "POST", "/hooks", {"events": "download", "command": "/bin/false"})
    find(driver, "button[data-hook='%d']" % made["id"]).click()
    driver.switch_to.alert.accept()
    shown(driver, "#edit-conflict")
    find(driver, "#conflict-keep-mine").click()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "button[data-hook='%d']" % made["id"]))
    results.equal("keeping mine removes the other's hook", hook_commands(tree), [])


def check_ban_lift(results, tree, driver):
    address = "192.0.2.90"
    code, made = api(tree, "POST", "/bans", {"address": address, "seconds": 600})
    results.check("a ban is made (%s)" % made, code == 201)
    go(driver, "bans", "button[data-address='%s']" % address)
    # The other administrator bans the address again, for longer.
    code, theirs = api(tree, "POST", "/bans", {"address": address, "seconds": 86400})
    results.check("the other bans it again (%s)" % theirs, code == 201)
    find(driver, "button[data-address='%s']" % address).click()
    theirs_shown, yours = conflict_values(driver, "until")
    results.check("the stale page's lift is told of the new ban, its end beside the one it showed (%s, %s)"
                  % (theirs_shown, yours), theirs_shown == theirs["ban"]["until"] and yours == made["ban"]["until"])
    code, now = api(tree, "GET", "/bans/%s" % address)
    results.check("and the new ban holds (%s)" % now, code == 200 and now["version"] == theirs["ban"]["version"])
    c.shot(driver, "ban-conflict-en")
    find(driver, "#conflict-take-theirs").click()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "#edit-conflict"))
    find(driver, "button[data-address='%s']" % address).click()
    wait(driver, lambda d: not d.find_elements(By.CSS_SELECTOR, "button[data-address='%s']" % address))
    results.equal("lifted from the page made again, the ban is gone", api(tree, "GET", "/bans/%s" % address)[0], 404)

    # Lifted by the other first: the page says so rather than only drawing the list again.
    api(tree, "POST", "/bans", {"address": address, "seconds": 600})
    go(driver, "bans", "button[data-address='%s']" % address)
    results.equal("the other lifts it first", api(tree, "DELETE", "/bans/%s" % address)[0], 200)
    find(driver, "button[data-address='%s']" % address).click()
    said = shown(driver, "#bans .refusal").text
    results.check("the page says another administrator lifted it (%s)" % said,
                  "Another administrator" in said and address in said)


def setting(tree, key):
    return next(r["value"] for r in api(tree, "GET", "/settings")[1]["settings"] if r["key"] == key)


def check_settings_save(results, tree, driver):
    control, data = setting(tree, "control-timeout"), setting(tree, "data-timeout")
    go(driver, "settings", "#settings-form")
    # The other administrator sets another setting: no matter of this page's.
    results.equal("the other sets data-timeout", api(tree, "PATCH", "/settings", {"data-timeout": data + 1})[0], 200)
    fill(driver, "#settings-form", {"control-timeout": control + 1})
    shown(driver, "#settings-form .notice")
    results.equal("the page's save of another setting is made and the other's stays",
                  (setting(tree, "control-timeout"), setting(tree, "data-timeout")), (control + 1, data + 1))

    # The other sets the setting this page changes.
    go(driver, "settings", "#settings-form")
    results.equal("the other sets control-timeout", api(tree, "PATCH", "/settings", {"control-timeout": control + 5})[0],
                  200)
    fill(driver, "#settings-form", {"control-timeout": control + 50})
    theirs, yours = conflict_values(driver, "control-timeout")
    results.check("the stale save is told of the other's value beside its own (%s, %s)" % (theirs, yours),
                  theirs == str(control + 5) and yours == str(control + 50))
    results.equal("and nothing changed", setting(tree, "control-timeout"), control + 5)
    c.shot(driver, "settings-conflict-en")
    find(driver, "#conflict-keep-mine").click()
    shown(driver, "#settings-form .notice")
    results.equal("keeping mine saves the page's value over theirs", setting(tree, "control-timeout"), control + 50)


def main():
    options = s.parse_arguments()
    results = h.Results("console_versions")
    tree = h.Tree(options, [h.Account("alice", "alice-pw", "/")], tls={})
    profile = tempfile.mkdtemp(prefix="orva-chromium-")
    notify = service = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        for words, password in ((["settings", "set", "console", "on", "console-address", h.HOST,
                                  "console-port", str(port)], ""),
                                (["admin", "add", "root", "--password-stdin"], ROOT),
                                (["admin", "add", "second", "--password-stdin"], SECOND)):
            code, out, err = s.admin(tree, *words, password=password + "\n")
            results.equal("%s (%s%s)" % (" ".join(words[:3]), out, err), code, 0)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        code, made = api(tree, "POST", "/accounts", {"name": "dora", "password": "dora-pw", "dir": "/dora",
                                                     "make_dir": True})
        results.check("dora is made (%s)" % made, code == 201)
        english = c.browser("en-US", os.path.join(profile, "en"))
        try:
            japanese = c.browser("ja", os.path.join(profile, "ja"))
            try:
                for driver, name, password in ((english, "root", ROOT), (japanese, "second", SECOND)):
                    driver.get("https://%s:%d/" % (h.HOST, port))
                    log_in(driver, name, password)
                results.run("two administrators edit one account", check_two_editors, results, tree, english,
                            japanese)
                results.run("a hook removed from a stale page", check_hook_remove, results, tree, english)
                results.run("a ban lifted from a stale page", check_ban_lift, results, tree, english)
                results.run("a settings save from a stale page", check_settings_save, results, tree, english)
            finally:
                japanese.quit()
        finally:
            english.quit()
    finally:
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
