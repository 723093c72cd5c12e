"""What a small file costs an Azure blob store (a real one: Azurite from
npm, azurite.py) on an account whose home is in it, in the installed server
run as a service, counted by the server's own /metrics
(orva_ftpd_objectstore_requests_total by HTTP method, Azure's requests
counted with the S3 stores') and told apart by Azurite's own request log
(a listing and a blob's GET are both GETs):

- a 1 KiB upload through FTP's STOR, SFTP's OPEN, WRITE and CLOSE, and
  WebDAV's PUT is one Put Blob, beside one listing of the names its name
  begins (no folder of that name is there; the size of a file it replaces)
  and, for a name below the top, one that tells its folder is there, asked
  beside it; in the home's top and in a folder below it, new and
  replacing; an upload into a folder that is not there or onto a folder's
  name is refused and makes no blob;
- a 1 KiB download through FTP's RETR, SFTP's OPEN, READ and CLOSE (with
  and without FSTAT), and WebDAV's GET is one GET of the blob, whose answer
  tells its facts too;
- a folder's listing through FTP's MLSD and SFTP's READDIR is one
  listing (the page that tells the folder is there is the listing's
  first), WebDAV's PROPFIND two (the names its name begins, then the page
  that dates the folder, which is the listing's too), nothing per file,
  and each lists the folder's files; a folder written into while it is
  open (SFTP's OPENDIR) lists what was written;
- what each wrote reads back whole, straight from the store too, and the
  account's quota counts each file once: the uploads fill it to the byte
  they should, and one more is refused."""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "objectstore"))
