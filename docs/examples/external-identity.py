#!/usr/bin/env python3
"""An external identity source for orva-ftpd, in Python's standard library
alone: the people who may log in are in a JSON file beside this script
(external-identity.json), each with a password's SHA-256 (or the
fingerprints of the SSH keys they may use) and what the server should make
of them:

    {"secret_file": "/etc/orva/identity.secret",
     "log": "/var/log/orva-identity.log",
     "users": {"ann": {"password_sha256": "<hex>", "home": "/ext/ann",
                       "quota": {"bytes": 1073741824}, "deny": ["delete"],
                       "groups": ["partners"], "protocols": ["ftp", "sftp", "web"],
                       "keys": ["SHA256:..."]}},
     "amendments": {"alice": {"quota": {"bytes": 10485760}, "protocols": ["sftp"]},
                    "mallory": {"result": "deny"}}}

With external-identity-amend on, the server asks about its own accounts
and the directory's users too ("account": "local" or "directory", the
password proven by the server and not sent): "amendments" answers those,
an entry's fields changing that login alone ({"result": "deny"} refusing
it); a name without an entry is left as it is ("unknown").

Two ways to run it:

    external-identity.py              a program: the question on standard
                                      input, the answer on standard output
                                      (external-identity-program)
    external-identity.py serve PORT CERT KEY
                                      an HTTPS service on 127.0.0.1:PORT
                                      (external-identity-url)

With secret_file set, a question whose signature (X-Orva-Signature, or
ORVA_SIGNATURE for a program) is not the HMAC-SHA256 of its body under the
secret is refused: HTTP 401, or exit status 1 (the server then refuses the
login for now and records why). A question older than five minutes is
refused too. Each question is logged (the name, protocol and address,
never the secret) when log is set."""

import hashlib
import hmac
import http.server
import json
import os
import ssl
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CONFIG = os.path.join(HERE, "external-identity.json")
MOST_AGE = 300


def load():
    with open(CONFIG, encoding="utf-8") as f:
        return json.load(f)


def signature_holds(config, body, signature):
    path = config.get("secret_file")
    if not path:
        return True
    with open(path, "rb") as f:
        secret = f.read().rstrip(b"\r\n")
    wanted = "sha256=" + hmac.new(secret, body, hashlib.sha256).hexdigest()
    return signature is not None and hmac.compare_digest(wanted, signature)


def answer(config, question):
    """The answer to a question (both as JSON values)."""
    if config.get("log"):
        with open(config["log"], "a", encoding="utf-8") as f:
            f.write(json.dumps([question.get("user"), question.get("protocol"), question.get("address")]) + "\n")
    if "account" in question:
        return amendment(config, question)
    user = config.get("users", {}).get(question.get("user"))
    if not isinstance(user, dict):
        return {"result": "unknown"}
    secret = question.get("secret", {})
    if secret.get("type") == "password":
        given = hashlib.sha256(secret.get("password", "").encode("utf-8")).hexdigest()
        proven = hmac.compare_digest(given, user.get("password_sha256", ""))
    elif secret.get("type") == "publickey":
        proven = secret.get("fingerprint") in user.get("keys", [])
    else:
        proven = False
    if not proven:
        return {"result": "deny"}
    allowed = {"result": "allow", "home": user["home"]}
    for field in ("name", "quota", "deny", "groups", "protocols"):
        if field in user:
            allowed[field] = user[field]
    return allowed


def amendment(config, question):
    """The answer about one of the server's own accounts or a directory
    user, whose secret the server has proven already."""
    change = config.get("amendments", {}).get(question.get("user"))
    if not isinstance(change, dict):
        return {"result": "unknown"}
    if change.get("result") == "deny":
        return {"result": "deny"}
    changed = {"result": "allow"}
    for field in ("home", "quota", "deny", "groups", "protocols", "disabled"):
        if field in change:
            changed[field] = change[field]
    return changed


def fresh(question):
    return isinstance(question, dict) and abs(time.time() - question.get("time", 0)) <= MOST_AGE


def program():
    config = load()
    body = sys.stdin.buffer.readline().rstrip(b"\n")
    if not signature_holds(config, body, os.environ.get("ORVA_SIGNATURE")):
        print("the question's signature does not hold", file=sys.stderr)
        return 1
    question = json.loads(body)
    if not fresh(question):
        return 1
    print(json.dumps(answer(config, question)))
    return 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        config = load()
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if not signature_holds(config, body, self.headers.get("X-Orva-Signature")):
            self.send_error(401)
            return
        question = json.loads(body)
        if not fresh(question):
            self.send_error(401)
            return
        data = json.dumps(answer(config, question)).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *arguments):
        pass


def serve(port, certificate, key):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("serving", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "serve":
        serve(*sys.argv[2:])
    else:
        sys.exit(program())
