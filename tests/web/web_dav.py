"""WebDAV on the server's HTTPS port, with real clients, on the installed
server run as a service: curl (Basic login, PUT, GET with Range, PROPFIND,
MKCOL, MOVE, COPY, DELETE, LOCK and UNLOCK with If), rclone's webdav
remote (a tree copied up and back, compared by SHA-256) and cadaver (a
short session through its input). The records of each request are in the
log before its answer reaches the client, with the log's writes slowed;
/metrics counts WebDAV's sessions and transfers by the listener "webdav";
GET /sessions and session list show a WebDAV session, and session kill
ends it. Heads of many sizes follow one another on a kept connection, and
one too large is refused with 431; idle kept connections hold little
memory each."""

import base64
import hashlib
import http.client
import os
import random
import re
import shutil
import ssl
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from service_api import curl, curl_json  # noqa: E402

PASSWORD = "alice-pw"
DAV = "{DAV:}"
JAPANESE = "日本語のファイル.txt"


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def quoted(text):
    from urllib.parse import quote
    return quote(text, safe="/")


def propfind(client, path, depth="1", body=None):
    """(status, {href: {property: text}}) of a PROPFIND."""
    status, _, answer = client.run("PROPFIND", path, headers=["Depth: %s" % depth], data=body)
    found = {}
    if status == 207:
        for response in ET.fromstring(answer).findall(DAV + "response"):
            properties = {}
            for propstat in response.findall(DAV + "propstat"):
                if "200" not in (propstat.findtext(DAV + "status") or ""):
                    continue
                for prop in propstat.find(DAV + "prop"):
                    properties[prop.tag.replace(DAV, "")] = (prop.text or "") if len(prop) == 0 else \
                        "".join(child.tag.replace(DAV, "") for child in prop)
            found[response.findtext(DAV + "href")] = properties
    return status, found


