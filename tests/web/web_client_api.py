"""The web client's API on the HTTPS port, through curl as its page's
JavaScript uses it: the login's cookie (Secure, HttpOnly, SameSite=Strict,
random) and token, changing requests refused without the token, a
folder's listing, downloads with ranges, an upload cut off mid-body and
resumed from where the server kept it (and a resume at a wrong offset
told where to go on), moves, deletes and folders, the fences (the policy,
a folder rule, the quota, paths above the home), each refusal recorded as
FTP's; the logout ends the cookie's use. WebDAV under /dav is untouched
by it. The account's second factor from its page: a key made, kept off
disk until a code of it confirms it, FTP then asking for the code, the
cookie's later connections not asked again, removal with the password and
a code, the account's other sessions ended on each change."""

import ftplib
import hashlib
import io
import json
import os
import re
import socket
import ssl
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from webclient import ClientCurl  # noqa: E402

PASSWORD = "walker-pw"
# A colon of its own: the code goes after the last one.
FACTOR_PASSWORD = "fa:ctor-pw"
ADDRESS = re.compile(r"otpauth://totp/ORVA-FTP:factor\?secret=([A-Z2-7]+)"
                     r"&issuer=ORVA-FTP&algorithm=SHA1&digits=6&period=30")
QUOTA = 256 * 1024


def records(tree, code):
    return [r for r in tree.log_records() if r.code == code]


def prepare_home(tree):
    home = os.path.join(tree.root, "walker")
    os.makedirs(os.path.join(home, "inbox"))
    for name, data in (("notes.txt", b"0123456789" * 20), ("inbox/in.txt", b"in\n")):
        with open(os.path.join(home, name), "wb") as f:
            f.write(data)
    return home


def check_login(results, tree, port):
    client = ClientCurl(port)
    status = client.run("POST", "/api/login", data=json.dumps({"user": "walker", "password": PASSWORD}).encode(),
                        token=False)[0]
    results.equal("a login without the token header is refused", status, 403)
    results.equal("a wrong password is refused", client.log_in("walker", "wrong")[0], 401)
    results.equal("nothing is listed before a login", client.listing("/")[0], 401)
    status, head = client.log_in("walker", PASSWORD)
    results.equal("the right password logs in", status, 200)
    cookie = w.Curl.header(None, head, "Set-Cookie") or ""
    results.check("the cookie is Secure, HttpOnly, SameSite=Strict and random",
                  re.match(r"orva_web=[0-9a-f]{64}; Path=/; Secure; HttpOnly; SameSite=Strict$", cookie) is not None,
                  cookie)
    results.check("the login is recorded as every protocol's (2000005)",
                  h.wait_until(lambda: len(records(tree, 2000005)) > 0, s.WAIT))
    status, _, body = client.run("GET", "/api/me")
    results.check("me names the account and its token", status == 200 and
                  json.loads(body) == {"user": "walker", "token": client.token}, body)
    other = ClientCurl(port)
    other.log_in("walker", PASSWORD)
    results.check("each login has a cookie and token of its own", other.token != client.token)
    return client


def check_token_fence(results, client, home):
    saved = client.token
    for what, token in (("without the token", None), ("with another token", "0" * 64)):
        client.token = token
        status = client.run("MKCOL", "/api/files/csrf")[0]
        results.equal("a change %s is refused" % what, status, 403)
    client.token = saved
    results.check("... and nothing was made", not os.path.exists(os.path.join(home, "csrf")))


def check_listing_and_ranges(results, client, home):
    status, listed = client.listing("/")
    names = {e["name"]: e for e in listed["entries"]} if listed else {}
    results.check("the home is listed with sizes, times and kinds",
                  status == 200 and names.get("notes.txt", {}).get("size") == 200 and
                  names.get("inbox", {}).get("folder") is True and names["notes.txt"]["modified"] > 1600000000,
                  listed)
    status, head, body = client.run("GET", "/api/files/notes.txt", headers=("Range: bytes=10-29",))
    results.check("a range is answered 206 with its bytes", status == 206 and body == (b"0123456789" * 2) and
                  w.Curl.header(None, head, "Content-Range") == "bytes 10-29/200", (status, head, body))
    status, head, _ = client.run("GET", "/api/files/notes.txt", headers=("Range: bytes=500-",))
    results.equal("a range past the end is 416", status, 416)
    status, _, body = client.run("GET", "/api/files/notes.txt")
    results.check("the whole file", status == 200 and len(body) == 200)


