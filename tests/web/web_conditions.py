"""HTTP's conditional requests and entity tags through WebDAV and the web
client, with curl, on a home on the local disk and on one in an object
store (Ceph's radosgw, tests/objectstore/cephgateway.py): every condition
held and failed (If-Match, If-None-Match with * for a name to be made
only, the dates before and after the file's time, If-Range stale and
fresh, the If header's tags), a same-length rewrite within one second
that changes the tag, a stale write refused with the file unchanged; and
what Office and Windows clients are given: OPTIONS at the server's root,
the quota's properties, a property of no namespace, a time set by
PROPPATCH. Without the Ceph packages the object store's half is skipped,
saying so."""

import email.utils
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "objectstore"))
import cephgateway  # noqa: E402
import webclient  # noqa: E402
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = "cond-pw"
BUCKET = "conditions"
QUOTA = 10 * 1024 * 1024
DAV = "{DAV:}"
STALE = '"0-0-0-0"'
SIZE = 4096


def start(tree, settings, changes):
    """The service with HTTPS on a free port: the settings set first (the
    store's among them), then the accounts changed (one may name the
    store)."""
    port = h.free_port()
    for key, value in (("web-port", str(port)),) + tuple(settings):
        code, _, err = s.admin(tree, "settings", "set", key, value)
        if code != 0:
            raise RuntimeError("settings set %s: %s" % (key, err))
    for words in changes:
        code, _, err = s.admin(tree, "account", "change", *words)
        if code != 0:
            raise RuntimeError("account change %s: %s" % (" ".join(words), err))
    notify = s.NotifySocket(tree.base)
    service = s.Service(tree, notify)
    notify.wait_for("READY=1")
    tree.notify = notify
    return service, port


def http_date(seconds):
    return email.utils.formatdate(seconds, usegmt=True)


def put(client, path, data, headers=()):
    """(status, ETag) of a PUT of data."""
    status, head, _ = client.run("PUT", path, headers=list(headers) + ["Expect:"], data=data)
    return status, client.header(head, "ETag")


def tag_of(client, path):
    """The ETag a HEAD answers ("" for none)."""
    _, head, _ = client.run("HEAD", path, extra=["-I"])
    return client.header(head, "ETag") or ""


def content(client, path):
    status, _, body = client.run("GET", path)
    return body if status == 200 else None


def check_tags(results, client, label):
    """Tags that change with every write, however soon and whatever the
    length; a write that names an older one is refused."""
    first = os.urandom(SIZE)
    status, given = put(client, "/tags.bin", first)
    tag = tag_of(client, "/tags.bin")
    results.check("%s: a PUT gives the new file's strong tag, as HEAD does" % label,
                  status == 201 and given == tag and tag and not tag.startswith("W/"), (status, given, tag))
    # Rewritten at once with as many bytes, until two writes fall in one
    # second (their Last-Modified the same): the tag changes all the same.
    same_second = False
    for attempt in range(20):
        _, head, _ = client.run("HEAD", "/tags.bin", extra=["-I"])
        before = client.header(head, "Last-Modified")
        data = os.urandom(SIZE)
        status, _ = put(client, "/tags.bin", data)
        _, head, _ = client.run("HEAD", "/tags.bin", extra=["-I"])
        rewritten = client.header(head, "ETag")
        results.check("%s: a same-length rewrite (%d) changes the tag" % (label, attempt),
                      status == 204 and rewritten and rewritten != tag, (status, tag, rewritten))
        tag = rewritten
        if client.header(head, "Last-Modified") == before:
            same_second = True
            break
    results.check("%s: two of the rewrites fell within one second" % label, same_second)
    kept = content(client, "/tags.bin")
    stale = STALE
    for name, headers in (("If-Match", ["If-Match: " + stale]), ("If header", ["If: ([%s])" % stale])):
        status, _ = put(client, "/tags.bin", os.urandom(SIZE), headers)
        results.equal("%s: a PUT with a stale tag in its %s: 412" % (label, name), status, 412)
        results.check("%s: ... the file unchanged" % label, content(client, "/tags.bin") == kept)
    status, _ = put(client, "/tags.bin", first, ["If: ([%s])" % tag])
    results.equal("%s: a PUT with the current tag in its If header" % label, status, 204)
    status, _ = put(client, "/tags.bin", kept, ["If-Match: " + tag_of(client, "/tags.bin")])
    results.equal("%s: a PUT with the current If-Match" % label, status, 204)