def check_curl(results, tree, client):
    home = os.path.join(tree.root, "alice")
    local = os.path.join(tree.base, "local.bin")
    data = os.urandom(300000)
    with open(local, "wb") as f:
        f.write(data)
    results.equal("PUT of a new file", client.status("PUT", "/up.bin", upload=local), 201)
    results.equal("PUT over it", client.status("PUT", "/up.bin", upload=local), 204)
    results.equal("... stored whole", h.read_file(os.path.join(home, "up.bin")) == data, True)
    status, head, body = client.run("GET", "/up.bin")
    results.check("GET gives it back whole", status == 200 and body == data, status)
    status, head, body = client.run("GET", "/up.bin", headers=["Range: bytes=1000-1999"])
    results.check("GET of a range: 206 and its bytes", status == 206 and body == data[1000:2000], (status, head))
    results.equal("... its Content-Range", client.header(head, "Content-Range"), "bytes 1000-1999/300000")
    status, head, body = client.run("GET", "/up.bin", headers=["Range: bytes=-10"])
    results.check("GET of the last bytes", status == 206 and body == data[-10:], status)
    status, head, _ = client.run("GET", "/up.bin", headers=["Range: bytes=400000-"])
    results.check("GET past the end: 416", status == 416 and client.header(head, "Content-Range") == "bytes */300000",
                  head)
    status, head, body = client.run("HEAD", "/up.bin", extra=["-I"])
    results.check("HEAD: its length", status == 200 and client.header(head, "Content-Length") == "300000", head)

    results.equal("MKCOL", client.status("MKCOL", "/sub"), 201)
    results.equal("MKCOL again: 405", client.status("MKCOL", "/sub"), 405)
    results.equal("MKCOL where the folder above is missing: 409", client.status("MKCOL", "/none/sub"), 409)
    results.equal("PUT of a Japanese name", client.status("PUT", "/sub/" + quoted(JAPANESE), upload=local), 201)
    results.check("... on disk in UTF-8", os.path.exists(os.path.join(home, "sub", JAPANESE)))
    status, found = propfind(client, "/sub")
    href = "/dav/sub/" + quoted(JAPANESE).replace("%E3", "%E3")
    results.equal("PROPFIND depth 1: the folder and its file", sorted(found), sorted(["/dav/sub/", href]))
    results.equal("... the file's length", found.get(href, {}).get("getcontentlength"), "300000")
    results.equal("... the folder is a collection", found.get("/dav/sub/", {}).get("resourcetype"), "collection")
    status, found = propfind(client, "/up.bin", depth="0",
                             body=b'<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><D:getetag/>'
                                  b'<D:getcontentlength/><Z:x xmlns:Z="urn:z"/></D:prop></D:propfind>')
    results.check("PROPFIND depth 0 of some properties", status == 207 and
                  set(found.get("/dav/up.bin", {})) == {"getetag", "getcontentlength"}, found)
    results.equal("PROPFIND depth infinity: 403", client.status("PROPFIND", "/", headers=["Depth: infinity"]), 403)
    results.equal("PROPFIND of nothing: 404", client.status("PROPFIND", "/nothing", headers=["Depth: 0"]), 404)
    results.equal("a body with an entity: 400", client.status(
        "PROPFIND", "/", headers=["Depth: 0"],
        data=b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]>'
             b'<D:propfind xmlns:D="DAV:"><D:prop>&e;</D:prop></D:propfind>'), 400)
    status, _, body = client.run("PROPPATCH", "/up.bin", data=b'<D:propertyupdate xmlns:D="DAV:"><D:set><D:prop>'
                                 b'<Z:a xmlns:Z="urn:z">1</Z:a></D:prop></D:set></D:propertyupdate>')
    results.check("PROPPATCH: each property refused (403 in a 207)", status == 207 and b"403" in body, body)

    destination = "Destination: " + client.url("/sub/moved.bin")
    results.equal("MOVE", client.status("MOVE", "/up.bin", headers=[destination]), 201)
    results.check("... moved on disk", os.path.exists(os.path.join(home, "sub", "moved.bin")) and
                  not os.path.exists(os.path.join(home, "up.bin")))
    results.equal("COPY of a folder", client.status("COPY", "/sub", headers=["Destination: " + client.url("/copy")]),
                  201)
    results.check("... all it holds", h.read_file(os.path.join(home, "copy", JAPANESE)) == data)
    results.equal("COPY onto it with Overwrite F: 412", client.status(
        "COPY", "/sub", headers=["Destination: " + client.url("/copy"), "Overwrite: F"]), 412)
    results.equal("COPY to another host: 502", client.status(
        "COPY", "/sub", headers=["Destination: https://192.0.2.1/dav/x"]), 502)
    results.equal("COPY below a folder of its own: 403", client.status(
        "COPY", "/sub", headers=["Destination: " + client.url("/sub/inner")]), 403)
    results.equal("DELETE of a folder with what it holds", client.status("DELETE", "/copy"), 204)
    results.check("... gone", not os.path.exists(os.path.join(home, "copy")))
    results.equal("a name with an escaped slash: 400", client.status("GET", "/sub%2Fmoved.bin"), 400)
    results.equal("no password: 401", client.status("GET", "/sub/moved.bin", auth=False), 401)

    # Locks: a locked file is changed only with its token in an If header.
    lockinfo = (b'<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/></D:lockscope>'
                b'<D:locktype><D:write/></D:locktype><D:owner>the test</D:owner></D:lockinfo>')
    status, head, body = client.run("LOCK", "/sub/moved.bin", headers=["Timeout: Second-300", "Depth: 0"],
                                    data=lockinfo)
    token = (client.header(head, "Lock-Token") or "").strip("<>")
    results.check("LOCK: 200 and a token", status == 200 and token.startswith("opaquelocktoken:"), head)
    results.check("... its lockdiscovery names it", token.encode() in body, body)
    results.equal("a second LOCK: 423", client.status("LOCK", "/sub/moved.bin", data=lockinfo), 423)
    results.equal("PUT without the token: 423", client.status("PUT", "/sub/moved.bin", upload=local), 423)
    results.equal("DELETE of its folder without the token: 423", client.status("DELETE", "/sub"), 423)
    results.equal("PUT with a wrong token: 412", client.status(
        "PUT", "/sub/moved.bin", upload=local, headers=["If: (<opaquelocktoken:00000000-0000-4000-8000-000000000000>)"]),
        412)
    results.equal("PUT with the token in If", client.status("PUT", "/sub/moved.bin", upload=local,
                                                             headers=["If: (<%s>)" % token]), 204)
    status, _, body = client.run("PROPFIND", "/sub/moved.bin", headers=["Depth: 0"])
    results.check("PROPFIND shows the lock", status == 207 and token.encode() in body, body)
    results.equal("LOCK refresh with If", client.status("LOCK", "/sub/moved.bin", headers=["If: (<%s>)" % token]),
                  200)
    results.equal("UNLOCK with another token: 409", client.status(
        "UNLOCK", "/sub/moved.bin", headers=["Lock-Token: <opaquelocktoken:x>"]), 409)
    results.equal("UNLOCK", client.status("UNLOCK", "/sub/moved.bin", headers=["Lock-Token: <%s>" % token]), 204)
    results.equal("PUT once unlocked", client.status("PUT", "/sub/moved.bin", upload=local), 204)
    status, head, _ = client.run("LOCK", "/sub/new-by-lock.txt", data=lockinfo)
    results.check("LOCK of a name not there makes an empty file (201)",
                  status == 201 and os.path.getsize(os.path.join(home, "sub", "new-by-lock.txt")) == 0, status)
    token = (client.header(head, "Lock-Token") or "").strip("<>")
    client.status("UNLOCK", "/sub/new-by-lock.txt", headers=["Lock-Token: <%s>" % token])
    status, head, _ = client.run("OPTIONS", "/")
    results.check("OPTIONS: DAV 1, 2", status == 200 and client.header(head, "DAV") == "1, 2", head)


