"""Share links through curl, as a stranger given a link uses them: a file
and a folder shared for reading (listed, zipped, downloaded, recorded as
the account's transfers naming the share and the address), a drop box
that takes new files and shows nothing, a password (a wrong one scored by
the defender until the address is banned), an expiry, a limit of uses, the
addresses a share may be used from, paths above the shared folder (../,
encoded forms, links planted by a local process) refused, a disabled
account's shares refused, and a revoked share gone: by the account, and
by orva-ftpd-admin's share revoke (which share list shows by id)."""

import io
import json
import os
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from sharelinks import Stranger, make_share  # noqa: E402

PASSWORD = "walker-pw"
GUESSER = "127.0.0.23"
SHARE_USED = 2000720
SHARE_REFUSED = 3000720


def records(tree, code):
    return [r for r in tree.log_records() if r.code == code]


def prepare_home(tree):
    home = os.path.join(tree.root, "walker")
    for folder in ("docs/sub", "inbox", "private"):
        os.makedirs(os.path.join(home, folder))
    for name, data in (("notes.txt", b"notes\n" * 10), ("docs/a.txt", b"alpha\n"), ("docs/sub/b.txt", b"beta\n"),
                       ("private/secret.txt", b"secret\n"), ("inbox/old.txt", b"old\n")):
        with open(os.path.join(home, name), "wb") as f:
            f.write(data)
    with open(os.path.join(tree.outside, "outside.txt"), "wb") as f:
        f.write(b"outside\n")
    return home


def check_file_share(results, tree, port, client):
    status, share = make_share(client, "/notes.txt")
    results.equal("a file is shared", status, 201)
    stranger = Stranger(port, share["token"])
    results.check("its token is 64 random hexadecimal digits, its id another",
                  len(share["token"]) == 64 and share["id"] not in share["token"], share)
    status, head, body = stranger.run("GET", "")
    results.check("its link is the share's page", status == 200 and b"share.js" in body, (status, body[:80]))
    results.equal("the page says what it shares", stranger.info(),
                  (200, {"kind": "file", "name": "notes.txt", "locked": False}))
    before = len(records(tree, 2000100))
    status, _, body = stranger.run("GET", "/api/files")
    results.check("the file is downloaded", status == 200 and body == b"notes\n" * 10, (status, body[:40]))
    used = [r for r in records(tree, SHARE_USED) if share["id"] in r.message]
    results.check("the use is recorded naming the share, the account and the address",
                  used and "walker" in used[-1].message and "127.0.0.1" in used[-1].message,
                  [r.message for r in records(tree, SHARE_USED)])
    results.check("... and the download as the account's transfer (2000100)",
                  h.wait_until(lambda: len(records(tree, 2000100)) > before, s.WAIT))
    results.equal("nothing but the file is served: no listing", stranger.run("GET", "/api/list/")[0], 405)
    results.equal("... no upload", stranger.run("PUT", "/api/files/x.txt", data=b"x")[0], 405)
    status, listed = 0, None
    status, _, body = client.run("GET", "/api/shares")
    listed = json.loads(body)["shares"] if status == 200 else []
    results.check("the account lists its share with its use counted",
                  [x["uses"] for x in listed if x["id"] == share["id"]] == [1], listed)
    status, _, _ = client.run("DELETE", "/api/shares/" + share["id"])
    results.equal("the account revokes it", status, 200)
    results.equal("a revoked share is gone", stranger.error("GET", "/api/files"), (404, "gone"))


