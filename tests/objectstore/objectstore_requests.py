"""What a small file costs the object store (a real one: Ceph's radosgw,
cephgateway.py) on an account whose home is in it, in the installed server
run as a service, counted by the server's own /metrics
(orva_ftpd_objectstore_requests_total by HTTP method):

- a 1 KiB upload through FTP's STOR, SFTP's OPEN, WRITE and CLOSE, and
  WebDAV's PUT is one PUT, beside one listing that tells whether the name
  is a file or a folder already (a folder of that name refuses the upload)
  and, for a name below the top, one that tells its folder is there, asked
  beside it;
  in the home's top and in a folder below it, new and replacing;
- a 1 KiB download through FTP's RETR, SFTP's OPEN, READ and CLOSE, and
  WebDAV's GET is one GET, whose answer tells the file's facts too;
- what each wrote reads back whole, straight from the gateway too, and the
  account's quota counts each file once: the uploads fill it to the byte
  they should, and one more is refused; a replacing upload is credited
  the replaced file's size to the byte;
- an exclusive create never replaces a file, one there or one another
  client makes while it is written;
- a folder's listing through FTP's MLSD and SFTP's READDIR is one listing
  (the page that tells the folder is there is the listing's first), and
  WebDAV's PROPFIND one more HEAD (the name asked after as a file first),
  its date's page being the listing's too; nothing per file;
- a folder opened (SFTP's OPENDIR) and then written into by the same
  session lists what was written: the page asked at the open is not read
  once something changed."""

import http.client
import io
import os
import re
import ssl
import subprocess
import sys
import base64

import paramiko
from paramiko import sftp as sftp_codes

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
import cephgateway  # noqa: E402
import objectstore_accounts as objects  # noqa: E402
import webharness as w  # noqa: E402
from service_api import curl  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = objects.PASSWORD
BUCKET = objects.BUCKET
METHODS = ("HEAD", "GET", "PUT", "POST", "DELETE")
SMALL = 1024
# Uploads each protocol refuses, and makes nothing of.
REFUSED = (("into a folder that is not there", "/none/x.bin"), ("onto a folder's name", "/sub"))
# The uploads below (new and replacing, three protocols, two folders) keep
# six files of 1 KiB; the quota holds them and half a file more.
QUOTA = 6 * SMALL + SMALL // 2


def requests_sent(tree):
    """The requests the server has sent to object stores, by method."""
    code, text = curl(tree, "GET", "/metrics")
    if code != 200:
        raise RuntimeError("GET /metrics answered %d: %s" % (code, text))
    counts = {}
    for method in METHODS:
        match = re.search(r'^orva_ftpd_objectstore_requests_total\{[^}]*method="%s"\} (\d+)$' % method, text, re.M)
        counts[method] = int(match.group(1)) if match else -1
    return counts


def counted(tree, action):
    """The requests action made the server send, by method (none sent
    counted as 0)."""
    before = requests_sent(tree)
    action()
    after = requests_sent(tree)
    return {method: after[method] - before[method] for method in METHODS}


class Dav:
    """A WebDAV client's connection kept open: its first request logs in,
    the later ones pass as the same session (no login's request to the
    store among them)."""

    def __init__(self, port):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=s.WAIT, context=context)
        credentials = base64.b64encode(("acme:%s" % PASSWORD).encode()).decode()
        self.headers = {"Authorization": "Basic " + credentials}
        self.request("OPTIONS", "/")

    def request(self, method, path, body=None, headers=None):
        self.connection.request(method, "/dav" + path, body=body, headers=dict(self.headers, **(headers or {})))
        answer = self.connection.getresponse()
        return answer.status, answer.read()

    def close(self):
        self.connection.close()


def content(number):
    return bytes((number * 7 + i) % 251 for i in range(SMALL))


