"""The deepest paths a session takes, run on the installed service's own
session threads, fit their stacks with room to spare: TLS handshakes (FTP's
AUTH TLS, WebDAV's HTTPS), SSH's key exchange and an SFTP session, WebDAV
requests whose XML bodies Xerces parses (nested a thousand deep), a listing
by a wildcard pattern as long as a command line may be, the web client's
pages. The clients stay connected while the service's threads are read, so
each thread's stack still holds every page it has touched: the resident
size of the mapping around its stack pointer (from /proc) is its
high-water mark."""

import base64
import ftplib
import os
import socket
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sftp"))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
import sftp_raw  # noqa: E402
import webclient  # noqa: E402

PASSWORD = "stack-pw"
# A thread may touch at most this share of its stack on any path.
MOST_USED_SHARE = 4
# A command line is at most 8 KiB: its longest wildcard pattern.
LONGEST_PATTERN = 8000
# About the longest pattern a listing matches (the whole path it makes,
# the home's own included, is at most 260 bytes).
LONGEST_NAME = 200


def stack_mappings(pid):
    """{(start, end): resident bytes} of every mapping of the process."""
    resident = {}
    current = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                start, end = (int(part, 16) for part in first.split("-"))
                current = (start, end)
            elif first == "Rss:" and current is not None:
                resident[current] = int(line.split()[1]) * 1024
    return resident


def thread_stacks(pid):
    """[(thread id, stack size, bytes touched)] of every thread of the
    process but its first (whose stack is the process's own) that waits in
    a system call, which is where an idle session's thread is."""
    mappings = stack_mappings(pid)
    found = []
    for tid in sorted(int(t) for t in os.listdir("/proc/%d/task" % pid)):
        if tid == pid:
            continue
        try:
            with open("/proc/%d/task/%d/syscall" % (pid, tid)) as f:
                fields = f.read().split()
        except OSError:
            continue  # gone meanwhile
        if len(fields) < 9:
            continue  # running: no stack pointer to read
        sp = int(fields[-2], 16)
        for (start, end), touched in mappings.items():
            if start <= sp < end:
                found.append((tid, end - start, touched))
                break
    return found


def nested_propfind(depth):
    """A PROPFIND body whose prop holds an element nested depth deep."""
    return ('<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop>'
            + "<D:x>" * depth + "</D:x>" * depth + "<D:getetag/></D:prop></D:propfind>").encode()


class KeptHttps:
    """One HTTPS connection kept open across requests, so that the session
    serving it stays."""

    def __init__(self, port):
        self.tls = h.tls_context().wrap_socket(socket.create_connection((h.HOST, port), timeout=s.WAIT),
                                               server_hostname="127.0.0.1")
        self.credentials = base64.b64encode(("deep:" + PASSWORD).encode()).decode()

    def status(self, method, path, body, headers=""):
        self.tls.sendall(("%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n"
                          "Content-Type: application/xml\r\nContent-Length: %d\r\n%s\r\n"
                          % (method, path, self.credentials, len(body), headers)).encode() + body)
        got = b""
        while b"\r\n\r\n" not in got:
            chunk = self.tls.recv(65536)
            if not chunk:
                return 0
            got += chunk
        head, _, rest = got.partition(b"\r\n\r\n")
        length, chunked = 0, False
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
            chunked = chunked or (name.strip().lower() == b"transfer-encoding" and b"chunked" in value)
        while (len(rest) < length) if not chunked else not rest.endswith(b"0\r\n\r\n"):
            chunk = self.tls.recv(65536)
            if not chunk:
                return 0
            rest += chunk
        return int(head.split(b" ", 2)[1])

    def close(self):
        self.tls.close()


