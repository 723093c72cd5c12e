"""Accounts whose files are in an Azure Blob Storage container (a real
one: Azurite from npm, tests/azureblob/azurite.py), against real clients
of FTP (ftplib, curl), SFTP (paramiko) and WebDAV (curl):

- the requests the server signs with the account's Shared Key are taken;
  a store given a wrong key is refused (no login into it), and the key is
  never shown by settings show;
- upload, list, download, a download resumed from an offset, rename and
  delete through each protocol, folders made and removed;
- a file larger than one block put as blocks and read back equal by
  SHA-256, its blob whole and typed from its name;
- what the store cannot do refused as an S3 store refuses it (APPE,
  REST STOR, SFTP's append);
- an upload cut by the client after more than one block went up: no blob;
- a file of more blocks than are sent at once, whole and in order;
- a file being written is its writer's session's: stat'ed, fstat'ed and
  listed with what was written so far, an exclusive create of it refused,
  nothing of it seen by another session or the store until it is closed;
- a folder dated by its newest entry at any depth, in listings and stat;
- within one client request each name asked after once; logins one after
  another on the connections the store's clients left;
- the quota kept from uploads and deletes;
- names of any bytes (Japanese, spaces, "+&=;%#") signed and stored as
  they are; a folder of more names than one page of a listing;
- paths that try to leave the account's prefix: nothing made elsewhere;
- the store stopped: failures, 421 at login, never a wrong password; back
  again once it is."""

import argparse
import calendar
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "objectstore"))
import azurite  # noqa: E402
import serverharness as h  # noqa: E402
from objectstore_accounts import check_quota, login_reply, make_big, reset, sha256_file  # noqa: E402
from server_storage import data_answer  # noqa: E402

PASSWORD = "Object-Store-1"  # the password check_quota logs in with
CONTAINER = "orva"
# More than one block of the writer's (8 MiB) and a part of another.
BIG = 20 * 1024 * 1024 + 12345
NO_APPEND = "502 Command not implemented: this account's storage cannot append to a file."
NO_RESUME = "504 Command not implemented for that parameter: this account's storage cannot resume an upload."
WRONG_KEY = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="


