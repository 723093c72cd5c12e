"""One language per page, the server's messages included, in Debian's
headless Chromium: the hooks page's refusals (a URL that is not https://,
a command not named by its absolute path, neither a command nor a URL)
read wholly in Japanese on the Japanese console and wholly in English on
the English one; the dashboard's recent refusals show the security log's
reasons in the page's language, and on the English console each record
whole in English (the dashboard holds no Japanese); an account's page
tells its recovery codes left in the page's language; the Log page, after
an FTP upload and download, shows the server log's and the security log's
records in the page's language, the English one holding no Japanese; the
admin API answers each refusal's English with its message's id and
arguments beside it."""

import ftplib
import io
import json
import os
import re
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
import sys  # noqa: E402
sys.path.insert(0, HERE)
import console_pages as c  # noqa: E402
from console_pages import By, fill, go, log_in, refused_at, wait  # noqa: E402
from console_pages import s, h, curl_json, drain_notices  # noqa: E402

ROOT = "root-messages-pw"
ALICE = "alice-messages-pw"

# The records of the FTP upload and download as the Log page shows them,
# by the page's language, up to the file's path.
TRANSFERS = {
    "ja": ["ファイルのアップロードが完了しました。 ユーザ=[alice] パス=[",
           "ファイルのダウンロードが完了しました。 ユーザ=[alice] パス=[",
           "転送を終了しました。 方向=[受信] 結果=[完了] ユーザ=[alice] パス=[",
           "転送を終了しました。 方向=[送信] 結果=[完了] ユーザ=[alice] パス=["],
    "en": ["A file upload completed. user=[alice] path=[",
           "A file download completed. user=[alice] path=[",
           "A transfer ended. direction=[upload] result=[completed] user=[alice] path=[",
           "A transfer ended. direction=[download] result=[completed] user=[alice] path=["],
}

# The path an admin API request asked for, as its record carries it: what
# the caller sent (the account page searches the log for its Japanese
# "ユーザ=[NAME]"), data rather than the record's words.
ASKED_PATH = re.compile(r"(path|パス)=\[.*?\] (caller|要求元)=\[")

# (what is typed at the hooks page, the field refused, the Japanese the
# refusal reads, the English it reads)
REFUSALS = [
    ({"event_upload": True, "url": "http://example.com/hook"}, "url",
     "URLは https:// の URL で指定してください：http://example.com/hook",
     "the URL must be an https:// URL: http://example.com/hook"),
    ({"event_upload": True, "command": "bin/on-upload"}, "command",
     "コマンドは絶対パスで指定してください：bin/on-upload",
     "the command must be an absolute path: bin/on-upload"),
    ({"event_upload": True}, "command",
     "フックはコマンドを実行するか URL に POST します：--command か --url のどちらか一方を指定してください",
     "a hook runs a command or posts to a URL: one of --command and --url"),
]

# Words of an English sentence, standing alone: none of them is a name, a
# key or a value ("--command" is an option, "/path" a path).
ENGLISH = re.compile(r"(?<![-/\w])(the|a|an|must|be|is|or|to|of|one|and|runs|posts|path|absolute|command)(?![-/\w])")
JAPANESE = re.compile(r"[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]")


def refusal_text(driver, form, field):
    found = refused_at(driver, form, field)
    return found[0].text.strip() if found else ""


def reason_of(line, mark="理由=["):
    """The reason of a security log's line: between 理由=[ (reason=[ in
    English) and its ]."""
    start = line.find(mark)
    if start < 0:
        return None
    start += len(mark)
    # The reason's own words hold no "] ", which ends it.
    end = line.find("] ", start)
    return line[start:end if end >= 0 else line.rfind("]")]


def log_page_texts(driver, query):
    """The records the Log page shows for the query, read once its table
    is made for it (read inside the wait: a table made afresh while its
    texts are read leaves them stale)."""
    go(driver, "log?" + query, "#log-form")
    found = {}

    def made(d):
        if query not in d.current_url:
            return False
        found["texts"] = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#log td pre")]
        found["page"] = d.find_element(By.CSS_SELECTOR, "#log").text
        return bool(found["texts"])
    wait(driver, made)
    return found["texts"], found["page"]


def check_log_page(results, driver, language):
    """The server log's records, the transfers' among them, and the
    security log's, each whole in the page's language."""
    for query in ("file=log", "file=security"):
        texts, whole = log_page_texts(driver, query)
        if query == "file=log":
            results.check("%s: the Log page lists the upload's and the download's records" % language,
                          all(any(t.startswith(record) and "messages.txt]" in t for t in texts)
                              for record in TRANSFERS[language]),
                          [t for t in texts if "alice" in t][:8])
        if language == "en":
            worded = ASKED_PATH.sub(r"\1=[] \2=[", whole)
            results.check("en: the Log page (%s) holds no Japanese, its records included" % query,
                          not JAPANESE.search(worded),
                          [line for line in worded.splitlines() if JAPANESE.search(line)][:5])
        else:
            results.check("ja: the Log page's records (%s) hold no English sentence" % query,
                          not any(ENGLISH.search(t) for t in texts), [t for t in texts if ENGLISH.search(t)][:5])
        c.shot(driver, "messages-log-%s-%s" % (query[5:], language))


