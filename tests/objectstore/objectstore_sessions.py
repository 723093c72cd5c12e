"""Sessions of an account whose files are in an S3 object store (a real
one: Ceph's radosgw, cephgateway.py) in the installed server run as a
service, against real clients of three protocols (ftplib, paramiko, curl
and a kept HTTPS connection for WebDAV):

- what the acts do reaches the hooks with the object's place as its disk
  path, "s3://bucket/prefix/key", the same through FTP, SFTP and WebDAV
  (mkdir, the upload's pre-hook and its event, rename, delete, rmdir); an
  account of the local disk's gets the file's path there, as before;
- logged-in sessions of every protocol go on across edits that leave the
  account's files where they are (a setting of config.xml, another account
  added, the account's own quota): none is ended, none recorded as ended;
- the account's rights and quota edited reach each session at its next
  request (an upload denied, then one past a lowered quota refused), the
  session going on;
- a protocol taken from the account ends its sessions of that protocol
  alone; an edit that gives the account another prefix ends each of them,
  with its record (2000060);
- logins one after the other reuse the server's connections to the store
  rather than opening (and closing) one each."""

import base64
import http.client
import io
import json
import os
import ssl
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
import cephgateway  # noqa: E402
import objectstore_accounts as objects  # noqa: E402
import server_hooks as hooks  # noqa: E402
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = objects.PASSWORD
BUCKET = objects.BUCKET
ACT_KINDS = ("mkdir", "upload", "rename", "delete", "rmdir")
ENDED = 2000060
LOGINS = 20
# The connections to a store the server keeps between its clients.
IDLE_KEPT = 8


def dav_session(port, user):
    """A WebDAV client's connection kept open after one authenticated
    request: one session while it lasts."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=s.WAIT, context=context)
    credentials = base64.b64encode(("%s:%s" % (user, PASSWORD)).encode()).decode()
    headers = {"Authorization": "Basic " + credentials}
    return connection, headers


def dav_status(session, method, path, extra=None, body=None):
    """The status of a request on the kept connection; 0 when the
    connection is gone."""
    connection, headers = session
    try:
        connection.request(method, "/dav" + path, body=body, headers=dict(headers, **(extra or {})))
        answer = connection.getresponse()
        answer.read()
        return answer.status
    except (OSError, http.client.HTTPException):
        return 0


# --- the acts, one folder a protocol -------------------------------------------


def acts_ftp(port, user, folder):
    with h.login(port, user, PASSWORD) as ftp:
        ftp.mkd(folder)
        ftp.storbinary("STOR %s/a.txt" % folder, io.BytesIO(b"ftp"))
        ftp.rename(folder + "/a.txt", folder + "/b.txt")
        ftp.delete(folder + "/b.txt")
        ftp.rmd(folder)


def acts_sftp(port, user, folder):
    transport, sftp = objects.sftp_session(port, user)
    try:
        sftp.mkdir(folder)
        sftp.putfo(io.BytesIO(b"sftp"), folder + "/a.txt")
        sftp.rename(folder + "/a.txt", folder + "/b.txt")
        sftp.remove(folder + "/b.txt")
        sftp.rmdir(folder)
    finally:
        transport.close()


def acts_dav(port, user, folder, upload):
    client = w.Curl(port, user, PASSWORD)
    statuses = [client.status("MKCOL", folder), client.status("PUT", folder + "/a.txt", upload=upload),
                client.status("MOVE", folder + "/a.txt", headers=["Destination: " + client.url(folder + "/b.txt")]),
                client.status("DELETE", folder + "/b.txt"), client.status("DELETE", folder)]
    if any(status not in (201, 204) for status in statuses):
        raise RuntimeError("WebDAV's acts answered %r" % statuses)


def check_disk_paths(results, tree, ports, recorded):
    """Every act's event and the upload's pre-hook name the place the
    storage keeps it: the object's location for the object-store account,
    the file's path on disk for the local one."""
    upload = os.path.join(tree.base, "upload.txt")
    with open(upload, "wb") as f:
        f.write(b"webdav")
    homes = {"acme": "s3://%s/site/acme/" % BUCKET, "plain": os.path.join(tree.root, "plain") + "/"}
    protocols = {"ftp": lambda user, folder: acts_ftp(tree.port, user, folder),
                 "sftp": lambda user, folder: acts_sftp(ports["sftp"], user, folder),
                 "webdav": lambda user, folder: acts_dav(ports["web"], user, folder, upload)}
    for user in homes:
        for protocol, act in protocols.items():
            act(user, "/%s-%s" % (protocol, user))
    wanted = len(homes) * len(protocols) * len(ACT_KINDS)
    h.wait_until(lambda: len(hooks.events_of(recorded["acts"])) >= wanted and
                 len(hooks.events_of(recorded["pre"])) >= len(homes) * len(protocols), h.PROCESS_TIMEOUT)
    acts = hooks.events_of(recorded["acts"])
    pre = hooks.events_of(recorded["pre"])
    for user, home in homes.items():
        for protocol in protocols:
            folder = "/%s-%s" % (protocol, user)
            mine = [e for e in acts if e.get("account") == user and e.get("path", "").startswith(folder)]
            results.equal("%s %s: every act reached the hook" % (protocol, user),
                          sorted(e.get("event") for e in mine), sorted(ACT_KINDS))
            # A rename's disk path is its old name's.
            results.equal("%s %s: each act's disk path is where the storage keeps its path" % (protocol, user),
                          [(e.get("event"), e.get("disk_path")) for e in mine],
                          [(e.get("event"), home + e.get("path", "")[1:]) for e in mine])
            asked = [e.get("disk_path") for e in pre if e.get("account") == user and
                     e.get("path") == folder + "/a.txt"]
            results.equal("%s %s: the upload's pre-hook names the same place" % (protocol, user),
                          asked, [home + folder[1:] + "/a.txt"])