def cut_upload(port, client, path, data, sent):
    """A PUT of the whole length whose connection is cut after sent bytes."""
    raw = socket.create_connection((h.HOST, port), timeout=s.WAIT)
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    cookie = None
    with open(client.jar) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 7 and fields[5] == "orva_web":
                cookie = fields[6]
    with context.wrap_socket(raw, server_hostname="localhost") as tls:
        tls.sendall(("PUT /app/api/files%s HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: orva_web=%s\r\n"
                     "X-Orva-Token: %s\r\nContent-Length: %d\r\n\r\n" % (path, cookie, client.token, len(data))).encode())
        tls.sendall(data[:sent])
    raw.close()


def check_resumed_upload(results, tree, port, client, home):
    data = os.urandom(96 * 1024)
    before = len(records(tree, 3000006))
    stored = os.path.join(home, "resumed.bin")
    cut_upload(port, client, "/resumed.bin", data, 40 * 1024)
    # The cut transfer's end is recorded (3000006) once its part is closed.
    results.check("the cut upload is recorded as not completed",
                  h.wait_until(lambda: len(records(tree, 3000006)) > before, s.WAIT))
    status, head, _ = client.run("HEAD", "/api/files/resumed.bin")
    held = int(w.Curl.header(None, head, "Content-Length") or -1)
    results.check("HEAD tells how much the server kept (%d)" % held, status == 200 and 0 < held <= 40 * 1024)
    rest = os.path.join(client.folder, "rest.bin")
    with open(rest, "wb") as f:
        f.write(data[held + 1:])
    status, head, _ = client.run("PUT", "/api/files/resumed.bin", headers=("Upload-Offset: %d" % (held + 1),),
                                 upload=rest)
    results.check("a resume from the wrong offset is 409 and says where to go on",
                  status == 409 and w.Curl.header(None, head, "Upload-Offset") == str(held), (status, head))
    with open(rest, "wb") as f:
        f.write(data[held:])
    status = client.run("PUT", "/api/files/resumed.bin", headers=("Upload-Offset: %d" % held,), upload=rest)[0]
    results.equal("the resume from the kept length is stored", status, 204)
    with open(stored, "rb") as f:
        whole = f.read()
    results.check("the resumed file is the whole, byte for byte",
                  hashlib.sha256(whole).digest() == hashlib.sha256(data).digest(), (len(whole), len(data)))
    status = client.run("PUT", "/api/files/new.bin", headers=("Upload-Offset: 10",), upload=rest)[0]
    results.equal("a resume of a file that is not there is 409", status, 409)
    status = client.run("PUT", "/api/files/resumed.bin", headers=("Upload-Offset: ten",), upload=rest)[0]
    results.equal("an offset that does not parse is 400", status, 400)


def check_changes(results, client, home):
    results.equal("a folder is made", client.run("MKCOL", "/api/files/made")[0], 201)
    destination = "Destination: " + client.url("/api/files/made/notes-moved.txt")
    results.equal("a file is moved into it", client.run("MOVE", "/api/files/notes.txt", headers=(destination,))[0],
                  201)
    results.check("... on disk", os.path.exists(os.path.join(home, "made", "notes-moved.txt")) and
                  not os.path.exists(os.path.join(home, "notes.txt")))
    results.equal("a file is deleted", client.run("DELETE", "/api/files/made/notes-moved.txt")[0], 204)
    results.equal("a folder is deleted", client.run("DELETE", "/api/files/made")[0], 204)
    results.check("... both gone", not os.path.exists(os.path.join(home, "made")))
    outside = "Destination: https://127.0.0.1:%d/dav/x.txt" % client.port
    results.check("a move's destination outside the client's files is refused",
                  client.run("MOVE", "/api/files/resumed.bin", headers=(outside,))[0] in (400, 403, 502))