def check_conditions(results, client, label):
    """Each condition of each method, held and failed; a failed one changes
    nothing."""
    data = os.urandom(SIZE)
    status, _ = put(client, "/c.bin", data)
    tag = tag_of(client, "/c.bin")
    results.check("%s: the file to ask about, with its tag" % label, status == 201 and tag, (status, tag))
    status, head, _ = client.run("HEAD", "/c.bin", extra=["-I"])
    modified = email.utils.parsedate_to_datetime(client.header(head, "Last-Modified")).timestamp()
    at, before, after = http_date(modified), http_date(modified - 86400), http_date(modified + 86400)
    destination = "Destination: " + client.url("/c-copy.bin")
    proppatch = (b'<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:"><D:set><D:prop>'
                 b'<Z:a xmlns:Z="urn:z">1</Z:a></D:prop></D:set></D:propertyupdate>')
    lock = (b'<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/></D:lockscope>'
            b'<D:locktype><D:write/></D:locktype></D:lockinfo>')
    # (what, method, path, headers, body, status)
    table = [
        ("GET, If-Match of the tag", "GET", "/c.bin", ["If-Match: " + tag], None, 200),
        ("GET, If-Match stale", "GET", "/c.bin", ["If-Match: " + STALE], None, 412),
        ("GET, If-Match *", "GET", "/c.bin", ["If-Match: *"], None, 200),
        ("GET, If-None-Match of the tag", "GET", "/c.bin", ["If-None-Match: " + tag], None, 304),
        ("GET, If-None-Match stale", "GET", "/c.bin", ["If-None-Match: " + STALE], None, 200),
        ("HEAD, If-None-Match *", "HEAD", "/c.bin", ["If-None-Match: *"], None, 304),
        ("GET, If-Modified-Since its time", "GET", "/c.bin", ["If-Modified-Since: " + at], None, 304),
        ("GET, If-Modified-Since after", "GET", "/c.bin", ["If-Modified-Since: " + after], None, 304),
        ("GET, If-Modified-Since before", "GET", "/c.bin", ["If-Modified-Since: " + before], None, 200),
        ("GET, If-Unmodified-Since before", "GET", "/c.bin", ["If-Unmodified-Since: " + before], None, 412),
        ("GET, If-Unmodified-Since its time", "GET", "/c.bin", ["If-Unmodified-Since: " + at], None, 200),
        ("GET, a tag over the dates", "GET", "/c.bin", ["If-None-Match: " + STALE, "If-Modified-Since: " + after],
         None, 200),
        ("PUT, If-None-Match * of a file there", "PUT", "/c.bin", ["If-None-Match: *"], b"x", 412),
        ("PUT, If-None-Match of its tag", "PUT", "/c.bin", ["If-None-Match: " + tag], b"x", 412),
        ("PUT, If-Match * of a new name", "PUT", "/new1.bin", ["If-Match: *"], b"x", 412),
        ("PUT, If-Unmodified-Since before", "PUT", "/c.bin", ["If-Unmodified-Since: " + before], b"x", 412),
        ("DELETE, If-Match stale", "DELETE", "/c.bin", ["If-Match: " + STALE], None, 412),
        ("DELETE, If-Unmodified-Since before", "DELETE", "/c.bin", ["If-Unmodified-Since: " + before], None, 412),
        ("MOVE, If-Match stale", "MOVE", "/c.bin", ["If-Match: " + STALE, destination], None, 412),
        ("COPY, If-None-Match of the tag", "COPY", "/c.bin", ["If-None-Match: " + tag, destination], None, 412),
        ("PROPPATCH, If-Match stale", "PROPPATCH", "/c.bin", ["If-Match: " + STALE], proppatch, 412),
        ("LOCK, If-Match stale", "LOCK", "/c.bin", ["If-Match: " + STALE], lock, 412),
        ("LOCK of a new name, If-Match *", "LOCK", "/new2.bin", ["If-Match: *"], lock, 412),
    ]
    for what, method, path, headers, body, expected in table:
        extra = ["-I"] if method == "HEAD" else []
        status, head, _ = client.run(method, path, headers=headers + ["Expect:"], data=body, extra=extra)
        results.equal("%s: %s" % (label, what), status, expected)
        if expected == 304:
            results.equal("%s: ... the 304 names the tag" % label, client.header(head, "ETag"), tag)
    results.check("%s: no failed condition changed anything" % label,
                  content(client, "/c.bin") == data and client.status("HEAD", "/c-copy.bin", extra=["-I"]) == 404 and
                  client.status("HEAD", "/new1.bin", extra=["-I"]) == 404 and
                  client.status("HEAD", "/new2.bin", extra=["-I"]) == 404)
    status, _ = put(client, "/new3.bin", b"made once", ["If-None-Match: *"])
    results.equal("%s: PUT, If-None-Match * of a new name: made" % label, status, 201)
    results.equal("%s: ... and not made twice" % label,
                  put(client, "/new3.bin", b"made twice", ["If-None-Match: *"])[0], 412)
    results.equal("%s: DELETE, If-Match of the tag" % label,
                  client.status("DELETE", "/new3.bin", headers=["If-Match: " + tag_of(client, "/new3.bin")]),
                  204)

    # A resumed download: a part of the version the client has, else the
    # whole of the new one.
    status, head, body = client.run("GET", "/c.bin", headers=["Range: bytes=10-19", "If-Range: " + tag])
    results.check("%s: If-Range of the tag: 206 and the part" % label, status == 206 and body == data[10:20],
                  (status, len(body)))
    status, head, body = client.run("GET", "/c.bin", headers=["Range: bytes=10-19", "If-Range: " + at])
    results.check("%s: If-Range of its time: 206" % label, status == 206 and body == data[10:20], status)
    rewritten = os.urandom(SIZE)
    put(client, "/c.bin", rewritten)
    for what, condition in (("a stale tag", tag), ("an earlier time", before)):
        status, head, body = client.run("GET", "/c.bin", headers=["Range: bytes=10-19", "If-Range: " + condition])
        results.check("%s: If-Range of %s: 200 and the whole new file" % (label, what),
                      status == 200 and body == rewritten and client.header(head, "Content-Range") is None,
                      (status, len(body)))


