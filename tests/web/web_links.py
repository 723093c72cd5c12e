"""A folder rule guards its folder however a path reaches it, through every
protocol of the installed server run as a service: a home where a local
process planted links to a folder the account's rule denies (a folder link,
a chain of links, a link to the folder above it, a file link, a dangling
link into it) is tried by FTP (ftplib, and curl, which enters the folders
on its way), SFTP (paramiko), WebDAV (curl), the web client's routes and its
share links. Every way in is refused, the denied file's content never comes
back and nothing is written there; links that stay in allowed folders are
followed as before. A share of a link is the share of the folder it leads
to, and a shared folder that a local process replaces by a link into the
denied folder serves nothing of it."""

import ftplib
import io
import json
import os
import subprocess
import sys

import paramiko

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import webharness as w  # noqa: E402
from sharelinks import Stranger, make_share  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = "linked-pw"
SECRET = b"SECRET of the denied folder\n"
ALLOWED = b"allowed\n"


def prepare_home(tree):
    home = os.path.join(tree.root, "linked")
    for folder in ("denied/deep", "pub", "shared"):
        os.makedirs(os.path.join(home, folder))
    h.write_file(os.path.join(home, "denied", "f.txt"), SECRET)
    h.write_file(os.path.join(home, "pub", "ok.txt"), ALLOWED)
    h.write_file(os.path.join(home, "shared", "ok.txt"), ALLOWED)
    for target, name in (("denied", "lnk"), ("lnk", "chain"), ("denied/f.txt", "f"), ("..", "pub/up"),
                         ("denied/new.txt", "dangling"), ("pub", "publink"), ("pub", "later")):
        os.symlink(target, os.path.join(home, name))
    return home


def leaked(body):
    return body is not None and SECRET.strip() in (body if isinstance(body, bytes) else str(body).encode())


def check_ftp(results, tree, home):
    ftp = h.login(tree.port, "linked", PASSWORD)
    try:
        for path in ("lnk/f.txt", "chain/f.txt", "f", "pub/up/denied/f.txt", "/pub/../lnk//./f.txt"):
            results.equal("FTP RETR %s is refused" % path, h.retrieve_code(ftp, path), "550")
        results.equal("FTP STOR lnk/new.txt is refused", h.store_code(ftp, "lnk/new.txt", b"new"), "553")
        results.equal("FTP STOR dangling is refused", h.store_code(ftp, "dangling", b"new"), "553")
        results.equal("FTP STOR f (an overwrite) is refused", h.store_code(ftp, "f", b"over"), "553")
        for command in ("MKD lnk/made", "DELE lnk/f.txt", "CWD lnk", "CWD pub/up/denied", "SIZE f"):
            results.equal("FTP %s is refused" % command, h.reply_code(ftp, command), "550")
        for lister in ("LIST", "NLST"):
            lines = []
            try:
                ftp.retrlines("%s lnk" % lister, lines.append)
                code = "226"
            except ftplib.all_errors as error:
                code = h.error_code(error)
            results.check("FTP %s lnk is refused and names nothing inside" % lister,
                          code == "550" and not any("f.txt" in line for line in lines), (code, lines))
        # Links that stay in allowed folders are followed as before.
        results.equal("FTP RETR publink/ok.txt is served", h.retrieve(ftp, "publink/ok.txt"), ALLOWED)
        results.equal("FTP RETR pub/up/pub/ok.txt is served", h.retrieve(ftp, "pub/up/pub/ok.txt"), ALLOWED)
    finally:
        ftp.close()
    # curl enters each folder on its way (CWD lnk, then RETR f.txt).
    url = "ftp://127.0.0.1:%d/lnk/f.txt" % tree.port
    done = subprocess.run(["curl", "-sS", "--max-time", str(int(s.WAIT)), "--user", "linked:" + PASSWORD, url],
                          capture_output=True, timeout=s.WAIT + 10)
    results.check("curl's FTP download of lnk/f.txt is refused", done.returncode != 0 and not leaked(done.stdout),
                  (done.returncode, done.stderr[-200:]))
    done = subprocess.run(["curl", "-sS", "--max-time", str(int(s.WAIT)), "--user", "linked:" + PASSWORD, "-T", "-",
                           "ftp://127.0.0.1:%d/lnk/curl.txt" % tree.port], input=b"curl", capture_output=True,
                          timeout=s.WAIT + 10)
    results.check("curl's FTP upload into lnk is refused", done.returncode != 0, done.stderr[-200:])


def sftp_refusal(function, *arguments):
    """None when the request was refused; what it gave when it was served."""
    try:
        answer = function(*arguments)
        return answer if answer is not None else "served"
    except IOError:
        return None


def read_whole(sftp, path):
    with sftp.open(path, "rb") as f:
        return f.read()


def write_whole(sftp, path, data):
    with sftp.open(path, "wb") as f:
        f.write(data)
    return "written"


def check_sftp(results, tree, port):
    transport = paramiko.Transport(("127.0.0.1", port))
    try:
        transport.start_client(timeout=s.WAIT)
        transport.auth_password("linked", PASSWORD)
        sftp = paramiko.SFTPClient.from_transport(transport)
        sftp.get_channel().settimeout(s.WAIT)
        for path in ("lnk/f.txt", "chain/f.txt", "f", "pub/up/denied/f.txt", "/pub/../lnk//./f.txt"):
            got = sftp_refusal(read_whole, sftp, path)
            results.check("SFTP get %s is refused" % path, got is None and not leaked(got), got)
        for path in ("lnk/new.txt", "dangling", "f"):
            results.equal("SFTP put %s is refused" % path, sftp_refusal(write_whole, sftp, path, b"new"), None)
        for path in ("lnk", "chain", "pub/up/denied"):
            names = sftp_refusal(sftp.listdir, path)
            results.check("SFTP ls %s is refused" % path, names is None, names)
        results.equal("SFTP mkdir lnk/made is refused", sftp_refusal(sftp.mkdir, "lnk/made"), None)
        results.equal("SFTP rm lnk/f.txt is refused", sftp_refusal(sftp.remove, "lnk/f.txt"), None)
        results.equal("SFTP get publink/ok.txt is served", sftp_refusal(read_whole, sftp, "publink/ok.txt"), ALLOWED)
        sftp.close()
    finally:
        transport.close()