def check_fences(results, tree, client, home):
    big = os.path.join(client.folder, "big.bin")
    with open(big, "wb") as f:
        f.write(os.urandom(2 * QUOTA))
    outside_before = sorted(os.listdir(tree.outside))
    above = ["--path-as-is"]
    cases = [
        # (what, method, route, words, statuses, record)
        ("the folder rule denies a delete in /inbox", "DELETE", "/api/files/inbox/in.txt", {}, (403,), 3000061),
        ("the folder rule denies a download in /inbox", "GET", "/api/files/inbox/in.txt", {}, (403,), 3000061),
        ("the folder rule refuses a resume (an append) in /inbox, its length untold", "PUT",
         "/api/files/inbox/in.txt", {"upload": big, "headers": ("Upload-Offset: 1",)}, (403,), 3000061),
        ("the quota stops an upload", "PUT", "/api/files/big.bin", {"upload": big}, (507,), 3000062),
        ("a listing above the home", "GET", "/api/list/../../outside", {"extra": above}, (400, 404), None),
        ("a download above the home, escaped", "GET", "/api/files/%2e%2e/%2e%2e/outside/secret.txt",
         {"extra": above}, (400, 404), None),
        ("a folder made above the home", "MKCOL", "/api/files/../../outside/made", {"extra": above}, (400, 404, 409),
         None),
    ]
    for what, method, route, words, statuses, record in cases:
        before = len(records(tree, record)) if record else 0
        status, _, body = client.run(method, route, **words)
        results.check("%s: %s answers %s" % (what, method, "/".join(map(str, statuses))), status in statuses,
                      (status, body[:300]))
        results.check("... nothing of outside in its answer", b"secret" not in body, body[:300])
        if record:
            results.check("... and its record C%07d" % record,
                          h.wait_until(lambda: len(records(tree, record)) > before, s.WAIT))
    results.equal("nothing written outside the home", sorted(os.listdir(tree.outside)), outside_before)
    results.check("the file the rule kept is there", os.path.exists(os.path.join(home, "inbox", "in.txt")))
    kept = os.path.getsize(os.path.join(home, "big.bin")) if os.path.exists(os.path.join(home, "big.bin")) else 0
    results.check("the quota's stop kept no more than the quota (%d)" % kept, kept <= QUOTA)


def check_zip(results, tree, client, home):
    os.makedirs(os.path.join(home, "album", "deep", "deeper"))
    made = {"album/one.bin": os.urandom(70000), "album/deep/two.txt": b"two\n",
            "album/deep/deeper/three.txt": b"", "album/deep/\u65e5\u672c.txt": b"nihon\n"}
    for name, data in made.items():
        with open(os.path.join(home, name), "wb") as f:
            f.write(data)
    before = len(records(tree, 2000100))
    status, head, body = client.run("GET", "/api/zip/album")
    results.check("a folder is sent as a zip, streamed (chunked)",
                  status == 200 and w.Curl.header(None, head, "Content-Type") == "application/zip" and
                  (w.Curl.header(None, head, "Transfer-Encoding") or "").lower() == "chunked", (status, head))
    archive = zipfile.ZipFile(io.BytesIO(body))
    results.equal("every CRC in it holds", archive.testzip(), None)
    got = {"album/" + n: archive.read(n) for n in archive.namelist() if not n.endswith("/")}
    results.check("it holds each file byte for byte, UTF-8 names included", got == made, sorted(got))
    results.check("... and its folders", "deep/deeper/" in archive.namelist(), archive.namelist())
    results.check("each file is a download of its own in the records (C2000100)",
                  h.wait_until(lambda: len(records(tree, 2000100)) >= before + len(made), s.WAIT))
    status, _, body = client.run("GET", "/api/zip/")
    names = zipfile.ZipFile(io.BytesIO(body)).namelist() if status == 200 else []
    results.check("the home's zip leaves out what the folder rule does not let it download",
                  status == 200 and "inbox/" in names and "inbox/in.txt" not in names and "resumed.bin" in names,
                  (status, names))
    results.equal("a file is not zipped", client.run("GET", "/api/zip/resumed.bin")[0], 409)


def check_logout(results, client, port):
    stale = ClientCurl(port)
    with open(client.jar) as f, open(stale.jar, "w") as g:
        g.write(f.read())
    stale.token = client.token
    status = client.run("POST", "/api/logout")[0]
    results.equal("the logout", status, 204)
    results.equal("the cookie's copy no longer lists", stale.listing("/")[0], 401)


