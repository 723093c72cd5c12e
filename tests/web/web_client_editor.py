"""What an account holder does in the web client beside its files' list,
in headless Chromium against the installed server run as a service: a
text file edited in the page and saved (the file on disk is the text);
a save over a version someone else wrote since the file was opened is
told and not applied, and the text typed stays in the editor; several
items chosen in a folder come down as one zip equal to the files; a
refused password change keeps the three fields as typed; switched to
Japanese, the folder's own words follow (its Home link, its actions, the
chosen items' link). axe-core finds
no serious violation on the files' list with its choices, the editor, or
the account page. Screenshots are kept for a person to look at."""

import os
import shutil
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "console"))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from web_client_pages import browser, find, log_in, row_shown, shown, text_of, wait, SHOTS  # noqa: E402
from console_layout import axe_source, serious_violations  # noqa: E402

PASSWORD = "editor-pw"
NOTES = "first line\nsecond line\n"
FILES = {"notes.txt": NOTES.encode(), "docs/a.txt": b"alpha\n" * 50, "docs/deeper/b.bin": bytes(range(256)) * 8,
         "left.txt": b"not chosen\n"}


def shot(driver, name):
    driver.save_screenshot(os.path.join(SHOTS, "webclient-%s.png" % name))


def no_violation(results, driver, axe, what):
    violations = serious_violations(driver, axe)
    results.check("%s: no serious accessibility violation" % what, not violations, violations)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_editor(results, home, driver, axe):
    find(driver, "#entries tr[data-name='notes.txt'] button[data-action='edit']").click()
    shown(driver, "#editor")
    editor = find(driver, "#editor-text")
    results.equal("the editor shows the file's text", editor.get_attribute("value"), NOTES)
    no_violation(results, driver, axe, "the editor")
    editor.send_keys("third line\n")
    find(driver, "#editor-save").click()
    wait(driver, lambda d: text_of(d, "#editor-message") != "")
    results.equal("the save is told", text_of(driver, "#editor-message"), "Saved.")
    results.equal("... and the file is the text", read(os.path.join(home, "notes.txt")),
                  (NOTES + "third line\n").encode())
    shot(driver, "editor-saved")
    # Someone else writes the file while it is open in the page.
    theirs = b"written elsewhere, a longer text than before\n"
    h.write_file(os.path.join(home, "notes.txt"), theirs)
    editor.send_keys("fourth line\n")
    find(driver, "#editor-save").click()
    wait(driver, lambda d: text_of(d, "#editor-message") not in ("", "Saved."))
    results.check("a stale save is told", "changed by someone else" in text_of(driver, "#editor-message"),
                  text_of(driver, "#editor-message"))
    results.equal("... and not applied", read(os.path.join(home, "notes.txt")), theirs)
    results.equal("... and the text typed stays in the editor", editor.get_attribute("value"),
                  NOTES + "third line\nfourth line\n")
    shot(driver, "editor-stale")
    find(driver, "#editor-close").click()
    results.check("a file that is no text offers no edit",
                  not driver.find_elements("css selector", "#entries tr[data-name='docs'] button[data-action='edit']"))


def check_zip(results, home, driver, downloads, axe):
    # The list is made anew after the editor closes: each box is clicked
    # once it is the list's own, and the choice outlives a new list.
    def choose(name):
        find(driver, "#entries tr[data-name='%s'] input.choose" % name).click()
        return True
    for name in ("notes.txt", "docs"):
        wait(driver, lambda d: choose(name))
    wait(driver, lambda d: len(d.find_elements("css selector", "#entries input.choose:checked")) == 2)
    link = shown(driver, "#zip-chosen")
    results.equal("the link names how many are chosen", link.text, "Download 2 chosen as a zip")
    no_violation(results, driver, axe, "the files' list with items chosen")
    shot(driver, "files-chosen")
    link.click()
    zipped = os.path.join(downloads, "home.zip")
    results.check("the chosen items download as one zip",
                  h.wait_until(lambda: os.path.exists(zipped) and zipfile.is_zipfile(zipped), s.WAIT))
    with zipfile.ZipFile(zipped) as archive:
        contents = {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}
        folders = sorted(info.filename for info in archive.infolist() if info.is_dir())
    wanted = {name: read(os.path.join(home, name)) for name in ("notes.txt", "docs/a.txt", "docs/deeper/b.bin")}
    results.equal("... equal to the files chosen, and no other", contents, wanted)
    results.equal("... with their folders", folders, ["docs/", "docs/deeper/"])


def check_refused_form(results, driver, axe):
    find(driver, "#views button[data-view='account']").click()
    shown(driver, "#password-form")
    typed = (("old", "not-the-password"), ("new", "next-pw"), ("repeat", "next-pw"))
    for name, value in typed:
        find(driver, "#password-form [name='%s']" % name).send_keys(value)
    find(driver, "#password-form button[type='submit']").click()
    wait(driver, lambda d: text_of(d, "#password-message") != "")
    results.check("a wrong current password is told", text_of(driver, "#password-message") != "",
                  text_of(driver, "#password-message"))
    results.equal("the refused form keeps what was typed",
                  [find(driver, "#password-form [name='%s']" % name).get_attribute("value") for name, _ in typed],
                  [value for _, value in typed])
    no_violation(results, driver, axe, "the account page")
    shot(driver, "account-refused")


def check_switched(results, driver):
    find(driver, "#views button[data-view='files']").click()
    shown(driver, "#entries")
    driver.execute_script("""const choice = document.querySelector('#language');
        choice.value = 'ja'; choice.dispatchEvent(new Event('change'));""")
    wait(driver, lambda d: text_of(d, "#crumbs button") == "ホーム")
    results.equal("the folder's words are Japanese after the switch",
                  [text_of(driver, "#crumbs button"), text_of(driver, "#zip-chosen"),
                   text_of(driver, "#entries tr[data-name='notes.txt'] button[data-action='edit']")],
                  ["ホーム", "選択した 2 項目を ZIP でダウンロード", "編集"])
    shot(driver, "files-switched-ja")


def main():
    options = s.parse_arguments()
    results = h.Results("web_client_editor")
    axe = axe_source()
    tree = h.Tree(options, [h.Account("editor", PASSWORD, "/editor")], tls={})
    folder = tempfile.mkdtemp(prefix="orva-webeditor-")
    downloads = os.path.join(folder, "downloads")
    service = None
    driver = None
    try:
        home = os.path.join(tree.root, "editor")
        for name, data in FILES.items():
            os.makedirs(os.path.dirname(os.path.join(home, name)), exist_ok=True)
            h.write_file(os.path.join(home, name), data)
        service, port = w.start(options, tree)
        driver = browser("en-GB", os.path.join(folder, "profile"), downloads)
        driver.get("https://%s:%d/app/" % (h.HOST, port))
        log_in(driver, "editor", PASSWORD)
        row_shown(driver, "notes.txt")
        no_violation(results, driver, axe, "the files' list")
        results.run("a text file edited in the page", check_editor, results, home, driver, axe)
        results.run("chosen items as one zip", check_zip, results, home, driver, downloads, axe)
        results.run("a refused form keeps its fields", check_refused_form, results, driver, axe)
        results.run("the folder's words after a switch of language", check_switched, results, driver)
        driver.quit()
        driver = None
        results.equal("the service stops cleanly", service.stop(), 0)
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