def check_exclusive(results, tree, sftp, dav, written, stored, theirs):
    """An exclusive create (SFTP's CREAT|EXCL, WebDAV's If-None-Match: *)
    never replaces a file: one there is refused and kept, and one another
    client makes between the open and the close is kept too (the store is
    asked to make the object only where none is). stored(path) reads a
    file straight from the store, theirs(path, data) writes one there as
    another client."""

    def sftp_new(path, data):
        def put():
            with sftp.open(path, "wx") as remote:
                remote.write(data)
        return put

    def dav_new(path, data):
        def put():
            status, _ = dav.request("PUT", path, data, headers={"If-None-Match": "*"})
            if status not in (201, 204):
                raise RuntimeError("PUT %s answered %d" % (path, status))
        return put

    for protocol, create in (("SFTP", sftp_new), ("WebDAV", dav_new)):
        try:
            create("/sftp.bin", b"x" * 10)()
            took = True
        except Exception:
            took = False
        results.check("%s: an exclusive create onto a file there is refused" % protocol, not took)
        results.equal("%s: the file there is kept as it was" % protocol, stored("/sftp.bin"), written["/sftp.bin"])
        path = "/%s-new.bin" % protocol.lower()
        sent = counted(tree, create(path, b"new"))
        results.check("%s: an exclusive create of a free name is one PUT" % protocol, sent["PUT"] == 1, sent)
        results.equal("%s: and holds what was written" % protocol, stored(path), b"new")
        dav.request("DELETE", path)
    # paramiko's own close drops a refused CLOSE's status: the request is
    # sent as it sends it, and its answer read.
    remote = sftp.open("/raced.bin", "wx")
    remote.write(b"mine")
    remote.flush()
    theirs("/raced.bin", b"theirs")
    try:
        sftp._request(paramiko.sftp.CMD_CLOSE, remote.handle)
        took = True
    except IOError:
        took = False
    remote._closed = True
    results.check("SFTP: an exclusive create whose name another client took meanwhile is refused", not took)
    results.equal("the other client's file is kept", stored("/raced.bin"), b"theirs")
    dav.request("DELETE", "/raced.bin")


def uploads_of(ftp, sftp, dav):
    """Each protocol's upload, (name, put): put(path, data) is the action
    that uploads data to path (raising when it is refused)."""

    def ftp_put(path, data):
        return lambda: ftp.storbinary("STOR " + path, io.BytesIO(data))

    def sftp_put(path, data):
        def put():
            with sftp.open(path, "wb") as remote:
                remote.write(data)
        return put

    def dav_put(path, data):
        def put():
            status, _ = dav.request("PUT", path, data)
            if status not in (201, 204):
                raise RuntimeError("PUT %s answered %d" % (path, status))
        return put

    return (("FTP", ftp_put), ("SFTP", sftp_put), ("WebDAV", dav_put))


def downloads_of(ftp, sftp, dav):
    """Each protocol's download, (name, get): get(path) gives the bytes read."""

    def ftp_get(path):
        received = io.BytesIO()
        ftp.retrbinary("RETR " + path, received.write)
        return received.getvalue()

    def sftp_get(path):
        with sftp.open(path, "rb") as remote:
            return remote.read()

    # curl and sshfs ask the open handle its size (FSTAT) before they
    # read: the open reader tells it.
    def fstat_then_read(path):
        with sftp.open(path, "rb") as remote:
            size = remote.stat().st_size
            data = remote.read()
        return data if size == len(data) else b"size told %d" % size

    return (("FTP", ftp_get), ("SFTP", sftp_get), ("WebDAV", lambda path: dav.request("GET", path)[1]),
            ("SFTP with FSTAT", fstat_then_read))


def refused(put, path):
    """Whether an upload of a few bytes to path is refused."""
    try:
        put(path, b"r" * 10)()
        return False
    except Exception:  # noqa: BLE001 - the refusal is the finding
        return True


def bucket_files(tree, gateway):
    """stored and theirs of check_exclusive for the test's bucket."""

    def stored(path):
        direct = os.path.join(tree.base, "exclusive.bin")
        gateway.s3cmd("get", "--force", "s3://%s/%s" % (BUCKET, objects.key_of(path.lstrip("/"))), direct)
        with open(direct, "rb") as f:
            data = f.read()
        os.remove(direct)
        return data

    def theirs(path, data):
        other = os.path.join(tree.base, "theirs.bin")
        with open(other, "wb") as f:
            f.write(data)
        gateway.s3cmd("put", other, "s3://%s/%s" % (BUCKET, objects.key_of(path.lstrip("/"))))
        os.remove(other)

    return stored, theirs


# The files the uploads leave in /sub, as a folder's listing names them.
SUB_FILES = ["ftp.bin", "sftp.bin", "webdav.bin"]