def check_language(results, tree, base, profile, language):
    driver = c.browser(language, os.path.join(profile, language))
    try:
        driver.get(base + "/")
        log_in(driver, "root", ROOT)
        for typed, field, japanese, english in REFUSALS:
            go(driver, "hooks", "#hook-form")
            fill(driver, "#hook-form", typed)
            said = wait(driver, lambda d: refusal_text(d, "#hook-form", field))
            expected = japanese if language == "ja" else english
            results.equal("%s: the hooks page's refusal at %s" % (language, field), said, expected)
            if language == "ja":
                results.check("ja: and no English word in it: %s" % said, not ENGLISH.search(said), said)
            else:
                results.check("en: and no Japanese in it: %s" % said, not JAPANESE.search(said), said)
        c.shot(driver, "messages-hook-%s" % language)
        results.equal("%s: no hook was added" % language, c.admin_hooks(tree), [])

        # The console's refusals were recorded in the security log with
        # their reasons in English; the dashboard shows them in its own.
        go(driver, "dashboard", "#recent-refusals")
        mark = "理由=[" if language == "ja" else "reason=["
        rows = wait(driver, lambda d: [r.text for r in d.find_elements(By.CSS_SELECTOR, "#recent-refusals tbody tr")
                                       if mark in r.text] or None)
        reasons = [reason_of(r, mark) for r in rows]
        expected = [japanese if language == "ja" else english for _, _, japanese, english in REFUSALS]
        results.check("%s: the dashboard lists the refusals' reasons in the page's language" % language,
                      all(e in reasons for e in expected), reasons)
        if language == "ja":
            results.check("ja: no reason on the dashboard holds an English sentence",
                          not any(ENGLISH.search(r or "") for r in reasons), reasons)
        else:
            # Each record whole in English: the refused login too, which
            # has no reason.
            refusals = [r.text for r in driver.find_elements(By.CSS_SELECTOR, "#recent-refusals tbody tr")]
            results.check("en: the refused login reads in English",
                          any("A login was refused. user=[alice]" in r for r in refusals), refusals)
            dashboard = driver.find_element(By.CSS_SELECTOR, "#dashboard").text
            results.check("en: the dashboard holds no Japanese, its security log's records included",
                          not JAPANESE.search(dashboard),
                          [line for line in dashboard.splitlines() if JAPANESE.search(line)][:5])
        c.shot(driver, "messages-dashboard-%s" % language)

        # An account's page tells how many recovery codes its holder has
        # left, in the page's language.
        go(driver, "account/alice", "#account-edit")
        left = wait(driver, lambda d: [e.text for e in d.find_elements(By.CSS_SELECTOR, "#account-totp-codes")
                                       if e.text] or None)
        results.equal("%s: the account page's recovery codes left" % language, left,
                      ["回復コードの残り：0 個。" if language == "ja" else "Recovery codes left: 0."])

        check_log_page(results, driver, language)
    finally:
        driver.quit()


def check_api(results, tree):
    """The API's refusal keeps its English and carries its message beside."""
    code, answer = curl_json(tree, "POST", "/hooks", json.dumps({"events": ["upload"], "url": "http://example.com/h"}))
    results.equal("the API refuses an http:// hook with 400", code, 400)
    results.equal("its error stays the English it was", answer.get("error"),
                  "the URL must be an https:// URL: http://example.com/h")
    results.equal("beside it the message's id", answer.get("messageId"), "{~} must be {~}: {}")
    results.equal("and its arguments", answer.get("arguments"), ["the URL", "an https:// URL", "http://example.com/h"])
    code, records = curl_json(tree, "GET", "/log?file=security&level=WARN&limit=50")
    refused = [r for r in records.get("records", []) if r.get("messageId")]
    results.check("the security log's records carry their reason's message (%d)" % code,
                  any(r.get("reason") == "the URL must be an https:// URL: http://example.com/h"
                      and r.get("arguments") == ["the URL", "an https:// URL", "http://example.com/h"] for r in refused),
                  refused[:3])


def main():
    options = s.parse_arguments()
    results = h.Results("console_messages")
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
        base = "https://%s:%d" % (h.HOST, port)
        results.run("the API's refusals", check_api, results, tree)
        # A refused login: a security record with no reason in it.
        try:
            h.login(tree.port, "alice", "not-alice-pw").quit()
            results.check("a wrong password is refused", False)
        except ftplib.error_perm:
            pass
        s.wait_log(tree, 3000002, 1)
        # An upload and a download: the server log's transfer records.
        ftp = h.login(tree.port, "alice", ALICE)
        try:
            ftp.storbinary("STOR messages.txt", io.BytesIO(b"x" * 3000))
            ftp.retrbinary("RETR messages.txt", lambda _: None)
        finally:
            ftp.quit()
        for code in (2000013, 2000014):
            s.wait_log(tree, code, 1)
        s.wait_log(tree, 2000100, 2)
        # A key from the administrator: a second factor with no recovery
        # codes left.
        code, out, err = s.admin(tree, "account", "change", "alice", "--totp-enroll")
        results.equal("alice gets a second factor (%s%s)" % (out, err), code, 0)
        for language in ("ja", "en"):
            results.run("the console in %s" % language, check_language, results, tree, base, profile, language)
    finally:
        c.stop_console(results, service, notify, profile, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