def rclone(tree, port, words):
    obscured = subprocess.run(["rclone", "obscure", PASSWORD], stdout=subprocess.PIPE, timeout=s.WAIT,
                              check=True).stdout.decode().strip()
    env = dict(os.environ, RCLONE_CONFIG_DAV_TYPE="webdav", RCLONE_CONFIG_DAV_URL="https://127.0.0.1:%d/dav/" % port,
               RCLONE_CONFIG_DAV_VENDOR="other", RCLONE_CONFIG_DAV_USER="alice", RCLONE_CONFIG_DAV_PASS=obscured,
               RCLONE_CONFIG=os.path.join(tree.base, "rclone.conf"))
    done = subprocess.run(["rclone", "--no-check-certificate", "--contimeout", "30s", "--timeout", "60s",
                           "--low-level-retries", "1", "--retries", "1"] + words,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT * 4, env=env)
    return done.returncode, done.stderr.decode(errors="replace")


def check_rclone(results, tree, port):
    up = os.path.join(tree.base, "tree-up")
    random.seed(7)
    files = {}
    for name in ["a.txt", "nested/b.bin", "nested/deeper/c.bin", "nested/" + JAPANESE, "space name.txt"]:
        path = os.path.join(up, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(os.urandom(random.choice([0, 1, 4096, 200000, 3 * 1024 * 1024])))
        files[name] = sha256(path)
    code, err = rclone(tree, port, ["copy", up, "dav:rtree"])
    results.equal("rclone copies a tree up (%s)" % err[-300:], code, 0)
    down = os.path.join(tree.base, "tree-down")
    code, err = rclone(tree, port, ["copy", "dav:rtree", down])
    results.equal("rclone copies it back (%s)" % err[-300:], code, 0)
    back = {name: sha256(os.path.join(down, name)) for name in files if os.path.exists(os.path.join(down, name))}
    results.equal("every file back, the same by SHA-256", back, files)
    code, err = rclone(tree, port, ["purge", "dav:rtree"])
    results.equal("rclone purges it (%s)" % err[-300:], code, 0)
    results.check("... gone from the home", not os.path.exists(os.path.join(tree.root, "alice", "rtree")))


def check_cadaver(results, tree, port):
    """A short session through cadaver's input: its certificate accepted,
    the password from a .netrc of the test's own."""
    home = os.path.join(tree.base, "cadaver-home")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, ".netrc"), "w") as f:
        f.write("machine 127.0.0.1 login alice password %s\n" % PASSWORD)
    os.chmod(os.path.join(home, ".netrc"), 0o600)
    local = os.path.join(home, "from-cadaver.txt")
    with open(local, "w") as f:
        f.write("written by cadaver\n")
    script = "y\nmkcol cad\ncd cad\nput %s\nls\nget from-cadaver.txt %s\nmove from-cadaver.txt moved.txt\nquit\n" % (
        local, os.path.join(home, "back.txt"))
    # On a terminal of its own (script's), as a person runs it: cadaver
    # asks there whether to accept the server's self-signed certificate.
    done = subprocess.run(["script", "-q", "-e", "-c", "cadaver https://127.0.0.1:%d/dav/" % port, "/dev/null"],
                          input=script.encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=s.WAIT, cwd=home,
                          env=dict(os.environ, HOME=home))
    out = done.stdout.decode(errors="replace")
    results.check("cadaver's session: the file up, listed and back",
                  h.read_file(os.path.join(home, "back.txt")) == b"written by cadaver\n" if
                  os.path.exists(os.path.join(home, "back.txt")) else False, out[-800:])
    results.check("... and moved", os.path.exists(os.path.join(tree.root, "alice", "cad", "moved.txt")), out[-800:])