def check_web_client(results, port, user, label):
    """The web client's downloads and uploads take the same conditions."""
    client = webclient.ClientCurl(port)
    status, _ = client.log_in(user, PASSWORD)
    results.equal("%s: the web client logs in" % label, status, 200)
    data = os.urandom(SIZE)
    status, head, _ = client.run("PUT", "/api/files/web.bin", headers=["Expect:"], data=data)
    tag = client.header(head, "ETag") or ""
    results.check("%s: the web client's upload gives a tag" % label, status == 201 and tag, (status, head))
    status, _, _ = client.run("PUT", "/api/files/web.bin", headers=["If-Match: " + STALE, "Expect:"],
                              data=os.urandom(SIZE))
    results.equal("%s: the web client's upload over a stale tag: 412" % label, status, 412)
    status, _, body = client.run("GET", "/api/files/web.bin", headers=["Range: bytes=0-9", "If-Range: " + STALE])
    results.check("%s: the web client's resumed download of a stale tag: the whole file" % label,
                  status == 200 and body == data, status)
    status, _, body = client.run("GET", "/api/files/web.bin", headers=["Range: bytes=0-9", "If-Range: " + tag])
    results.check("%s: ... of the current tag: the part" % label, status == 206 and body == data[:10], status)
    return client


def propstats(body):
    """{property: status text} of a one-response multistatus."""
    found = {}
    for propstat in ET.fromstring(body).iter(DAV + "propstat"):
        code = propstat.findtext(DAV + "status") or ""
        for prop in propstat.find(DAV + "prop"):
            found[prop.tag] = code.split(" ")[1] if " " in code else code
    return found


def check_office(results, client, port, label, local_home):
    """OPTIONS at the root, the quota's properties, no namespace, times."""
    anonymous = w.Curl(port, None, None)
    command = ["curl", "-sS", "-k", "--max-time", str(int(s.WAIT)), "-X", "OPTIONS", "-D", "-", "-o", "-",
               "https://127.0.0.1:%d/" % port]
    status, head, _ = w.answer_of(command)
    results.check("OPTIONS at the server's root: the DAV classes and MS-Author-Via",
                  status == 200 and "2" in (anonymous.header(head, "DAV") or "") and
                  anonymous.header(head, "MS-Author-Via") == "DAV", head)
    status, head, _ = client.run("OPTIONS", "/")
    results.check("%s: OPTIONS at the DAV root" % label, status == 200 and client.header(head, "DAV"), head)

    asked = (b'<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><D:quota-available-bytes/>'
             b'<D:quota-used-bytes/><odd xmlns=""/></D:prop></D:propfind>')
    status, _, body = client.run("PROPFIND", "/", headers=["Depth: 0"], data=asked)
    try:
        found = propstats(body)
    except ET.ParseError as error:
        found = {"not well-formed": str(error)}
    results.equal("%s: PROPFIND of a property of no namespace: well-formed, 404" % label, found.get("odd"), "404")
    return status, found


