"""Azure Blob Storage for the tests of accounts in a container: Azurite's
blob service (npm's azurite, fetched once into a cache as the console's
tests fetch axe-core), started on a loopback port in a temporary folder
and stopped, by its id, with the test.

    with azurite.Azurite() as store:
        store.request("PUT", "orva", {"restype": "container"})
        ... store.endpoint, store.account, store.key

Its requests are signed here by a Shared Key of this file's own (Python's
hmac), apart from the server's: what one signs wrongly the other does not
hide. fetch() says why Azurite cannot be had (the test then skips)."""

import base64
import datetime
import hashlib
import hmac
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

FOLDER = os.path.join(os.path.expanduser("~"), ".cache", "orva-azurite")
PROGRAM = os.path.join(FOLDER, "node_modules", ".bin", "azurite-blob")
# Azurite's development account and the key it publishes for it.
ACCOUNT = "devstoreaccount1"
KEY = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw=="
VERSION = "2020-10-02"
START_SECONDS = 120
READY = "successfully listens"
# Where the fixture's marks are asked for (a container that is not there).
MARK_CONTAINER = "orva-marks"
# A request as Azurite's debug log tells it.
REQUEST_LINE = re.compile(r"RequestMethod=(\S+) RequestURL=(\S+)")


def fetch():
    """Azurite installed into the cache when it is not there: "" when it
    is, else why not."""
    if os.path.exists(PROGRAM):
        return ""
    if shutil.which("npm") is None:
        return "npm is not installed (scripts/deps installs it)"
    os.makedirs(FOLDER, exist_ok=True)
    done = subprocess.run(["npm", "install", "--no-save", "--no-audit", "--no-fund", "--prefix", FOLDER, "azurite@3"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    if done.returncode != 0 or not os.path.exists(PROGRAM):
        return "azurite could not be installed by npm: " + done.stdout.decode(errors="replace")[-2000:]
    return ""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def string_to_sign(method, path, query, headers, length):
    standard = ("content-encoding", "content-language", "content-length", "content-md5", "content-type", "date",
                "if-modified-since", "if-match", "if-none-match", "if-unmodified-since", "range")
    lowered = {name.lower(): value.strip() for name, value in headers.items()}
    lines = [method]
    for name in standard:
        if name == "content-length":
            lines.append(str(length) if length else "")
        else:
            lines.append(lowered.get(name, ""))
    text = "\n".join(lines) + "\n"
    text += "".join("%s:%s\n" % (name, lowered[name]) for name in sorted(lowered) if name.startswith("x-ms-"))
    text += "/" + ACCOUNT + path
    for name in sorted(query):
        text += "\n%s:%s" % (name.lower(), query[name])
    return text


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        # An email.message.Message: its names are asked for in any case.
        self.headers = headers
        self.body = body


class Azurite:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="orva-azurite-")
        self.port = free_port()
        self.endpoint = "http://127.0.0.1:%d/%s" % (self.port, ACCOUNT)
        self.account = ACCOUNT
        self.key = KEY
        self.process = None
        self.output = []
        # Azurite's debug log: a line for each request it is sent.
        self.log = os.path.join(self.folder, "requests.log")

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self):
        self.process = subprocess.Popen(
            [PROGRAM, "--blobHost", "127.0.0.1", "--blobPort", str(self.port), "--location", self.folder,
             "--skipApiVersionCheck", "--debug", self.log],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True)
        ready = threading.Event()

        def drain():
            for line in self.process.stdout:
                self.output.append(line)
                if READY in line:
                    ready.set()
            ready.set()

        threading.Thread(target=drain, daemon=True).start()
        if not ready.wait(START_SECONDS) or self.process.poll() is not None:
            raise RuntimeError("azurite did not start: " + "".join(self.output[-20:]))

    def stop(self):
        """Azurite ended, by its id; started again by start() (its blobs,
        kept in its folder, stay)."""
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def request(self, method, path, query=None, headers=None, body=b"", key=None):
        """One request of the blob service, path below the account
        ("orva/a.txt"), signed with key (the account's by default)."""
        query = dict(query or {})
        headers = dict(headers or {})
        headers["x-ms-date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%a, %d %b %Y %H:%M:%S GMT")
        headers["x-ms-version"] = VERSION
        # urllib types a body it sends as a form when not told otherwise:
        # the type signed is the one sent.
        if method in ("PUT", "POST") and not any(name.lower() == "content-type" for name in headers):
            headers["Content-Type"] = "application/octet-stream"
        url_path = "/%s/%s" % (ACCOUNT, urllib.parse.quote(path, safe="/"))
        text = string_to_sign(method, url_path, query, headers, len(body))
        mac = hmac.new(base64.b64decode(key or self.key), text.encode("utf-8"), hashlib.sha256).digest()
        headers["Authorization"] = "SharedKey %s:%s" % (ACCOUNT, base64.b64encode(mac).decode())
        url = "http://127.0.0.1:%d%s" % (self.port, url_path)
        if query:
            url += "?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote)
        call = urllib.request.Request(url, data=body if method in ("PUT", "POST") else None, method=method,
                                      headers=headers)
        try:
            with urllib.request.urlopen(call, timeout=120) as answer:
                return Answer(answer.status, answer.headers, answer.read())
        except urllib.error.HTTPError as error:
            return Answer(error.code, error.headers, error.read())

    def names(self, container, prefix=""):
        """Every blob name below prefix, committed ones only (what anyone
        fetching the container sees)."""
        names = []
        marker = ""
        while True:
            query = {"restype": "container", "comp": "list", "prefix": prefix}
            if marker:
                query["marker"] = marker
            answer = self.request("GET", container, query)
            if answer.status != 200:
                raise RuntimeError("list blobs: %d %s" % (answer.status, answer.body[:300]))
            root = ET.fromstring(answer.body.lstrip(b"\xef\xbb\xbf"))
            names += [blob.findtext("Name") for blob in root.iter("Blob")]
            marker = root.findtext("NextMarker") or ""
            if not marker:
                return names

    def blocks(self, container, name):
        """The sizes of a blob's committed blocks and of its uncommitted
        ones (those a block list has not named: no part of any blob)."""
        answer = self.request("GET", "%s/%s" % (container, name), {"comp": "blocklist", "blocklisttype": "all"})
        if answer.status != 200:
            return [], []
        root = ET.fromstring(answer.body.lstrip(b"\xef\xbb\xbf"))

        def sizes(part):
            found = root.find(part)
            return [] if found is None else [int(block.findtext("Size")) for block in found.iter("Block")]

        return sizes("CommittedBlocks"), sizes("UncommittedBlocks")

    def requests(self):
        """Every request the store was sent so far, as (method, path and
        query as sent), in order."""
        sent = []
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    match = REQUEST_LINE.search(line)
                    if match:
                        parts = urllib.parse.urlsplit(match.group(2))
                        sent.append((match.group(1), parts.path + ("?" + parts.query if parts.query else "")))
        except FileNotFoundError:
            pass
        return sent

    def mark(self):
        """How many requests the store had been sent before this call: a
        request of the fixture's own, waited for in the log (which Azurite
        writes behind its answers, in the order it was sent them), so that
        every request before it is there too."""
        name = "orva-mark-%s" % os.urandom(8).hex()
        self.request("HEAD", "%s/%s" % (MARK_CONTAINER, name))
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            sent = self.requests()
            for at in range(len(sent) - 1, -1, -1):
                if sent[at][1].endswith("/" + name):
                    return at
            time.sleep(0.05)
        raise RuntimeError("azurite's log never told of the request " + name)

    def between(self, first, last):
        """The requests sent between two marks."""
        return self.requests()[first + 1:last]

    def connections(self):
        """The local ports of the TCP connections established to the store
        (from any process of this machine)."""
        ports = set()
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            try:
                with open(table) as f:
                    next(f)
                    for line in f:
                        fields = line.split()
                        local, remote, state = fields[1], fields[2], fields[3]
                        if state == "01" and int(remote.rsplit(":", 1)[1], 16) == self.port:
                            ports.add(int(local.rsplit(":", 1)[1], 16))
            except FileNotFoundError:
                pass
        return ports

    def properties(self, container, name):
        return self.request("HEAD", "%s/%s" % (container, name))