def told(tree, line, code, *following):
    """The request's answer record (C1000005 with its status and method)
    is in the log, after the records following, as the log stands now."""
    records = tree.log_records()
    answers = [i for i, r in enumerate(records) if r.code == 1000005 and ("%d %s" % (code, line)) in r.message]
    if not answers:
        return False
    at = answers[-1]
    return all(any(r.code == c for r in records[:at]) for c in following)


def check_records_before_answer(results, tree, client, service):
    """Each request's records are written before its answer leaves: with
    the log's writes slowed, the log holds them the moment curl has its
    answer."""
    local = os.path.join(tree.base, "told.txt")
    with open(local, "wb") as f:
        f.write(b"told\n")
    with h.SlowLog(service.process.pid, os.path.realpath(tree.log_path), tree.base) as slow:
        results.check("strace holds the service's threads", h.wait_until(slow.holds_every_thread, s.WAIT),
                      slow.told()[-400:])
        steps = [
            ("PUT", 201, (2000100,), lambda: client.status("PUT", "/told.txt", upload=local)),
            ("GET", 200, (), lambda: client.status("GET", "/told.txt")),
            ("MKCOL", 201, (2000011,), lambda: client.status("MKCOL", "/told")),
            ("MOVE", 201, (2000016,), lambda: client.status(
                "MOVE", "/told.txt", headers=["Destination: " + client.url("/told/moved.txt")])),
            ("DELETE", 204, (2000012, 2000015), lambda: client.status("DELETE", "/told")),
        ]
        for method, code, following, step in steps:
            results.equal("%s answered" % method, step(), code)
            results.check("%s: its %d and then %s are in the log as it is read" % (
                method, code, ", ".join(str(c) for c in following)), told(tree, method, code, *following),
                tree.log_records()[-6:])
        results.check("the log's writes were slowed", slow.saw("C1000004"))


def keep_alive(port):
    """A client's connection kept open after one authenticated request."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=s.WAIT, context=context)
    import base64
    credentials = base64.b64encode(("alice:%s" % PASSWORD).encode()).decode()
    connection.request("OPTIONS", "/dav/", headers={"Authorization": "Basic " + credentials})
    answer = connection.getresponse()
    answer.read()
    return connection, answer.status


def check_sessions(results, tree, port):
    connection, status = keep_alive(port)
    try:
        results.equal("a kept connection's first answer", status, 200)
        _, listing = curl_json(tree, "GET", "/sessions")
        mine = [e for e in listing["sessions"] if e["account"] == "alice" and e["listener"] == "webdav"]
        results.equal("GET /sessions lists the WebDAV session", len(mine), 1)
        code, out, err = s.admin(tree, "session", "list")
        results.check("session list shows it", code == 0 and "webdav" in out, out + err)
        ended = s.log_count(tree, 2000060)
        code, out, err = s.admin(tree, "session", "kill", str(mine[0]["id"]) if mine else "0")
        results.check("session kill ends it (%s)" % err, code == 0, out)
        results.check("its end is recorded (2000060)", h.wait_until(lambda: s.log_count(tree, 2000060) > ended, s.WAIT))
        closed = False
        try:
            connection.request("OPTIONS", "/dav/")
            connection.getresponse().read()
        except (OSError, http.client.HTTPException):
            closed = True
        results.check("the client finds its connection closed", closed)
    finally:
        connection.close()


def check_heads(results, tree, port):
    """Heads of many sizes on one kept connection: each request's head is
    read whole whatever the one before it was, up to what browsers and
    common servers take (a field of 15 KB, 24 KB in all); a larger head is
    refused with 431 and the server goes on serving."""
    with open(os.path.join(tree.root, "alice", "heads.txt"), "wb") as f:
        f.write(b"heads\n")
    connection, status = keep_alive(port)
    results.equal("a kept connection's first answer", status, 200)
    credentials = "Basic " + base64.b64encode(("alice:%s" % PASSWORD).encode()).decode()
    # (what the head carries, its fields beyond the credentials)
    heads = (
        ("no more", {}),
        ("four cookies of 3.5 KB in one field", {"Cookie": "; ".join("c%d=%s" % (i, "v" * 3500) for i in range(4))}),
        ("24 KB in seven fields", {"X-Part-%d" % i: "p" * 3500 for i in range(7)}),
        ("a small one after the large", {"X-Small": "1"}),
        ("one field of 15 KB", {"X-Long": "w" * 15000}),
        ("forty fields", {"X-Field-%d" % i: "f" * 100 for i in range(40)}),
        ("a small one again", {}),
    )
    try:
        for name, fields in heads:
            try:
                connection.request("GET", "/dav/heads.txt", headers=dict(fields, Authorization=credentials))
                answer = connection.getresponse()
                got = (answer.status, answer.read())
            except (OSError, http.client.HTTPException) as e:
                got = repr(e)
            results.equal("kept connection, a head with %s" % name, got, (200, b"heads\n"))
    finally:
        connection.close()
    refused, _ = keep_alive_with(port, {"Cookie": "c=" + "x" * 65536})
    results.equal("a head of 64 KB is refused", refused, 431)
    results.equal("... and the next client is served", keep_alive_with(port, {})[0], 200)


def resident_kib(pid):
    """The process's proportional set size in KiB."""
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def sanitized(pid):
    """Whether the process runs under AddressSanitizer, whose redzones and
    quarantine hold several times a heap's own memory."""
    with open("/proc/%d/maps" % pid) as f:
        return any("libasan" in line for line in f)