def check_dav(results, port):
    dav = w.Curl(port, "linked", PASSWORD)
    upload = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_links.py")
    cases = [
        ("GET", "/lnk/f.txt", {}),
        ("GET", "/chain/f.txt", {}),
        ("GET", "/f", {}),
        ("GET", "/pub/up/denied/f.txt", {}),
        ("GET", "/pub/../lnk//./f.txt", {"extra": ["--path-as-is"]}),
        ("GET", "/%6cnk/f.txt", {}),
        ("PUT", "/lnk/new.txt", {"upload": upload}),
        ("PUT", "/dangling", {"upload": upload}),
        ("PUT", "/f", {"upload": upload}),
        ("PROPFIND", "/lnk/", {"headers": ("Depth: 1",)}),
        ("PROPFIND", "/pub/up/denied/", {"headers": ("Depth: 1",)}),
        ("MKCOL", "/lnk/made", {}),
        ("DELETE", "/lnk/f.txt", {}),
    ]
    for method, path, words in cases:
        status, _, body = dav.run(method, path, **words)
        results.check("WebDAV %s %s is refused" % (method, path),
                      status in (403, 404, 409) and not leaked(body) and b"f.txt" not in body, (status, body[:200]))
    status, _, body = dav.run("GET", "/publink/ok.txt")
    results.equal("WebDAV GET /publink/ok.txt is served", (status, body), (200, ALLOWED))


def check_web_client(results, port):
    client = ClientCurl(port)
    status, _ = client.log_in("linked", PASSWORD)
    results.equal("the web client logs in", status, 200)
    status, listed = client.listing("/")
    names = sorted(e["name"] for e in listed["entries"]) if listed else []
    results.check("the home's listing shows the link as an entry", status == 200 and "lnk" in names, (status, names))
    for path in ("/lnk", "/chain", "/pub/up/denied"):
        status, _, body = client.run("GET", "/api/list" + path)
        results.check("the web client's listing of %s is refused" % path,
                      status in (403, 404) and b"f.txt" not in body, (status, body[:200]))
    for path in ("/lnk/f.txt", "/f", "/pub/up/denied/f.txt"):
        status, _, body = client.run("GET", "/api/files" + path)
        results.check("the web client's download of %s is refused" % path, status in (403, 404) and not leaked(body),
                      (status, body[:200]))
    status, _, body = client.run("PUT", "/api/files/lnk/new.txt", data=b"new")
    results.check("the web client's upload into /lnk is refused", status in (403, 404, 409), (status, body[:200]))
    status, _, body = client.run("GET", "/api/zip/lnk")
    results.check("the web client's zip of /lnk is refused or empty of the file", not leaked(body), status)
    for path in ("/lnk", "/f", "/chain"):
        status, share = make_share(client, path)
        results.check("a share link of %s is refused" % path, status != 201 and share is None, status)
    return client


def check_share_retargeted(results, port, client, home):
    status, share = make_share(client, "/later")
    results.equal("a share of /later (a link to /pub) is made", status, 201)
    results.equal("... of the folder it leads to", share["path"] if share else None, "/pub")
    status, share = make_share(client, "/shared")
    results.equal("a share of the folder /shared is made", status, 201)
    if share is None:
        return
    stranger = Stranger(port, share["token"])
    status, _, body = stranger.run("GET", "/api/files/ok.txt")
    results.equal("... and serves what it holds", (status, body), (200, ALLOWED))
    # A local process moves the folder away and puts a link to the denied
    # folder in its place.
    shared = os.path.join(home, "shared")
    os.rename(shared, shared + "-moved")
    os.symlink("denied", shared)
    stranger = Stranger(port, share["token"])
    for method, route in (("GET", "/api/list/"), ("GET", "/api/files/f.txt"), ("GET", "/api/zip/")):
        status, _, body = stranger.run(method, route)
        results.check("the share of /shared now refuses %s %s" % (method, route),
                      status != 200 and not leaked(body) and b"f.txt" not in body, (status, body[:200]))


def main():
    options = s.parse_arguments()
    results = h.Results("web_links")
    tree = h.Tree(options, [h.Account("linked", PASSWORD, "/linked")], tls={})
    service = None
    try:
        home = prepare_home(tree)
        s.install_programs(tree, options)
        tree.write_config()
        code, _, err = s.admin(tree, "account", "change", "linked", "--folder-rule", "/denied=none")
        results.equal("the account's rule set (%s)" % err, code, 0)
        sftp_port = h.free_port()
        service, port = w.start(options, tree, (("sftp-port", str(sftp_port)),))
        results.run("ftp", check_ftp, results, tree, home)
        results.run("sftp", check_sftp, results, tree, sftp_port)
        results.run("dav", check_dav, results, port)
        client = check_web_client(results, port)
        results.run("share retargeted", check_share_retargeted, results, port, client, home)
        denied = os.path.join(home, "denied", "f.txt")
        results.equal("the denied file is as it was", h.read_file(denied) if os.path.exists(denied) else None, SECRET)
        results.equal("nothing was written into the denied folder", sorted(os.listdir(os.path.join(home, "denied"))),
                      ["deep", "f.txt"])
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