sys.path.insert(0, os.path.join(HERE, "..", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
import azurite  # noqa: E402
import azureblob_accounts as blobs  # noqa: E402
import objectstore_accounts as objects  # noqa: E402
import webharness as w  # noqa: E402
import objectstore_requests  # noqa: E402
from objectstore_requests import METHODS, SMALL, Dav, content, counted  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = blobs.PASSWORD
CONTAINER = blobs.CONTAINER
# Six files of 1 KiB kept by the uploads below, and half a file more.
QUOTA = 6 * SMALL + SMALL // 2


def kinds(asked):
    """Azurite's requests by what they are: listings, blob GETs, the rest by method."""
    found = {}
    for method, path in asked:
        what = "list" if method == "GET" and "comp=list" in path else method
        found[what] = found.get(what, 0) + 1
    return found


def measured(tree, store, action):
    """What action made the server send: /metrics' count by method and
    Azurite's requests by kind."""
    before = store.mark()
    sent = counted(tree, action)
    return sent, kinds(store.between(before, store.mark()))


def only(sent, **expected):
    """Whether the counts by method are exactly those expected (0 elsewhere)."""
    return all(sent[method] == expected.get(method, 0) for method in METHODS)


def container_files(store):
    """stored and theirs of the exclusive creates' check for the test's
    container."""

    def stored(path):
        return store.request("GET", "%s/%s" % (CONTAINER, blobs.blob_of(path.lstrip("/")))).body

    def theirs(path, data):
        made = store.request("PUT", "%s/%s" % (CONTAINER, blobs.blob_of(path.lstrip("/"))),
                             headers={"x-ms-blob-type": "BlockBlob"}, body=data)
        if made.status != 201:
            raise RuntimeError("the other client's blob was not made: %d" % made.status)

    return stored, theirs


def check_requests(results, tree, store, ports):
    ftp = h.login(tree.port, "acme", PASSWORD)
    transport, sftp = blobs.sftp_session(ports["sftp"], "acme")
    dav = Dav(ports["web"])
    ftp.mkd("sub")
    uploads = objectstore_requests.uploads_of(ftp, sftp, dav)
    written = {}
    number = 0
    try:
        for folder in ("", "/sub"):
            for protocol, put in uploads:
                for kind in ("new", "replacing"):
                    number += 1
                    path = "%s/%s.bin" % (folder, protocol.lower())
                    data = content(number)
                    sent, asked = measured(tree, store, put(path, data))
                    written[path] = data
                    what = "%s: a 1 KiB upload (%s, in %s)" % (protocol, kind, folder or "the top")
                    listings = 2 if folder else 1
                    results.check(what + " is one Put Blob and %d GET(s), counted by /metrics" % listings,
                                  only(sent, PUT=1, GET=listings), sent)
                    results.equal(what + ": the store was sent one Put Blob and %d listing(s)" % listings, asked,
                                  {"PUT": 1, "list": listings})
        for protocol, put in uploads:
            for what, path in objectstore_requests.REFUSED:
                results.check("%s: an upload %s is refused" % (protocol, what),
                              objectstore_requests.refused(put, path))
        left = store.names(CONTAINER, blobs.blob_of(""))
        results.check("the refused uploads made no blob", blobs.blob_of("sub") not in left and
                      not any(name.startswith(blobs.blob_of("none")) for name in left), left)
        objectstore_requests.check_exclusive(results, tree, sftp, dav, written, *container_files(store))
        for protocol, get in objectstore_requests.downloads_of(ftp, sftp, dav):
            for folder in ("", "/sub"):
                path = "%s/%s.bin" % (folder, protocol.split()[0].lower())
                received = []
                sent, asked = measured(tree, store, lambda: received.append(get(path)))
                what = "%s: a 1 KiB download (in %s)" % (protocol, folder or "the top")
                results.equal(what + " reads back what was written", received[0], written[path])
                results.check(what + " is one GET, counted by /metrics", only(sent, GET=1), sent)
                results.equal(what + ": the store was sent one GET of the blob", asked, {"GET": 1})
        # The folder's page tells it is there and is the listing's first;
        # PROPFIND asks what its name is by the listing of the names it
        # begins, then the folder's own date (its newest blob's, the page
        # of the blobs below it, the listing's first too: it holds them
        # all).
        acts = objectstore_requests.folder_listings(ftp, sftp, dav)
        for protocol, most in (("FTP MLSD", 1), ("SFTP READDIR", 1), ("WebDAV PROPFIND", 2)):
            names = []
            sent, asked = measured(tree, store, lambda: names.append(acts[protocol]()))
            results.equal("%s of a folder lists its files" % protocol, names[0], objectstore_requests.SUB_FILES)
            results.check("%s of a folder is %d listing(s), counted by /metrics, and nothing else" % (protocol, most),
                          asked == {"list": most} and only(sent, GET=most), (sent, asked))
        objectstore_requests.check_written_while_open(results, sftp)
        for path, data in written.items():
            direct = store.request("GET", "%s/%s" % (CONTAINER, blobs.blob_of(path.lstrip("/"))))
            results.equal("the store holds %s as written" % path, direct.body, data)
        results.equal("an upload past the quota's room is refused", h.store_code(ftp, "more.bin", b"m" * SMALL),
                      "552")
        results.equal("one within it is taken", h.store_code(ftp, "half.bin", b"h" * (SMALL // 2))[:1], "2")
    finally:
        dav.close()
        transport.close()
        ftp.close()


def main():
    reason = azurite.fetch()
    if reason:
        print("SKIP: " + reason)
        return 77
    options = s.parse_arguments()
    results = h.Results("azureblob_requests")
    tree = h.Tree(options, [h.Account("acme", PASSWORD, "/acme")], tls={})
    service = None
    folder = tempfile.mkdtemp(prefix="orva-azure-")
    try:
        with azurite.Azurite() as store:
            made = store.request("PUT", CONTAINER, {"restype": "container"})
            if made.status != 201:
                raise RuntimeError("the container was not made: %d %s" % (made.status, made.body[:300]))
            blobs.write_stores(options, tree, store, folder)
            ports = {"sftp": objects.write_sftp_port(tree)}
            objects.admin(options, tree, "account", "change", "acme", "--storage", "object:blob/acme/",
                          "--quota-bytes", str(QUOTA))
            service, ports["web"] = w.start(options, tree)
            # The admin API listens once the service is ready.
            s.wait_log(tree, 2000062, 1)
            results.run("requests", check_requests, results, tree, store, ports)
            results.equal("the service stops cleanly", service.stop(), 0)
            service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
        shutil.rmtree(folder, ignore_errors=True)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
