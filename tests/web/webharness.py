"""Shared helpers of the WebDAV tests: the installed server run as a
service with its HTTPS port set (web-port), and curl against it.

Every wait is bounded: curl carries a time-out, the service's start and
stop have deadlines, and waits for the server to notice something poll
until a deadline."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402


def start(options, tree, settings=()):
    """The service on tree with HTTPS on a free port (and the settings
    given, as (key, value) pairs, set through the admin command): (service,
    port)."""
    s.install_programs(tree, options)
    tree.write_config()
    port = h.free_port()
    for key, value in (("web-port", str(port)),) + tuple(settings):
        code, _, err = s.admin(tree, "settings", "set", key, value)
        if code != 0:
            raise RuntimeError("settings set %s: %s" % (key, err))
    notify = s.NotifySocket(tree.base)
    service = s.Service(tree, notify)
    notify.wait_for("READY=1")
    tree.notify = notify
    return service, port


def answer_of(command, data=None):
    """curl's command run (its answer's head written to standard output
    with -D -): (status, headers as text, body as bytes); status 0 when
    curl got no answer (its error in the body then)."""
    done = subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT)
    if done.returncode != 0:
        return 0, "", done.stderr
    head, _, body = done.stdout.partition(b"\r\n\r\n")
    # A 100 Continue comes before the answer's own head.
    while head.startswith(b"HTTP/1.1 100"):
        head, _, body = body.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/") else 0
    return status, head.decode(errors="replace"), body


class Curl:
    """curl against the WebDAV prefix of the server's HTTPS port."""

    def __init__(self, port, user, password, source=None):
        self.port, self.user, self.password, self.source = port, user, password, source

    def url(self, path):
        return "https://127.0.0.1:%d/dav%s" % (self.port, path)

    def run(self, method, path, headers=(), data=None, upload=None, output=None, auth=True, extra=()):
        """(status, headers as text, body as bytes); status 0 when curl got
        no answer (its error in the body then)."""
        command = ["curl", "-sS", "-k", "--max-time", str(int(s.WAIT)), "-X", method, "-D", "-",
                   "-o", output or "-"]
        if auth:
            command += ["--user", "%s:%s" % (self.user, self.password)]
        if self.source is not None:
            command += ["--interface", self.source]
        for header in headers:
            command += ["-H", header]
        if data is not None:
            command += ["--data-binary", "@-"]
        if upload is not None:
            command += ["-T", upload]
        command += list(extra) + [self.url(path)]
        return answer_of(command, data)

    def status(self, method, path, **words):
        return self.run(method, path, **words)[0]

    def header(self, head, name):
        for line in head.split("\r\n"):
            key, _, value = line.partition(":")
            if key.strip().lower() == name.lower():
                return value.strip()
        return None
