"""Shared helpers of the web client's tests: curl against its API below
/app/api with a cookie jar of its own (the browser's part: the session's
cookie, the token changing requests carry)."""

import json
import os
import tempfile

import webharness as w
from webharness import s


class ClientCurl(w.Curl):
    """One browser's worth of the web client: its cookie jar and token."""

    def __init__(self, port, source=None):
        super().__init__(port, None, None, source)
        self.folder = tempfile.mkdtemp(prefix="orva-webclient-")
        self.jar = os.path.join(self.folder, "cookies.txt")
        self.token = None

    def url(self, route):
        return "https://127.0.0.1:%d/app%s" % (self.port, route)

    def run(self, method, route, headers=(), token=True, extra=(), **words):
        """As Curl.run, with the jar's cookie and the token (when token)."""
        headers = list(headers)
        if token and self.token is not None:
            headers.append("X-Orva-Token: " + self.token)
        # A HEAD's answer has no body to wait for.
        jar = ["-b", self.jar, "-c", self.jar] + (["-I"] if method == "HEAD" else [])
        return super().run(method, route, headers=headers, auth=False, extra=jar + list(extra), **words)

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

    def factor(self, route, body=None):
        """(status, JSON body or None) of an account/factor route: GET
        without a body, else POST."""
        if body is None:
            status, _, answer = self.run("GET", "/api/account/" + route)
        else:
            status, _, answer = self.run("POST", "/api/account/" + route,
                                         headers=("Content-Type: application/json",), data=json.dumps(body).encode())
        try:
            return status, json.loads(answer)
        except ValueError:
            return status, None