def admin(options, tree, *words):
    done = subprocess.run([options.admin, "--data-dir", tree.data] + list(words), capture_output=True,
                          timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError("admin %s: %s" % (" ".join(words), done.stderr.decode(errors="replace")))
    return done.stdout.decode(errors="replace")


def write_port(tree, group):
    port = h.free_port()
    root = ET.Element("application")
    ET.SubElement(ET.SubElement(root, group), "port").text = str(port)
    h.write_xml(os.path.join(tree.data, "cnf", group + ".xml"), root)
    return port


def keys_file(folder, name, key):
    path = os.path.join(folder, name + ".keys")
    with open(path, "w") as f:
        f.write("account_key = %s\n" % key)
    os.chmod(path, 0o600)
    return path


def write_stores(options, tree, store, folder):
    """Two stores as an administrator makes them by settings set: blob
    with the account's key, wrong with another."""
    tree.write_config()
    for name, key in (("blob", store.key), ("wrong", WRONG_KEY)):
        admin(options, tree, "settings", "set", "object-store.%s.kind" % name, "azure",
              "object-store.%s.endpoint" % name, store.endpoint, "object-store.%s.account" % name, store.account,
              "object-store.%s.container" % name, CONTAINER, "object-store.%s.prefix" % name, "site/",
              "object-store.%s.credentials" % name, keys_file(folder, name, key))


def sftp_session(port, user):
    import paramiko
    transport = paramiko.Transport(("127.0.0.1", port))
    transport.connect(username=user, password=PASSWORD)
    return transport, paramiko.SFTPClient.from_transport(transport)


def dav(port, user, method, path, headers=(), data=None, output=None):
    """curl's (status, body) of a WebDAV request (status 0: no answer)."""
    command = ["curl", "-sS", "-k", "--max-time", str(int(h.IO_TIMEOUT)), "-o", output or "-", "-w",
               "\n%{http_code}", "--user", "%s:%s" % (user, PASSWORD), "-X", method]
    for header in headers:
        command += ["-H", header]
    if data is not None:
        command += ["--data-binary", "@-"]
    command.append("https://127.0.0.1:%d/dav%s" % (port, path))
    done = subprocess.run(command, input=data or b"", capture_output=True, timeout=h.IO_TIMEOUT * 4)
    body, _, status = done.stdout.rpartition(b"\n")
    return (int(status or b"0") if done.returncode == 0 else 0), body


def blob_of(name):
    return "site/acme/" + name


# --- the checks -----------------------------------------------------------------


def check_signing(results, options, tree, store):
    """The server's Shared Key is taken; a wrong key is refused by the store
    and no login gets into it; the key is never shown."""
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        results.equal("a login into the container", ftp.pwd(), "/")
        h.store(ftp, "signed.txt", b"signed")
    results.check("the store holds what the server's signed request put", blob_of("signed.txt") in
                  store.names(CONTAINER, "site/"))
    results.equal("the store refuses a wrong key (the fixture's own signing)",
                  store.request("GET", CONTAINER, {"restype": "container", "comp": "list"}, key=WRONG_KEY).status, 403)
    ftp = h.connect(tree.port)
    try:
        ftp.sendcmd("USER stray")
        try:
            reply = ftp.sendcmd("PASS " + PASSWORD)
        except Exception as error:  # noqa: BLE001 - the refusal is the finding
            reply = str(error)
    finally:
        ftp.close()
    # The store's refusal is the store being unusable, as an S3 store's: a
    # temporary reply, never a wrong password.
    results.equal("no login into a store with a wrong key", reply[:3], "421")
    results.check("the stray account put nothing", not store.names(CONTAINER, "site/stray/"))
    shown = admin(options, tree, "settings", "show")
    results.check("settings show names the kind and the container", "object-store.blob.kind" in shown and
                  "object-store.blob.container" in shown, shown[-800:])
    results.check("settings show never shows the key", store.key not in shown and WRONG_KEY not in shown)


def check_ftp(results, tree, store, folder):
    source = os.path.join(folder, "big.bin")
    make_big(source, BIG)
    digest = sha256_file(source)
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.mkd("docs")
        h.store(ftp, "docs/a.txt", b"0123456789" * 100)
        results.check("NLST lists the upload", "a.txt" in ftp.nlst("docs"))
        facts = dict(ftp.mlsd("docs"))
        results.equal("MLSD gives its size", facts.get("a.txt", {}).get("size"), "1000")
        results.equal("RETR gives it back", h.retrieve(ftp, "docs/a.txt"), b"0123456789" * 100)
        got = []
        ftp.retrbinary("RETR docs/a.txt", got.append, rest=995)
        results.equal("RETR after REST gives the rest", b"".join(got), b"56789")
        ftp.rename("docs/a.txt", "docs/b.txt")
        results.equal("the renamed file is listed alone", sorted(ftp.nlst("docs")), ["b.txt"])
        # A client's own time (a mirror keeps the source's) stays with the
        # blob, through a listing and a rename.
        results.equal("MFMT sets the time", ftp.sendcmd("MFMT 20010909014640 docs/b.txt")[:3], "213")
        results.equal("MDTM gives it back", ftp.sendcmd("MDTM docs/b.txt"), "213 20010909014640")
        results.equal("MLSD shows it", dict(ftp.mlsd("docs")).get("b.txt", {}).get("modify"), "20010909014640")
        ftp.rename("docs/b.txt", "docs/c.txt")
        results.equal("a rename keeps it", ftp.sendcmd("MDTM docs/c.txt"), "213 20010909014640")
        ftp.rename("docs/c.txt", "docs/b.txt")
        results.equal("APPE is refused as on S3", data_answer(ftp, "APPE docs/b.txt"), NO_APPEND)
        results.equal("STOR after REST is refused as on S3", data_answer(ftp, "STOR docs/b.txt", 4), NO_RESUME)
        ftp.delete("docs/b.txt")
        ftp.rmd("docs")
        results.check("the folder is gone", "docs" not in ftp.nlst())
        with open(source, "rb") as f:
            results.equal("STOR of more than one block", ftp.storbinary("STOR big.bin", f, blocksize=1 << 20)[:3],
                          "226")
        results.equal("SIZE of the blob", ftp.size("big.bin"), BIG)
        whole = hashlib.sha256()
        ftp.retrbinary("RETR big.bin", whole.update, blocksize=1 << 20)
        results.equal("RETR gives it by SHA-256", whole.hexdigest(), digest)
        tail = hashlib.sha256()
        ftp.retrbinary("RETR big.bin", tail.update, blocksize=1 << 20, rest=BIG - 9 * 1024 * 1024)
        with open(source, "rb") as f:
            f.seek(BIG - 9 * 1024 * 1024)
            results.equal("RETR after REST across a block's edge", tail.hexdigest(),
                          hashlib.sha256(f.read()).hexdigest())
    properties = store.properties(CONTAINER, blob_of("big.bin"))
    results.equal("the store holds the blob whole", properties.headers.get("Content-Length"), str(BIG))
    results.equal("the blob is typed from its name", properties.headers.get("Content-Type"),
                  "application/octet-stream")
    committed, _ = store.blocks(CONTAINER, blob_of("big.bin"))
    results.equal("the blob is made of its blocks", (len(committed), sum(committed)), (3, BIG))
    done = subprocess.run(["curl", "-sS", "--user", "acme:" + PASSWORD, "-r", "8388000-8389999",
                           "ftp://127.0.0.1:%d/big.bin" % tree.port], capture_output=True, timeout=120)
    with open(source, "rb") as f:
        f.seek(8388000)
        results.equal("curl's ranged download", done.stdout, f.read(2000))


def check_sftp(results, sftp_port, store, folder):
    source = os.path.join(folder, "big.bin")
    digest = sha256_file(source)
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        sftp.mkdir("/sftp")
        sftp.put(source, "/sftp/big.bin")
        results.equal("SFTP put's size", sftp.stat("/sftp/big.bin").st_size, BIG)
        results.equal("SFTP lists the folder", sftp.listdir("/sftp"), ["big.bin"])
        # rclone and sshfs set a file's times once it is written.
        sftp.utime("/sftp/big.bin", (1000000000, 1000000000))
        results.equal("SFTP's times are kept", sftp.stat("/sftp/big.bin").st_mtime, 1000000000)
        results.equal("and listed", [a.st_mtime for a in sftp.listdir_attr("/sftp")], [1000000000])
        copy = os.path.join(folder, "back.bin")
        sftp.get("/sftp/big.bin", copy)
        results.equal("SFTP get gives the file by SHA-256", sha256_file(copy), digest)
        os.remove(copy)
        with sftp.open("/sftp/big.bin", "rb") as remote:
            remote.seek(BIG - 5000)
            with open(source, "rb") as f:
                f.seek(BIG - 5000)
                results.equal("SFTP reads from an offset", remote.read(5000), f.read())
        try:
            with sftp.open("/sftp/big.bin", "ab") as remote:
                remote.write(b"x")
            results.check("SFTP's append is refused", False)
        except IOError as error:
            results.check("SFTP's append is refused", "unsupported" in str(error).lower() or
                          "not supported" in str(error).lower(), str(error))
        sftp.rename("/sftp/big.bin", "/sftp/moved.bin")
        results.equal("SFTP's rename", sftp.listdir("/sftp"), ["moved.bin"])
        sftp.remove("/sftp/moved.bin")
        sftp.rmdir("/sftp")
        results.check("SFTP's removals", "sftp" not in sftp.listdir("/"))
    finally:
        transport.close()
    results.check("the store holds nothing of the SFTP folder", not store.names(CONTAINER, blob_of("sftp")))


def check_webdav(results, web_port, store):
    results.equal("MKCOL", dav(web_port, "acme", "MKCOL", "/web")[0], 201)
    results.equal("PUT", dav(web_port, "acme", "PUT", "/web/note.txt", data=b"a note of the web\n")[0], 201)
    status, body = dav(web_port, "acme", "PROPFIND", "/web/", ["Depth: 1"])
    results.check("PROPFIND lists the file", status == 207 and b"note.txt" in body, body[:400])
    results.equal("GET", dav(web_port, "acme", "GET", "/web/note.txt"), (200, b"a note of the web\n"))
    results.equal("GET of a range (a resumed download)", dav(web_port, "acme", "GET", "/web/note.txt",
                                                             ["Range: bytes=7-"]), (206, b"of the web\n"))
    results.equal("the blob is typed from its name", store.properties(CONTAINER, blob_of("web/note.txt")).headers.get(
        "Content-Type"), "text/plain; charset=utf-8")
    results.equal("MOVE", dav(web_port, "acme", "MOVE", "/web/note.txt",
                              ["Destination: https://127.0.0.1:%d/dav/web/moved.txt" % web_port])[0], 201)
    results.equal("the moved file", dav(web_port, "acme", "GET", "/web/moved.txt")[1], b"a note of the web\n")
    results.equal("DELETE", dav(web_port, "acme", "DELETE", "/web/moved.txt")[0], 204)
    results.equal("DELETE of the folder", dav(web_port, "acme", "DELETE", "/web")[0], 204)
    results.check("the store holds nothing of the web folder", not store.names(CONTAINER, blob_of("web")))


def check_cut(results, tree, store):
    """A STOR whose client resets its data connection after more than one
    block went up: answered as failed, and no blob."""
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.voidcmd("TYPE I")
        connection = ftp.transfercmd("STOR cut.bin")
        block = os.urandom(1 << 20)
        for _ in range(20):
            connection.sendall(block)
        # Cut only once two blocks are in the store, uncommitted.
        results.check("two blocks went up before the cut", h.wait_until(
            lambda: len(store.blocks(CONTAINER, blob_of("cut.bin"))[1]) >= 2, h.PROCESS_TIMEOUT, pause=0.2))
        reply = reset(ftp, connection)
        results.check("the cut upload is answered as failed", reply[:1] in "45", reply)
        results.check("no cut.bin is listed", "cut.bin" not in ftp.nlst())
    results.check("the store holds no cut.bin", blob_of("cut.bin") not in store.names(CONTAINER, "site/"))
    results.equal("nor does it give one", store.properties(CONTAINER, blob_of("cut.bin")).status, 404)
    # The blocks that went up are named by no list: no blob of them.
    committed, uncommitted = store.blocks(CONTAINER, blob_of("cut.bin"))
    results.check("no block of the cut upload is committed", not committed and uncommitted,
                  (committed, uncommitted))


# More blocks than the writer sends at once (4 of 8 MiB), and a part of another.
MANY_BLOCKS = 6 * 8 * 1024 * 1024 + 777


def check_many_blocks(results, tree, web_port, store, folder):
    """Blocks sent several at once are listed in the order written."""
    source = os.path.join(folder, "blocks.bin")
    make_big(source, MANY_BLOCKS)
    done = subprocess.run(["curl", "-sS", "-k", "-o", "/dev/null", "-w", "%{http_code}", "--user",
                           "acme:" + PASSWORD, "-T", source, "https://127.0.0.1:%d/dav/blocks.bin" % web_port],
                          capture_output=True, timeout=h.IO_TIMEOUT * 8)
    results.equal("WebDAV PUT of seven blocks", done.stdout, b"201")
    committed, uncommitted = store.blocks(CONTAINER, blob_of("blocks.bin"))
    results.equal("the blob is made of its blocks in order", committed, [8 * 1024 * 1024] * 6 + [777])
    results.equal("none left over", uncommitted, [])
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        whole = hashlib.sha256()
        ftp.retrbinary("RETR blocks.bin", whole.update, blocksize=1 << 20)
        results.equal("RETR gives it by SHA-256", whole.hexdigest(), sha256_file(source))
        ftp.delete("blocks.bin")
    os.remove(source)


def check_being_written(results, store, sftp_port):
    """sshfs's create (OPEN, a stat of the name, then the writes) and a
    client's look at its own file while it writes."""
    transport, sftp = sftp_session(sftp_port, "acme")
    other_transport, other = sftp_session(sftp_port, "acme")
    try:
        sftp.mkdir("/open")
        remote = sftp.open("/open/new.txt", "w")
        results.equal("a file just opened is there for its writer", sftp.stat("/open/new.txt").st_size, 0)
        remote.write(b"x" * 5000)
        remote.flush()
        results.equal("stat gives what was written so far", sftp.stat("/open/new.txt").st_size, 5000)
        results.equal("fstat too", remote.stat().st_size, 5000)
        results.equal("its writer lists it", [(a.filename, a.st_size) for a in sftp.listdir_attr("/open")],
                      [("new.txt", 5000)])
        try:
            sftp.open("/open/new.txt", "x").close()
            results.check("an exclusive create of it is refused", False)
        except IOError as error:
            results.check("an exclusive create of it is refused", True, str(error))
        results.equal("another session sees nothing of it", other.listdir("/open"), [])
        results.check("nor does the store", blob_of("open/new.txt") not in store.names(CONTAINER, blob_of("open/")))
        remote.write(b"y" * 100)
        remote.close()
        with other.open("/open/new.txt", "rb") as theirs:
            results.equal("closed, it is everyone's", theirs.read(), b"x" * 5000 + b"y" * 100)
        # Open, write, close, as OpenSSH's sftp and paramiko's put do, then
        # the name stat'ed at once.
        sftp.putfo(io.BytesIO(b"put"), "/open/put.txt")
        results.equal("a file put is there at once", sftp.stat("/open/put.txt").st_size, 3)
        for name in ("new.txt", "put.txt"):
            sftp.remove("/open/" + name)
        sftp.rmdir("/open")
    finally:
        other_transport.close()
        transport.close()


# A time ahead of any blob's own, so that the newest is the one set.
DATED = "20300102030405"
DATED_SECONDS = calendar.timegm((2030, 1, 2, 3, 4, 5))


def check_folder_dates(results, tree, sftp_port):
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.mkd("dated")
        ftp.mkd("dated/inner")
        h.store(ftp, "dated/inner/f.txt", b"dated")
        ftp.sendcmd("MFMT %s dated/inner/f.txt" % DATED)
        results.equal("a folder is dated by its newest entry at any depth",
                      dict(ftp.mlsd("/")).get("dated", {}).get("modify"), DATED)
        results.equal("and the folder below it", dict(ftp.mlsd("dated")).get("inner", {}).get("modify"), DATED)
        lines = []
        ftp.retrlines("LIST", lines.append)
        listed = [line for line in lines if line.endswith(" dated")]
        results.check("LIST dates it in its year", len(listed) == 1 and " 2030 " in listed[0], lines)
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        results.equal("SFTP's stat of the folder", sftp.stat("/dated").st_mtime, DATED_SECONDS)
        results.equal("and of the one below", sftp.stat("/dated/inner").st_mtime, DATED_SECONDS)
        dates = {a.filename: a.st_mtime for a in sftp.listdir_attr("/")}
        results.equal("SFTP's listing", dates.get("dated"), DATED_SECONDS)
        sftp.remove("/dated/inner/f.txt")
        sftp.rmdir("/dated/inner")
        sftp.rmdir("/dated")
    finally:
        transport.close()


def asked_twice(requests):
    """The requests of a list that ask the same thing again with no change
    made between (a write or a delete makes the answers before it old)."""
    seen = set()
    again = []
    for request in requests:
        if request[0] in ("PUT", "DELETE"):
            seen.clear()
        elif request in seen:
            again.append(request)
        seen.add(request)
    return again


def check_asked_once(results, tree, web_port, store):
    """Within one client request, the store asked after each name once."""
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.mkd("once")
        for what, act in (("STOR", lambda: h.store(ftp, "once/a.txt", b"once")),
                          ("RETR", lambda: h.retrieve(ftp, "once/a.txt")),
                          ("MLSD", lambda: list(ftp.mlsd("once"))),
                          ("DELE", lambda: ftp.delete("once/a.txt"))):
            before = store.mark()
            act()
            asked = store.between(before, store.mark())
            results.check("%s asks the store something" % what, asked)
            results.check("%s asks nothing twice" % what, not asked_twice(asked), asked)
            if what == "RETR":
                # Its first bytes' GET tells its size, date and version too.
                results.equal("a small file's RETR is one GET", [method for method, _ in asked], ["GET"])
    for method, data in (("PUT", b"web"), ("GET", None), ("DELETE", None)):
        before = store.mark()
        status, _ = dav(web_port, "acme", method, "/once/w.txt", data=data)
        asked = store.between(before, store.mark())
        results.check("WebDAV %s done" % method, 200 <= status < 300, status)
        results.check("WebDAV %s asks nothing twice" % method, not asked_twice(asked), asked)
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.rmd("once")


# Logins one after another, each with its listing.
LOGINS = 20


def check_kept_connections(results, tree, store):
    """Clients of the store leave their connections to the next: logins one
    after another use a few, never one each."""
    ports = set()
    before = store.mark()
    for _ in range(LOGINS):
        with h.login(tree.port, "acme", PASSWORD) as ftp:
            ftp.nlst()
            ports |= store.connections()
    asked = store.between(before, store.mark())
    results.check("%d logins, each listing, on at most %d connections" % (LOGINS, KEPT_PER_STORE),
                  0 < len(ports) <= KEPT_PER_STORE, sorted(ports))
    # A login asks whether the store answers by a listing of one name of
    # the account's prefix, and only when nothing reached the store lately:
    # here each login's listing did just before.
    probes = [path for method, path in asked if method == "GET" and "maxresults=1&" in path and
              "prefix=site%2Facme%2F&" in path]
    results.check("logins one after another mostly not asking whether the store answers",
                  len(probes) < LOGINS // 2, "%d of %d logins asked" % (len(probes), LOGINS))


# The connections kept for a store between its clients.
KEPT_PER_STORE = 8


# Names whose bytes the signed path must carry as the store reads them.
NAMES = ("\u65e5\u672c\u8a9e \u30d5\u30a1\u30a4\u30eb.txt", "a+b&c=d;e.txt", "100% (1)!'*~.bin", "#[x]@$,.dat")


def check_names(results, store, sftp_port):
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        sftp.mkdir("/names")
        for name in NAMES:
            sftp.putfo(io.BytesIO(name.encode()), "/names/" + name)
        results.equal("SFTP lists every name", sorted(sftp.listdir("/names")), sorted(NAMES))
        for name in NAMES:
            with sftp.open("/names/" + name, "rb") as remote:
                results.equal("SFTP reads %r back" % name, remote.read(), name.encode())
        sftp.rename("/names/" + NAMES[0], "/names/renamed " + NAMES[1])
        results.check("a rename between such names", "renamed " + NAMES[1] in sftp.listdir("/names"))
    finally:
        transport.close()
    results.equal("the store holds them by their own names", sorted(store.names(CONTAINER, blob_of("names/"))),
                  sorted([blob_of("names/")] + [blob_of("names/" + n) for n in NAMES[1:]] +
                         [blob_of("names/renamed " + NAMES[1])]))


# More names than one page of a listing (5000) holds.
MANY = 5100


def check_many(results, tree, store, sftp_port):
    """A folder listed across pages of the store, each name once."""
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(16) as pool:
        made = list(pool.map(lambda number: store.request(
            "PUT", "%s/%s" % (CONTAINER, blob_of("many/f%05d.txt" % number)), {}, {"x-ms-blob-type": "BlockBlob"},
            b"").status, range(MANY)))
    results.equal("the names are made straight in the store", set(made), {201})
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        listed = ftp.nlst("many")
    results.equal("NLST lists every name once", (len(listed), len(set(listed))), (MANY, MANY))
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        results.equal("SFTP lists every name", len(sftp.listdir("/many")), MANY)
    finally:
        transport.close()


def check_away(results, tree, store):
    """The store stopped: failures mid-session and 421 at login, never a
    wrong password; logins again once it is back, the files there."""
    ftp = h.login(tree.port, "acme", PASSWORD)
    try:
        store.stop()
        results.check("RETR fails while the store is away", h.retrieve_code(ftp, "signed.txt")[:1] in "45")
        ftp.quit()
    finally:
        ftp.close()
    results.equal("a login while the store is away: 421", login_reply(tree.port, "acme", PASSWORD), "421")
    results.equal("a wrong password is still 530", login_reply(tree.port, "acme", "wrong"), "530")
    store.start()
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        results.equal("a login once the store is back, the files there", h.retrieve(ftp, "signed.txt"), b"signed")


def check_confinement(results, tree, store, sftp_port):
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        for path in ("../escape.txt", "../../escape.txt", "/../quota/escape.txt"):
            h.store_code(ftp, path, b"x")
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        for path in ("/../escape-sftp.txt", "../../quota/escape-sftp.txt"):
            try:
                sftp.putfo(io.BytesIO(b"x"), path)
            except IOError:
                pass
    finally:
        transport.close()
    strays = [name for name in store.names(CONTAINER) if not name.startswith("site/acme/") and
              not name.startswith("site/quota/")]
    results.equal("nothing outside the accounts' prefixes", strays, [])
    results.check("nothing of acme's in quota's prefix", not [n for n in store.names(CONTAINER, "site/quota/")
                                                              if "escape" in n])


def run(options):
    reason = azurite.fetch()
    if reason:
        print("SKIP: " + reason)
        return 77
    accounts = [h.Account(name, PASSWORD, "/" + name) for name in ("acme", "quota", "stray")]
    tree = h.Tree(options, accounts, tls={})
    results = h.Results("azureblob_accounts")
    folder = tempfile.mkdtemp(prefix="orva-azure-")
    try:
        with azurite.Azurite() as store:
            made = store.request("PUT", CONTAINER, {"restype": "container"})
            if made.status != 201:
                raise RuntimeError("the container was not made: %d %s" % (made.status, made.body[:300]))
            write_stores(options, tree, store, folder)
            sftp_port = write_port(tree, "sftp")
            web_port = write_port(tree, "web")
            admin(options, tree, "account", "change", "acme", "--storage", "object:blob/acme/")
            admin(options, tree, "account", "change", "quota", "--storage", "object:blob/quota",
                  "--quota-bytes", "1M")
            admin(options, tree, "account", "change", "stray", "--storage", "object:wrong/stray/")
            tree.start()
            results.run("signing", check_signing, results, options, tree, store)
            results.run("FTP", check_ftp, results, tree, store, folder)
            results.run("SFTP", check_sftp, results, sftp_port, store, folder)
            results.run("WebDAV", check_webdav, results, web_port, store)
            results.run("a cut upload", check_cut, results, tree, store)
            results.run("many blocks", check_many_blocks, results, tree, web_port, store, folder)
            results.run("a file being written", check_being_written, results, store, sftp_port)
            results.run("folder dates", check_folder_dates, results, tree, sftp_port)
            results.run("asked once", check_asked_once, results, tree, web_port, store)
            results.run("kept connections", check_kept_connections, results, tree, store)
            results.run("quota", check_quota, results, tree)
            results.run("names", check_names, results, store, sftp_port)
            results.run("many names", check_many, results, tree, store, sftp_port)
            results.run("confinement", check_confinement, results, tree, store, sftp_port)
            results.run("the store away", check_away, results, tree, store)
            tree.stop()
    finally:
        tree.cleanup()
        shutil.rmtree(folder, ignore_errors=True)
    return results.finish()


def parse_options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--curl", default="curl")
    parser.add_argument("--lftp", default="lftp")
    return parser.parse_args()


def main():
    sys.exit(run(parse_options()))


if __name__ == "__main__":
    main()
