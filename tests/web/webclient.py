"""Shared helpers of the web client's tests: curl against its API below
/app/api with a cookie jar of its own (the browser's part: the session's
cookie, the token changing requests carry)."""

import json
import os
import subprocess
import tempfile

import webharness as w
from webharness import s


class ClientCurl:
    """One browser's worth of the web client: its cookie jar and token."""

    def __init__(self, port, source=None):
        self.port, self.source = port, source
        self.folder = tempfile.mkdtemp(prefix="orva-webclient-")
        self.jar = os.path.join(self.folder, "cookies.txt")
        self.token = None

    def url(self, route):
        return "https://127.0.0.1:%d/app%s" % (self.port, route)

    def run(self, method, route, headers=(), data=None, upload=None, output=None, token=True, extra=()):
        """(status, headers as text, body as bytes); status 0 when curl got
        no answer."""
        command = ["curl", "-sS", "-k", "--max-time", str(int(s.WAIT)), "-X", method, "-D", "-", "-o",
                   output or "-", "-b", self.jar, "-c", self.jar]
        if method == "HEAD":
            command[command.index("-X"):command.index("-X") + 2] = ["-I"]
        if token and self.token is not None:
            command += ["-H", "X-Orva-Token: " + self.token]
        if self.source is not None:
            command += ["--interface", self.source]
        for header in headers:
            command += ["-H", header]
        if data is not None:
            command += ["--data-binary", "@-"]
        if upload is not None:
            command += ["-T", upload]
        command += list(extra) + [self.url(route)]
        done = subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT)
        if done.returncode != 0:
            return 0, "", done.stderr
        head, _, body = done.stdout.partition(b"\r\n\r\n")
        while head.startswith(b"HTTP/1.1 100"):
            head, _, body = body.partition(b"\r\n\r\n")
        status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/") else 0
        return status, head.decode(errors="replace"), body

    def log_in(self, user, password, token="-"):
        """Logs in: (status, headers); the token kept when it worked."""
        status, head, body = self.run("POST", "/api/login", headers=("Content-Type: application/json",
                                                                     "X-Orva-Token: " + token),
                                      data=json.dumps({"user": user, "password": password}).encode(), token=False)
        if status == 200:
            self.token = json.loads(body)["token"]
        return status, head

    def listing(self, path):
        status, _, body = self.run("GET", "/api/list" + path)
        return status, (json.loads(body) if status == 200 else None)

    header = staticmethod(lambda head, name: w.Curl.header(None, head, name))