def check_folder_share(results, tree, port, client, home):
    status, share = make_share(client, "/docs")
    stranger = Stranger(port, share["token"])
    results.equal("a folder is shared", status, 201)
    status, _, body = stranger.run("GET", "/api/list/")
    names = sorted(e["name"] for e in json.loads(body)["entries"]) if status == 200 else []
    results.equal("its folder is listed from its own root", (status, names), (200, ["a.txt", "sub"]))
    status, _, body = stranger.run("GET", "/api/files/sub/b.txt")
    results.equal("a file below it is downloaded", (status, body), (200, b"beta\n"))
    status, _, body = stranger.run("GET", "/api/zip/")
    archive = zipfile.ZipFile(io.BytesIO(body)) if status == 200 else None
    results.check("the folder comes as a zip", archive is not None and
                  sorted(archive.namelist()) == ["a.txt", "sub/", "sub/b.txt"],
                  archive.namelist() if archive else status)
    # A local process plants links inside the shared folder: to the home
    # above it, and out of the root.
    os.symlink(os.path.join(home, "private", "secret.txt"), os.path.join(home, "docs", "up.txt"))
    os.symlink(os.path.join(tree.outside, "outside.txt"), os.path.join(home, "docs", "out.txt"))
    os.symlink(os.path.join(home, "private"), os.path.join(home, "docs", "private"))
    for route in ("/api/files/../notes.txt", "/api/files/..%2fnotes.txt", "/api/files/%2e%2e/notes.txt",
                  "/api/files/sub/../../private/secret.txt", "/api/files/..%5cnotes.txt",
                  "/api/files/up.txt", "/api/files/out.txt", "/api/files/private/secret.txt",
                  "/api/list/../", "/api/list/private/", "/api/zip/../"):
        status, _, body = stranger.run("GET", route)
        leaked = any(secret in body for secret in (b"notes\n", b"secret\n", b"outside\n"))
        results.check("%s is refused and shows nothing above the shared folder" % route,
                      status in (400, 403, 404) and not leaked, (status, body[:60]))
    status, _, body = stranger.run("GET", "/api/zip/")
    archive = zipfile.ZipFile(io.BytesIO(body)) if status == 200 else None
    leaked = archive is not None and any(b"secret" in archive.read(n) or b"outside" in archive.read(n)
                                         for n in archive.namelist() if not n.endswith("/"))
    results.check("... nor does its zip", archive is not None and not leaked,
                  archive.namelist() if archive else status)
    results.equal("a folder share takes no upload", stranger.run("PUT", "/api/files/new.txt", data=b"n")[0], 405)


def check_drop_box(results, tree, port, client, home):
    results.equal("a file is no drop box", make_share(client, "/notes.txt", kind="drop")[0], 400)
    status, share = make_share(client, "/inbox", kind="drop")
    results.equal("a folder is shared as a drop box", status, 201)
    stranger = Stranger(port, share["token"])
    results.equal("its page says so", stranger.info(), (200, {"kind": "drop", "name": "inbox", "locked": False}))
    status = stranger.run("PUT", "/api/files/report.txt", data=b"dropped\n")[0]
    results.equal("a new file is uploaded", status, 201)
    results.equal("... and kept in the folder", h.read_file(os.path.join(home, "inbox", "report.txt")), b"dropped\n")
    results.equal("a file of a name that is there is not replaced",
                  stranger.run("PUT", "/api/files/old.txt", data=b"over\n")[0], 409)
    results.equal("... and stays as it was", h.read_file(os.path.join(home, "inbox", "old.txt")), b"old\n")
    for method, route in (("GET", "/api/list/"), ("GET", "/api/files/old.txt"), ("HEAD", "/api/files/old.txt"),
                          ("GET", "/api/zip/"), ("DELETE", "/api/files/old.txt")):
        results.equal("a drop box answers no %s %s" % (method, route), stranger.run(method, route)[0], 405)
    results.equal("... nor an upload above it", stranger.run("PUT", "/api/files/..%2fabove.txt", data=b"x")[0], 400)
    results.check("... which wrote nothing", not os.path.exists(os.path.join(home, "above.txt")))