def check_dav_untouched(results, port):
    dav = w.Curl(port, "walker", PASSWORD)
    results.equal("WebDAV still answers Basic under /dav", dav.status("PROPFIND", "/", headers=["Depth: 0"]), 207)
    results.equal("... and asks for Basic without it", dav.status("GET", "/inbox/in.txt", auth=False), 401)


def check_pages(results, port):
    client = ClientCurl(port)
    status, head, body = client.run("GET", "/")
    results.check("the page is served without a login", status == 200 and b"client.js" in body, status)
    results.check("... with a policy of its own scripts only",
                  "script-src 'self'" in (w.Curl.header(None, head, "Content-Security-Policy") or ""), head)
    results.equal("/app goes to /app/", client.run("GET", "")[0], 301)
    results.equal("an unknown page is 404", client.run("GET", "/nothing.js")[0], 404)


def ftp_reply(tree, user, password):
    """The reply to PASS on the FTP port: its text (230 logged in)."""
    ftp = ftplib.FTP()
    ftp.connect(h.HOST, tree.port, timeout=h.IO_TIMEOUT)
    try:
        return ftp.login(user, password)
    except ftplib.error_perm as error:
        return str(error)
    finally:
        ftp.close()


def not_code(code):
    return "%06d" % ((int(code) + 1) % 1000000)


def check_enrolment(results, tree, port):
    """A key made, shown, refused with a wrong code, stored with the right
    one: the other session ends, this one goes on over new connections."""
    client, other = ClientCurl(port), ClientCurl(port)
    for browser in (client, other):
        browser.log_in("factor", FACTOR_PASSWORD)
    results.equal("an account without a factor is told so", client.factor("factor"),
                  (200, {"directory": False, "enrolled": False}))
    results.equal("nothing to confirm before a key is made", client.factor("factor", {"code": "123456"})[0], 409)
    status = client.run("POST", "/api/account/factor/new", token=False)[0]
    results.equal("a key is not made without the token header", status, 403)
    status, made = client.factor("factor/new", {})
    found = ADDRESS.fullmatch(made["address"]) if status == 200 else None
    results.check("a key is made with its otpauth address (issuer, the account's name) and QR code",
                  found is not None and found.group(1) == made["secret"] and made["issuer"] == "ORVA-FTP" and
                  made["name"] == "factor" and len(made["qr"]) >= 21 and len(made["qr"][0]) == len(made["qr"]), made)
    secret = made["secret"]
    with open(tree.account_path, "rb") as f:
        results.check("the key being enrolled is on no disk", secret.encode() not in f.read())
    code = s.totp(secret)
    results.equal("a wrong code is refused at its field", client.factor("factor", {"code": not_code(code)}),
                  (400, {"error": "code"}))
    results.equal("... and the other session goes on", other.listing("/")[0], 200)
    status, stored = client.factor("factor", {"code": code})
    recovery = stored.pop("recovery_codes", []) if isinstance(stored, dict) else []
    results.equal("the right code stores the key", (status, stored),
                  (200, {"directory": False, "enrolled": True, "recovery_codes_left": 10}))
    results.check("... and answers its ten recovery codes this once", len(set(recovery)) == 10, recovery)
    _, out, _ = s.admin(tree, "account", "show", "factor")
    results.check("the account asks for its factor now", "totp: required" in out, out)
    results.check("the change is recorded naming the account as who asked", h.wait_until(
        lambda: any("web client: factor" in r.message for r in records(tree, 2000130)), s.WAIT))
    results.check("the key is in no record", not any(secret in r.message for r in tree.log_records()))
    results.equal("the account's other session has ended", other.listing("/")[0], 401)
    # Each curl is a connection of its own: the cookie logs it in again.
    results.equal("this one goes on, not asked a code again", client.listing("/")[0], 200)
    return client, secret