def open_sessions(tree, ports):
    """A logged-in session of each protocol for acme, each one request in."""
    ftp = h.login(tree.port, "acme", PASSWORD)
    transport, sftp = objects.sftp_session(ports["sftp"], "acme")
    dav = dav_session(ports["web"], "acme")
    ftp.nlst()
    sftp.listdir("/")
    dav_status(dav, "PROPFIND", "/", {"Depth": "0"})
    # The same connection from now on: http.client would open a new one
    # (a new session) in place of one the server closed.
    dav[0].auto_open = 0
    return ftp, (transport, sftp), dav


def still_serve(ftp, sftp, dav):
    """What each session answers to a listing: {protocol: True} for one
    that still serves, else what failed."""
    answers = {}
    try:
        ftp.nlst("/")
        answers["ftp"] = True
    except Exception as error:  # noqa: BLE001 - any failure is the finding
        answers["ftp"] = repr(error)
    try:
        sftp[1].listdir("/")
        answers["sftp"] = True
    except Exception as error:  # noqa: BLE001
        answers["sftp"] = repr(error)
    status = dav_status(dav, "PROPFIND", "/", {"Depth": "0"})
    answers["webdav"] = True if status == 207 else "status %d" % status
    return answers


def serving(answers):
    """The protocols whose sessions still serve, of still_serve's answers."""
    return sorted(protocol for protocol, answer in answers.items() if answer is True)


def uploads(ftp, sftp, name, data):
    """Whether an upload of the FTP and the SFTP session is taken:
    {protocol: bool}."""
    taken = {"ftp": h.store_code(ftp, "/ftp-" + name, data) == "226"}
    try:
        sftp[1].putfo(io.BytesIO(data), "/sftp-" + name)
        taken["sftp"] = True
    except IOError:
        taken["sftp"] = False
    return taken