def check_limit_and_expiry(results, tree, port, client):
    status, share = make_share(client, "/docs/a.txt", limit=2)
    stranger = Stranger(port, share["token"])
    answers = [stranger.run("GET", "/api/files")[0] for _ in range(3)]
    results.equal("a share of two uses serves two downloads, then refuses", answers, [200, 200, 403])
    results.equal("... telling its visitor the uses are spent, not that the address is refused",
                  stranger.error("GET", "/api/info"), (403, "limit"))
    results.check("... recorded with why", h.wait_until(
        lambda: any(share["id"] in r.message and "limit" in r.message for r in records(tree, SHARE_REFUSED)), s.WAIT))
    status, share = make_share(client, "/docs/a.txt", expires=int(time.time()) - 5)
    results.equal("an expired share is gone, and says it expired",
                  Stranger(port, share["token"]).error("GET", "/api/files"), (404, "expired"))
    results.equal("a token no share has is gone", Stranger(port, "ab" * 32).error("GET", "/api/info"),
                  (404, "gone"))
    results.equal("a token of another form is not found", Stranger(port, "abc").run("GET", "/api/info")[0], 404)


def check_addresses(results, tree, port, client):
    results.equal("an address list that does not parse is refused",
                  make_share(client, "/docs/a.txt", addresses="10.0.0.0/99")[0], 400)
    _, fenced = make_share(client, "/docs/a.txt", addresses="10.9.9.0/24, 192.0.2.0/24")
    results.equal("a share is refused from an address it does not allow",
                  Stranger(port, fenced["token"]).error("GET", "/api/files"), (403, "refused"))
    _, allowed = make_share(client, "/docs/a.txt", addresses="127.0.0.0/8")
    results.equal("... and served from one it does", Stranger(port, allowed["token"]).run("GET", "/api/files")[0], 200)


def check_password(results, tree, port, client):
    status, share = make_share(client, "/docs/a.txt", password="open sesame")
    results.check("a share's password is not kept in clear",
                  status == 201 and share["password"] is True and
                  b"open sesame" not in h.read_file(os.path.join(tree.data, "dat", "share.txt")), share)
    results.check("the shares' file is the owner's alone (0600)",
                  os.stat(os.path.join(tree.data, "dat", "share.txt")).st_mode & 0o777 == 0o600)
    stranger = Stranger(port, share["token"])
    results.equal("the page asks for the password", stranger.info(),
                  (200, {"kind": "file", "name": "a.txt", "locked": True}))
    results.equal("nothing is served before it is given", stranger.error("GET", "/api/files"), (401, "password"))
    results.equal("a wrong password is refused", stranger.unlock("guess"), 401)
    results.equal("the right one is taken", stranger.unlock("open sesame"), 200)
    results.equal("... and the file is served", stranger.run("GET", "/api/files")[:1], (200,))
    # Wrong passwords from one address are scored as wrong logins: the
    # defender bans it.
    guesser = Stranger(port, share["token"], source=GUESSER)
    answers = []
    for _ in range(40):
        answers.append(guesser.unlock("guess"))
        if answers[-1] == 0:
            break
    results.check("a guesser of a share's password is banned", answers[0] == 401 and answers[-1] == 0, answers)
    code, out, err = s.admin(tree, "ban", "list")
    results.check("ban list names it", GUESSER in out, out + err)


def check_disabled_account(results, tree, port, client):
    _, share = make_share(client, "/docs/a.txt")
    stranger = Stranger(port, share["token"])
    results.equal("a share works while its account is enabled", stranger.run("GET", "/api/files")[0], 200)
    code, _, err = s.admin(tree, "account", "disable", "walker")
    results.equal("the account is disabled (%s)" % err, code, 0)
    results.equal("its share is refused", Stranger(port, share["token"]).error("GET", "/api/files"), (404, "gone"))
    code, _, err = s.admin(tree, "account", "enable", "walker")
    results.equal("the account is enabled again (%s)" % err, code, 0)
    results.equal("... and its share works again", Stranger(port, share["token"]).run("GET", "/api/files")[0], 200)


def check_share_fences(results, tree, port, client):
    status, _ = make_share(client, "/../etc")
    results.check("nothing above the home is shared", status in (400, 404), status)
    results.equal("nothing not there is shared", make_share(client, "/nothing.txt")[0], 404)
    client_token = client.token
    client.token = None
    results.equal("a share is not made without the token", make_share(client, "/notes.txt")[0], 403)
    client.token = client_token