def drive(results, ports):
    """Runs every path; answers the clients left connected."""
    kept = []
    ftp = h.login_tls(ports["ftp"], "deep", PASSWORD)
    kept.append(ftp)
    h.store(ftp, "/stored.txt", b"stored\n" * 100)
    results.equal("FTP over TLS: a file stored comes back", h.retrieve(ftp, "/stored.txt"), b"stored\n" * 100)
    # Stars and question marks in turn: a matcher that recursed a level per
    # unit would go deepest on this.
    for length in (LONGEST_NAME, LONGEST_PATTERN):
        listing = []
        try:
            ftp.retrlines("NLST " + ("*?" * length)[:length], listing.append)
            code = "226"
        except ftplib.all_errors as error:
            code = h.error_code(error)
        print("NLST of %d wildcards: %s, %d names" % (length, code, len(listing)))
        if length == LONGEST_NAME:
            results.equal("FTP: a pattern of %d wildcards lists the file" % length, listing, ["stored.txt"])
        else:
            results.check("FTP: a pattern of %d wildcards is answered" % length, code in ("450", "550", "501"), code)
    results.equal("FTP: the session still answers", h.reply_code(ftp, "NOOP"), "200")

    sftp = sftp_raw.Raw(ports["sftp"], "deep", PASSWORD, timeout=s.WAIT)
    kept.append(sftp)
    results.equal("SFTP: the session answers", sftp.request(sftp_raw.REALPATH, sftp_raw.text(".")).type,
                  sftp_raw.NAME)
    handle = sftp.handle("/stored.txt", sftp_raw.F_READ)
    results.equal("SFTP: a file is read", sftp.read(handle, 0, 7).type, sftp_raw.DATA)
    sftp.close_handle(handle)

    web = KeptHttps(ports["web"])
    kept.append(web)
    for depth in (10, 1000):
        status = web.status("PROPFIND", "/dav/", nested_propfind(depth), "Depth: 1\r\n")
        results.check("WebDAV: a PROPFIND nested %d deep is answered" % depth, status in (207, 400), str(status))
    curl = w.Curl(ports["web"], "deep", PASSWORD)
    lock = ('<?xml version="1.0" encoding="utf-8"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/>'
            '</D:lockscope><D:locktype><D:write/></D:locktype><D:owner>deep</D:owner></D:lockinfo>').encode()
    results.equal("WebDAV: a LOCK is granted", curl.status("LOCK", "/locked.txt", data=lock), 201)
    results.equal("WebDAV: a PUT is stored", curl.status("PUT", "/put.txt", data=b"put\n"), 201)
    client = webclient.ClientCurl(ports["web"])
    results.equal("the web client logs in", client.log_in("deep", PASSWORD)[0], 200)
    status, listing = client.listing("/")
    results.equal("the web client lists the home", status, 200)
    return kept


def check_stacks(results, service, ports):
    kept = drive(results, ports)
    try:
        stacks = thread_stacks(service.process.pid)
        results.check("the service's threads are read", len(stacks) > 0, "no thread found waiting")
        deepest = max(stacks, key=lambda one: one[2])
        sizes = sorted({size for _, size, _ in stacks})
        print("%d threads; stack sizes %s KiB; the deepest touched %d KiB of %d KiB (thread %d)"
              % (len(stacks), ", ".join(str(size >> 10) for size in sizes), deepest[2] >> 10, deepest[1] >> 10,
                 deepest[0]))
        for tid, size, touched in sorted(stacks, key=lambda one: -one[2])[:5]:
            print("  thread %d: %d KiB touched" % (tid, touched >> 10))
        crowded = ["thread %d: %d KiB of %d KiB" % (tid, touched >> 10, size >> 10)
                   for tid, size, touched in stacks if touched * MOST_USED_SHARE > size]
        results.check("no thread touched more than 1/%d of its stack" % MOST_USED_SHARE, not crowded,
                      "; ".join(crowded))
    finally:
        for client in kept:
            client.close()


def main():
    options = s.parse_arguments()
    results = h.Results("web_session_stacks")
    tree = h.Tree(options, [h.Account("deep", PASSWORD, "/deep")], tls={})
    service = None
    try:
        os.makedirs(os.path.join(tree.root, "deep"))
        sftp_port = h.free_port()
        service, web_port = w.start(options, tree, (("sftp-port", str(sftp_port)),))
        ports = {"ftp": tree.port, "web": web_port, "sftp": sftp_port}
        results.run("stacks", check_stacks, results, service, ports)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