def check_times(results, client, label, settable, disk_path):
    """A time set by PROPPATCH, as Windows sets it after an upload."""
    put(client, "/timed.bin", b"timed")
    when = 1500000000
    body = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:Z="urn:schemas-microsoft-com:">'
            '<D:set><D:prop><Z:Win32LastModifiedTime>%s</Z:Win32LastModifiedTime>'
            '<Z:Win32FileAttributes>00000020</Z:Win32FileAttributes><plain xmlns="">1</plain></D:prop></D:set>'
            '</D:propertyupdate>' % http_date(when)).encode()
    status, _, answer = client.run("PROPPATCH", "/timed.bin", data=body)
    try:
        found = propstats(answer)
    except ET.ParseError as error:
        found = {"not well-formed": str(error)}
    time_status = found.get("{urn:schemas-microsoft-com:}Win32LastModifiedTime")
    results.check("%s: PROPPATCH: the time %s, the rest refused, well-formed" % (label, "kept" if settable else
                                                                                   "refused"),
                  status == 207 and time_status == ("200" if settable else "403") and
                  found.get("{urn:schemas-microsoft-com:}Win32FileAttributes") == "403" and found.get("plain") == "403",
                  found)
    if settable:
        results.equal("%s: ... the file's modification time set" % label, modified(client, disk_path), when)
        body = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:"><D:set><D:prop><D:getlastmodified>%s'
                '</D:getlastmodified></D:prop></D:set></D:propertyupdate>' % http_date(when + 60)).encode()
        status, _, answer = client.run("PROPPATCH", "/timed.bin", data=body)
        results.check("%s: PROPPATCH of getlastmodified" % label,
                      status == 207 and modified(client, disk_path) == when + 60, answer)


def modified(client, disk_path):
    """The timed file's modification time: the disk's own on a local home,
    what PROPFIND shows of it on an object store (kept in its metadata)."""
    if disk_path is not None:
        return int(os.stat(disk_path).st_mtime)
    asked = b'<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><D:getlastmodified/></D:prop></D:propfind>'
    _, _, body = client.run("PROPFIND", "/timed.bin", headers=["Depth: 0"], data=asked)
    shown = ET.fromstring(body).findtext(".//" + DAV + "getlastmodified")
    return int(email.utils.parsedate_to_datetime(shown).timestamp()) if shown else None


def check_local(results, tree, port):
    client = w.Curl(port, "local", PASSWORD)
    check_conditions(results, client, "local")
    check_tags(results, client, "local")
    check_web_client(results, port, "local", "local")
    status, found = check_office(results, client, port, "local", os.path.join(tree.root, "local"))
    results.check("local: the quota's properties of an account with a quota",
                  status == 207 and found.get(DAV + "quota-used-bytes") == "200" and
                  found.get(DAV + "quota-available-bytes") == "200", found)
    check_times(results, client, "local", True, os.path.join(tree.root, "local", "timed.bin"))
    plain = w.Curl(port, "plain", PASSWORD)
    status, _, body = plain.run("PROPFIND", "/", headers=["Depth: 0"],
                                data=b'<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop>'
                                     b'<D:quota-used-bytes/></D:prop></D:propfind>')
    results.equal("local: no quota, no quota property (404)", propstats(body).get(DAV + "quota-used-bytes"), "404")


def check_objects(results, port):
    client = w.Curl(port, "objects", PASSWORD)
    check_conditions(results, client, "object store")
    check_tags(results, client, "object store")
    web = check_web_client(results, port, "objects", "object store")
    status, _, _ = web.run("PUT", "/api/files/web.bin", headers=["Upload-Offset: 5", "Expect:"], data=b"rest")
    results.equal("object store: a resumed upload, which the store cannot: 501", status, 501)
    check_office(results, client, port, "object store", None)
    # The store keeps a time set in the object's metadata.
    check_times(results, client, "object store", True, None)


def main():
    options = s.parse_arguments()
    results = h.Results("web_conditions")
    names = ("local", "plain", "objects")
    tree = h.Tree(options, [h.Account(name, PASSWORD, "/" + name) for name in names], tls={})
    for name in names:
        os.makedirs(os.path.join(tree.root, name), exist_ok=True)
    reason = cephgateway.missing()
    gateway = None
    service = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        settings = ()
        if reason:
            print("the object store's half skipped: " + reason, flush=True)
        else:
            gateway = cephgateway.Gateway()
            try:
                gateway.start()
            except BaseException:
                gateway.stop()
                gateway = None
                raise
            gateway.s3cmd("mb", "s3://" + BUCKET)
            keys = os.path.join(tree.base, "main.keys")
            with open(keys, "w") as f:
                f.write("access_key = %s\nsecret_key = %s\n" % (gateway.access_key, gateway.secret_key))
            os.chmod(keys, 0o600)
            settings = (("object-store.main.endpoint", gateway.endpoint), ("object-store.main.bucket", BUCKET),
                        ("object-store.main.prefix", "site/"), ("object-store.main.credentials", keys))
        changes = [("local", "--quota-bytes", str(QUOTA))]
        if gateway is not None:
            changes.append(("objects", "--storage", "object:main/objects/"))
        service, port = start(tree, settings, changes)
        results.run("local home", check_local, results, tree, port)
        if gateway is not None:
            results.run("object store home", check_objects, results, port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        if gateway is not None:
            gateway.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