def check_admin(results, tree, port, client):
    _, share = make_share(client, "/docs/a.txt", limit=5)
    code, out, err = s.admin(tree, "share", "list", "walker")
    results.check("share list names the share by its id, never its token",
                  code == 0 and share["id"] in out and share["token"] not in out and "0/5" in out, out + err)
    code, out, _ = s.admin(tree, "share", "list", "nobody")
    results.check("... and only the account's asked", code == 0 and share["id"] not in out, out)
    code, out, err = s.admin(tree, "share", "revoke", share["id"])
    results.equal("share revoke on the running server (%s)" % err, code, 0)
    results.check("... is recorded with who asked (2000722)", h.wait_until(
        lambda: any(share["id"] in r.message and "uid=" in r.message for r in records(tree, 2000722)), s.WAIT),
        [r.message for r in records(tree, 2000722)])
    results.equal("... and the share is gone at once", Stranger(port, share["token"]).error("GET", "/api/files"),
                  (404, "gone"))
    code, _, err = s.admin(tree, "share", "revoke", share["id"])
    results.check("a share revoked twice is not there", code != 0, err)


def check_group_home(results, tree, port):
    """A link of an account whose home its group names is served from that
    home, as the account's own logins are."""
    grouped = ClientCurl(port)
    results.equal("an account with its group's home logs in", grouped.log_in("grouped", PASSWORD)[0], 200)
    status, share = make_share(grouped, "/kept.txt")
    results.equal("... and shares a file of that home", status, 201)
    if share is None:
        return
    status, _, body = Stranger(port, share["token"]).run("GET", "/api/files")
    results.equal("its link serves the file from the group's home", (status, body), (200, b"kept\n"))


def check_account_removed(results, tree, port, client):
    _, share = make_share(client, "/docs/a.txt")
    code, out, err = s.admin(tree, "account", "remove", "walker")
    results.equal("the account is removed (%s)" % err, code, 0)
    code, out, _ = s.admin(tree, "share", "list")
    results.check("its share links go with it", code == 0 and share["id"] not in out, out)
    results.equal("... and its link is gone", Stranger(port, share["token"]).error("GET", "/api/files"),
                  (404, "gone"))


def main():
    options = s.parse_arguments()
    results = h.Results("web_shares_api")
    tree = h.Tree(options, [h.Account("walker", PASSWORD, "/walker"), h.Account("grouped", PASSWORD, "")], tls={})
    h.write_defender_settings(tree.data, {"threshold": 5, "allowList": "127.0.0.1", "banTimes": "600"})
    service = None
    try:
        home = prepare_home(tree)
        s.install_programs(tree, options)
        # An account whose home is its group's alone.
        os.makedirs(os.path.join(tree.root, "partners", "grouped"))
        h.write_file(os.path.join(tree.root, "partners", "grouped", "kept.txt"), b"kept\n")
        for words in (("group", "add", "partners", "--dir", "/partners/%u"),
                      ("account", "change", "grouped", "--group", "partners")):
            code, _, err = s.admin(tree, *words)
            results.equal(" ".join(words[:2]) + " (%s)" % err.strip(), code, 0)
        tree.write_config()
        service, port = w.start(options, tree)
        client = ClientCurl(port)
        results.equal("the account logs in", client.log_in("walker", PASSWORD)[0], 200)
        results.run("file", check_file_share, results, tree, port, client)
        results.run("folder", check_folder_share, results, tree, port, client, home)
        results.run("drop box", check_drop_box, results, tree, port, client, home)
        results.run("limit and expiry", check_limit_and_expiry, results, tree, port, client)
        results.run("addresses", check_addresses, results, tree, port, client)
        results.run("password", check_password, results, tree, port, client)
        results.run("disabled account", check_disabled_account, results, tree, port, client)
        results.run("fences", check_share_fences, results, tree, port, client)
        results.run("admin", check_admin, results, tree, port, client)
        results.run("group home", check_group_home, results, tree, port)
        results.run("account removed", check_account_removed, results, tree, port, client)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