def folder_listings(ftp, sftp, dav):
    """{protocol: list the folder /sub and give the names of its files}."""

    def propfind():
        status, body = dav.request("PROPFIND", "/sub", headers={"Depth": "1"})
        if status != 207:
            return status
        return sorted(set(name.decode() for name in re.findall(rb"<D:href>/dav/sub/([^<]+)</D:href>", body)))

    return {"FTP MLSD": lambda: sorted(name for name, facts in ftp.mlsd("sub") if facts.get("type") == "file"),
            "SFTP READDIR": lambda: sorted(sftp.listdir("/sub")),
            "WebDAV PROPFIND": propfind}


def readdir_names(sftp, handle):
    """Every name an open folder's READDIRs give, "." and ".." left out."""
    names = []
    while True:
        try:
            kind, message = sftp._request(sftp_codes.CMD_READDIR, handle)
        except EOFError:
            return sorted(names)
        if kind != sftp_codes.CMD_NAME:
            raise RuntimeError("READDIR answered %d" % kind)
        for _ in range(message.get_int()):
            name = message.get_text()
            message.get_text()
            paramiko.SFTPAttributes._from_msg(message)
            if name not in (".", ".."):
                names.append(name)


def check_written_while_open(results, sftp):
    """A folder opened (OPENDIR), written into by the same session, then
    read (READDIR) lists what was written."""
    _, message = sftp._request(sftp_codes.CMD_OPENDIR, "/sub")
    handle = message.get_binary()
    try:
        with sftp.open("/sub/late.bin", "wb") as remote:
            remote.write(b"late")
        results.equal("a folder written into after its OPENDIR lists what was written", readdir_names(sftp, handle),
                      sorted(SUB_FILES + ["late.bin"]))
    finally:
        sftp._request(sftp_codes.CMD_CLOSE, handle)
        sftp.remove("/sub/late.bin")


def check_listings(results, tree, ftp, sftp, dav):
    """A folder's listing and what it costs: the page that tells the folder
    is there (or dates it) is the listing's first; WebDAV asks after the
    name as a file first (HEAD)."""
    acts = folder_listings(ftp, sftp, dav)
    for protocol, gets, heads in (("FTP MLSD", 1, 0), ("SFTP READDIR", 1, 0), ("WebDAV PROPFIND", 1, 1)):
        names = []
        sent = counted(tree, lambda: names.append(acts[protocol]()))
        results.equal("%s of a folder lists its files" % protocol, names[0], SUB_FILES)
        results.check("%s of a folder is %d listing(s) and %d HEAD, nothing else" % (protocol, gets, heads),
                      sent["GET"] == gets and sent["HEAD"] == heads and sent["PUT"] == 0 and sent["POST"] == 0 and
                      sent["DELETE"] == 0, sent)
    check_written_while_open(results, sftp)