def check_idle_memory(results, service, port):
    """Kept connections that answered a request and went idle each hold
    far less than a connection's former 512 KiB of request memory (about
    120 KiB here): a pool sized for bodies again, or a buffer kept after
    its request, shows in the figure."""
    warm = [keep_alive(port)[0] for _ in range(5)]
    for connection in warm:
        connection.close()
    count = 40
    before = resident_kib(service.process.pid)
    kept = []
    try:
        for _ in range(count):
            connection, status = keep_alive(port)
            kept.append(connection)
            if status != 200:
                break
        each = (resident_kib(service.process.pid) - before) / count
        if sanitized(service.process.pid):
            # The figure means nothing there: the connections are still kept.
            results.check("%d idle WebDAV connections kept (%.0f KiB each under the sanitizers)" % (count, each),
                          len(kept) == count)
        else:
            results.check("%d idle WebDAV connections hold under 256 KiB each (%.0f KiB)" % (count, each),
                          len(kept) == count and each < 256)
    finally:
        for connection in kept:
            connection.close()


def keep_alive_with(port, fields):
    """A fresh connection's answer (status, connection closed) to OPTIONS
    with these fields beside the credentials."""
    connection = None
    try:
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=s.WAIT, context=context)
        credentials = base64.b64encode(("alice:%s" % PASSWORD).encode()).decode()
        connection.request("OPTIONS", "/dav/", headers=dict(fields, Authorization="Basic " + credentials))
        answer = connection.getresponse()
        answer.read()
        return answer.status, answer.will_close
    except (OSError, http.client.HTTPException) as e:
        return repr(e), True
    finally:
        if connection is not None:
            connection.close()


def check_metrics(results, tree):
    code, text = curl(tree, "GET", "/metrics")
    results.equal("GET /metrics", code, 200)
    results.check("WebDAV's transfers by the listener webdav",
                  re.search(r'transfers_total\{[^}]*listener="webdav"[^}]*\} [1-9]', text) is not None,
                  "\n".join(line for line in text.splitlines() if "webdav" in line)[:2000])
    results.check("... and its logins", re.search(r'logins_total\{[^}]*listener="webdav"', text) is not None)


def check_status(results, tree, port):
    status, out, err = s.admin(tree, "status")
    results.check("status names the web listener with its port",
                  status == 0 and re.search(r"^listeners: .*\bweb on port %d\b" % port, out, re.M), out + err)


def main():
    for program in ("curl", "rclone", "cadaver", "strace"):
        if shutil.which(program) is None:
            print("%s is missing" % program)
            return 77
    options = s.parse_arguments()
    results = h.Results("web_dav")
    # Room for the idle connections the memory check keeps at once.
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], tls={}, user_number=60)
    service = None
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        service, port = w.start(options, tree)
        client = w.Curl(port, "alice", PASSWORD)
        results.run("curl", check_curl, results, tree, client)
        results.run("rclone", check_rclone, results, tree, port)
        results.run("cadaver", check_cadaver, results, tree, port)
        results.run("records before the answer", check_records_before_answer, results, tree, client, service)
        results.run("sessions", check_sessions, results, tree, port)
        results.run("heads", check_heads, results, tree, port)
        results.run("idle memory", check_idle_memory, results, service, port)
        results.run("metrics", check_metrics, results, tree)
        results.run("status", check_status, results, tree, port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