def check_factor_logins(results, tree, port, secret):
    """The factor at the logins: FTP's PASS and the web client's login need
    the code; the cookie's later connections do not."""
    results.check("FTP refuses the password alone", ftp_reply(tree, "factor", FACTOR_PASSWORD).startswith("530"))
    # The step after the confirmed one (a clock 30 seconds ahead gives it).
    step = int(time.time() // 30) + 1
    browser = ClientCurl(port)
    results.equal("the web client's login refuses the password alone",
                  browser.log_in("factor", FACTOR_PASSWORD)[0], 401)
    results.equal("... and logs in with the code after it",
                  browser.log_in("factor", FACTOR_PASSWORD + ":" + s.totp(secret, step * 30))[0], 200)
    results.equal("its next connection is the cookie's login, asked no code", browser.listing("/")[0], 200)
    # Each step is taken once: FTP's code is of a step after it.
    results.check("the clock reaches the next step", h.wait_until(lambda: time.time() // 30 >= step, 40))
    reply = ftp_reply(tree, "factor", FACTOR_PASSWORD + ":" + s.totp(secret, (step + 1) * 30))
    results.check("FTP logs in with PASS password:code", reply.startswith("230"), reply)
    return browser, step + 1


def check_removal(results, tree, client, other, secret, last_step):
    # A code of a step no login took (each is taken once), at most one step
    # ahead of the clock.
    results.check("the clock reaches the last taken step",
                  h.wait_until(lambda: time.time() // 30 >= last_step, 40))
    code = s.totp(secret, max(time.time(), (last_step + 1) * 30))
    for what, body, refused in (("a wrong password", {"password": "wrong", "code": code}, "password"),
                                ("a wrong code", {"password": FACTOR_PASSWORD, "code": not_code(code)}, "code"),
                                ("the code FTP's login took",
                                 {"password": FACTOR_PASSWORD, "code": s.totp(secret, last_step * 30)}, "code"),
                                ("no code", {"password": FACTOR_PASSWORD}, "form")):
        status, answer = client.factor("factor/remove", body)
        results.check("removal with %s is refused (%s)" % (what, refused),
                      status in (400, 403) and answer == {"error": refused}, (status, answer))
    results.equal("... and the factor stays", client.factor("factor")[1]["enrolled"], True)
    results.equal("the password and a present code remove it",
                  client.factor("factor/remove", {"password": FACTOR_PASSWORD, "code": code}),
                  (200, {"directory": False, "enrolled": False}))
    results.equal("the account's other session has ended", other.listing("/")[0], 401)
    results.equal("this one goes on", client.listing("/")[0], 200)
    results.check("FTP takes the password alone again",
                  ftp_reply(tree, "factor", FACTOR_PASSWORD).startswith("230"))
    results.equal("removing none is refused", client.factor("factor/remove",
                                                           {"password": FACTOR_PASSWORD, "code": code})[0], 409)


def check_second_factor(results, tree, port):
    client, secret = check_enrolment(results, tree, port)
    other, last_step = check_factor_logins(results, tree, port, secret)
    check_removal(results, tree, client, other, secret, last_step)


def main():
    options = s.parse_arguments()
    results = h.Results("web_client_api")
    tree = h.Tree(options, [h.Account("walker", PASSWORD, "/walker"), h.Account("factor", FACTOR_PASSWORD, "/factor")],
                  tls={})
    service = None
    try:
        home = prepare_home(tree)
        os.makedirs(os.path.join(tree.root, "factor"))
        s.install_programs(tree, options)
        tree.write_config()
        code, _, err = s.admin(tree, "account", "change", "walker", "--folder-rule", "/inbox=upload,list",
                               "--quota-bytes", str(QUOTA))
        results.equal("the account's policy set (%s)" % err, code, 0)
        service, port = w.start(options, tree)
        results.run("pages", check_pages, results, port)
        client = check_login(results, tree, port)
        results.run("token", check_token_fence, results, client, home)
        results.run("listing and ranges", check_listing_and_ranges, results, client, home)
        results.run("resumed upload", check_resumed_upload, results, tree, port, client, home)
        results.run("changes", check_changes, results, client, home)
        results.run("fences", check_fences, results, tree, client, home)
        results.run("zip", check_zip, results, tree, client, home)
        results.run("logout", check_logout, results, client, port)
        results.run("dav", check_dav_untouched, results, port)
        results.run("second factor", check_second_factor, results, tree, port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
