"""Shared helpers of the share links' tests: an account's shares made
through the web client's API, and a stranger's curl at a share's link
(/s/TOKEN), with a cookie jar of its own for a password given."""

import json
import os
import tempfile

import webharness as w



def make_share(client, path, **fields):
    """A share made by the logged-in web client: (status, the share as JSON
    or None)."""
    fields["path"] = path
    status, _, body = client.run("POST", "/api/shares", headers=("Content-Type: application/json",),
                                 data=json.dumps(fields).encode())
    return status, (json.loads(body) if status == 201 else None)


class Stranger(w.Curl):
    """Someone given a share's link: no account, a cookie jar of their own."""

    def __init__(self, port, token, source=None):
        super().__init__(port, None, None, source)
        self.token = token
        self.folder = tempfile.mkdtemp(prefix="orva-share-")
        self.jar = os.path.join(self.folder, "cookies.txt")

    def url(self, route):
        return "https://127.0.0.1:%d/s/%s%s" % (self.port, self.token, route)

    def run(self, method, route, headers=(), extra=(), **words):
        headers = list(headers) + ["X-Orva-Token: share"]
        jar = ["-b", self.jar, "-c", self.jar, "--path-as-is"] + (["-I"] if method == "HEAD" else [])
        return super().run(method, route, headers=headers, auth=False, extra=jar + list(extra), **words)

    def info(self):
        status, _, body = self.run("GET", "/api/info")
        return status, (json.loads(body) if status == 200 else None)

    def unlock(self, password):
        return self.run("POST", "/api/unlock", headers=("Content-Type: application/json",),
                        data=json.dumps({"password": password}).encode())[0]

    def error(self, method, route, **words):
        """(status, the answer's error word or None)."""
        status, _, body = self.run(method, route, **words)
        try:
            return status, json.loads(body).get("error")
        except ValueError:
            return status, None