def check_requests(results, tree, gateway, ports):
    ftp = h.login(tree.port, "acme", PASSWORD)
    transport, sftp = objects.sftp_session(ports["sftp"], "acme")
    dav = Dav(ports["web"])
    # The folder the second round writes in (made before any count).
    ftp.mkd("sub")
    uploads = uploads_of(ftp, sftp, dav)
    written = {}
    number = 0
    try:
        for folder in ("", "/sub"):
            for protocol, put in uploads:
                for kind in ("new", "replacing"):
                    number += 1
                    path = "%s/%s.bin" % (folder, protocol.lower())
                    data = content(number)
                    sent = counted(tree, put(path, data))
                    written[path] = data
                    what = "%s: a 1 KiB upload (%s, in %s)" % (protocol, kind, folder or "the top")
                    results.equal(what + " is one PUT", sent["PUT"], 1)
                    # The listing that tells no folder of the name is there
                    # (and the size of a file it replaces); a name below the
                    # top asks after its folder too, beside it at once.
                    # Nothing else.
                    listings = 2 if folder else 1
                    results.check(what + " asks at most %d listing(s) beside it" % listings,
                                  sent["GET"] <= listings and sent["HEAD"] == 0 and sent["POST"] == 0 and
                                  sent["DELETE"] == 0, sent)
        # What the listings told is still right when the folder is asked
        # beside the name: an upload into a folder that is not there, or
        # onto a folder's name, is refused and makes nothing.
        for protocol, put in uploads:
            for what, path in REFUSED:
                results.check("%s: an upload %s is refused" % (protocol, what), refused(put, path))
        left = gateway.keys(BUCKET, objects.key_of(""))
        results.check("the refused uploads made no object", objects.key_of("none/x.bin") not in left and
                      objects.key_of("sub") not in left and not any(k.startswith(objects.key_of("none")) for k in left),
                      left)
        check_exclusive(results, tree, sftp, dav, written, *bucket_files(tree, gateway))
        for protocol, get in downloads_of(ftp, sftp, dav):
            path = "/%s.bin" % protocol.split()[0].lower()
            received = []
            sent = counted(tree, lambda: received.append(get(path)))
            results.equal("%s: a 1 KiB download reads back what was written" % protocol, received[0],
                          written[path])
            # The GET that opens the file tells its size, date and version
            # too: nothing is asked before or after it.
            results.check("%s: a 1 KiB download is one GET" % protocol,
                          sent["GET"] == 1 and sent["HEAD"] == 0 and sent["PUT"] == 0 and sent["POST"] == 0, sent)
        # A WebDAV GET opens the file before asking its facts: what is no
        # file to open still answers as it should.
        whole = written["/ftp.bin"]
        dav_gets = (
            ("a folder's index", "GET", "/sub", {}, 200, lambda body: b"sftp.bin" in body),
            ("a name not there", "GET", "/none.bin", {}, 404, None),
            ("a range", "GET", "/ftp.bin", {"Range": "bytes=10-19"}, 206, lambda body: body == whole[10:20]),
            ("a range past the end", "GET", "/ftp.bin", {"Range": "bytes=5000-6000"}, 416, None),
            ("a HEAD", "HEAD", "/ftp.bin", {}, 200, lambda body: body == b""),
        )
        for what, method, path, headers, status, holds in dav_gets:
            got, body = dav.request(method, path, headers=headers)
            results.check("WebDAV: %s answers %d as it should" % (what, status),
                          got == status and (holds is None or holds(body)), (got, body[:200]))
        check_listings(results, tree, ftp, sftp, dav)
        for path, data in written.items():
            direct = os.path.join(tree.base, "direct.bin")
            gateway.s3cmd("get", "--force", "s3://%s/%s" % (BUCKET, objects.key_of(path.lstrip("/"))), direct)
            with open(direct, "rb") as f:
                results.equal("the gateway holds %s as written" % path, f.read(), data)
            os.remove(direct)
        # A replacing upload is credited the replaced file's size to the
        # byte: grown by exactly the room left, it is taken and leaves none;
        # put back, the room is there again.
        results.equal("a replacing upload that grows by the room left is taken",
                      h.store_code(ftp, "/ftp.bin", b"g" * (SMALL + SMALL // 2)), "226")
        results.equal("a byte more is then refused", h.store_code(ftp, "/byte.bin", b"b"), "552")
        results.equal("the file put back as it was is taken", h.store_code(ftp, "/ftp.bin", written["/ftp.bin"]), "226")
        # Six files of 1 KiB kept, each counted once however it was written:
        # half a file of room is left.
        results.equal("an upload past the quota's room is refused", h.store_code(ftp, "more.bin", b"m" * SMALL),
                      "552")
        results.equal("one within it is taken", h.store_code(ftp, "half.bin", b"h" * (SMALL // 2))[:1], "2")
    finally:
        dav.close()
        transport.close()
        ftp.close()


def main():
    reason = cephgateway.missing()
    if reason:
        print("SKIP: " + reason)
        return 77
    options = s.parse_arguments()
    results = h.Results("objectstore_requests")
    tree = h.Tree(options, [h.Account("acme", PASSWORD, "/acme")], tls={})
    service = None
    folder = os.path.join(tree.base, "stores")
    os.makedirs(folder)
    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + BUCKET)
            objects.write_stores(options, tree, gateway, folder)
            ports = {"sftp": objects.write_sftp_port(tree)}
            objects.admin(options, tree, "account", "change", "acme", "--storage", "object:main/acme/",
                          "--quota-bytes", str(QUOTA))
            service, ports["web"] = w.start(options, tree)
            # The admin API listens once the service is ready.
            s.wait_log(tree, 2000062, 1)
            results.run("requests", check_requests, results, tree, gateway, ports)
            results.equal("the service stops cleanly", service.stop(), 0)
            service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