def check_edits(results, tree, ports):
    ftp, sftp, dav = open_sessions(tree, ports)
    try:
        ended = s.log_count(tree, ENDED)
        edits = [("settings", "set", "max-sessions", "50"),
                 ("account", "add", "other", "--dir", "/other", "--password-stdin"),
                 ("account", "change", "acme", "--quota-bytes", "100M")]
        everyone = ["ftp", "sftp", "webdav"]
        for words in edits:
            # The edit's revocation runs before the admin command is
            # answered: a session it ended is ended by then.
            status, out, err = s.admin(tree, *words, password=PASSWORD + "\n")
            results.equal("%s (%s)" % (" ".join(words[:3]), err.strip()), status, 0)
            answers = still_serve(ftp, sftp, dav)
            results.check("every session goes on after %s" % " ".join(words[:3]), serving(answers) == everyone,
                          answers)
        results.equal("no session recorded as ended", s.log_count(tree, ENDED), ended)

        # The account's rights and quota reach each session at its next
        # request. WebDAV is asked by MKCOL and a PUT of a file under the
        # quota: an HTTP server answers a refused PUT before its body and
        # closes the connection, which would end the session for HTTP's
        # sake.
        both = {"ftp": True, "sftp": True}
        refused = {"ftp": False, "sftp": False}
        results.equal("uploads are taken before", uploads(ftp, sftp, "before.txt", b"before"), both)
        status, out, err = s.admin(tree, "account", "change", "acme", "--deny", "upload,mkdir")
        results.equal("account change --deny upload,mkdir (%s)" % err.strip(), status, 0)
        results.equal("uploads denied at the next request", uploads(ftp, sftp, "denied.txt", b"denied"), refused)
        results.equal("WebDAV's MKCOL denied at the next request", dav_status(dav, "MKCOL", "/denied"), 403)
        answers = still_serve(ftp, sftp, dav)
        results.check("every session goes on after --deny", serving(answers) == everyone, answers)
        status, out, err = s.admin(tree, "account", "change", "acme", "--deny", "none", "--quota-bytes", "1K")
        results.equal("account change --deny none --quota-bytes 1K (%s)" % err.strip(), status, 0)
        results.equal("an upload past the lowered quota refused at the next request",
                      uploads(ftp, sftp, "big.bin", b"x" * 4096), refused)
        results.equal("a small upload is taken", uploads(ftp, sftp, "small.txt", b"s"), both)
        results.equal("WebDAV's MKCOL allowed again", dav_status(dav, "MKCOL", "/allowed"), 201)
        answers = still_serve(ftp, sftp, dav)
        results.check("every session goes on after the quota", serving(answers) == everyone, answers)
        results.equal("still no session recorded as ended", s.log_count(tree, ENDED), ended)

        # A protocol taken away ends the sessions of that protocol alone.
        status, out, err = s.admin(tree, "account", "change", "acme", "--protocols", "ftp")
        results.equal("account change --protocols ftp (%s)" % err.strip(), status, 0)
        results.check("the SFTP and WebDAV sessions' ends are recorded",
                      h.wait_until(lambda: s.log_count(tree, ENDED) >= ended + 2, s.WAIT),
                      [r.message for r in tree.log_records() if r.code == ENDED])
        answers = still_serve(ftp, sftp, dav)
        results.check("the FTP session alone goes on", serving(answers) == ["ftp"], answers)

        status, out, err = s.admin(tree, "account", "change", "acme", "--storage", "object:main/moved/")
        results.equal("the account's storage changed (%s)" % err.strip(), status, 0)
        results.check("the FTP session's end is recorded",
                      h.wait_until(lambda: s.log_count(tree, ENDED) >= ended + 3, s.WAIT),
                      [r.message for r in tree.log_records() if r.code == ENDED])
        records = [r.message for r in tree.log_records() if r.code == ENDED][ended:]
        results.check("the records name the account", all("acme" in m for m in records), records)
        answers = still_serve(ftp, sftp, dav)
        results.check("no session serves any more", serving(answers) == [], answers)
    finally:
        ftp.close()
        sftp[0].close()
        dav[0].close()


def closed_toward(port):
    """The sockets this machine closed toward the port that wait out their
    end (TIME-WAIT): one for each connection a client closed."""
    done = subprocess.run(["ss", "-Htan", "state", "time-wait", "dst", "127.0.0.1:%d" % port],
                          stdout=subprocess.PIPE, timeout=s.WAIT, check=True)
    return set(line.split()[-2] for line in done.stdout.decode().splitlines() if line.strip())


def check_connections_kept(results, tree, gateway):
    """Logins one after the other reuse the connections to the store kept
    between them (at most IDLE_KEPT) rather than opening and closing one
    each."""
    before = closed_toward(gateway.port)
    for _ in range(LOGINS):
        ftp = h.login(tree.port, "acme", PASSWORD)
        ftp.nlst()
        ftp.quit()
    closed = closed_toward(gateway.port) - before
    results.check("%d logins closed no more connections to the store than are kept" % LOGINS,
                  len(closed) <= IDLE_KEPT, sorted(closed))


def main():
    reason = cephgateway.missing()
    if reason:
        print("SKIP: " + reason)
        return 77
    options = s.parse_arguments()
    results = h.Results("objectstore_sessions")
    tree = h.Tree(options, [h.Account(name, PASSWORD, "/" + name) for name in ("acme", "plain")], tls={})
    service = None
    folder = os.path.join(tree.base, "stores")
    recorded = {"acts": os.path.join(tree.base, "acts"), "pre": os.path.join(tree.base, "pre")}
    for made in [folder, os.path.join(tree.root, "plain")] + list(recorded.values()):
        os.makedirs(made)
    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + BUCKET)
            objects.write_stores(options, tree, gateway, folder)
            ports = {"sftp": objects.write_sftp_port(tree)}
            objects.admin(options, tree, "account", "change", "acme", "--storage", "object:main/acme/")
            objects.admin(options, tree, "hooks", "add", "--events", ",".join(ACT_KINDS), "--command",
                          hooks.script(recorded["acts"], "record.py", hooks.RECORDER))
            objects.admin(options, tree, "hooks", "add", "--pre", "upload", "--command",
                          hooks.script(recorded["pre"], "record.py", hooks.RECORDER))
            service, ports["web"] = w.start(options, tree)
            # The admin API listens once the service is ready.
            s.wait_log(tree, 2000062, 1)
            results.run("disk paths", check_disk_paths, results, tree, ports, recorded)
            results.run("connections kept", check_connections_kept, results, tree, gateway)
            results.run("edits", check_edits, results, tree, ports)
            results.equal("the service stops cleanly", service.stop(), 0)
            service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
