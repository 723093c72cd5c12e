"""An account's recovery codes on a site (clustersite: PostgreSQL, HAProxy
and two services, all real): the codes' digests set through one node's
admin API reach the other through the store; a code taken by a login at
one node is refused at both (the balancer's round robin sends the next
logins to each), since it is taken out of the account's row in the store
before the login goes on; both nodes then count one code fewer.

Waits are for what the parts report (log records, the API's answers),
each bounded."""

import base64
import ftplib
import hashlib
import json
import os
import secrets
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from service_api import curl_json  # noqa: E402

LOGIN_REFUSED = 3000002
RECOVERY_LOGIN = 3000781
ALPHABET = "abcdefghijklmnopqrstuvwxyz234567"


def made_codes(count):
    """Codes as the server makes them, and their digests as it keeps them."""
    codes = ["".join(secrets.choice(ALPHABET) for _ in range(10)) for _ in range(count)]
    return [code[:5] + "-" + code[5:] for code in codes], [hashlib.sha256(code.encode()).hexdigest() for code in codes]


def login(site, password):
    """A login through the balancer: (reply, the node that served it, or
    None when refused)."""
    ftp = ftplib.FTP()
    ftp.connect(b.SITE_ADDRESS, site.front, timeout=h.IO_TIMEOUT)
    try:
        try:
            reply = ftp.login(c.ACCOUNT, password)
        except ftplib.error_perm as error:
            return str(error), None
        _, port = ftp.makepasv()
        for node in site.nodes:
            if node.passive_first <= port < node.passive_first + site.passive_size:
                return reply, node
        return reply, None
    finally:
        try:
            ftp.quit()
        except (ftplib.Error, OSError):
            ftp.close()


def left_at(node):
    code, body = curl_json(node.tree, "GET", "/accounts/" + c.ACCOUNT)
    return body.get("recovery_codes_left") if code == 200 and isinstance(body, dict) else None


def check_site(results, site):
    first, second = site.nodes
    codes, digests = made_codes(3)
    secret = base64.b32encode(os.urandom(20)).decode()
    code, body = curl_json(first.tree, "PATCH", "/accounts/" + c.ACCOUNT,
                           json.dumps({"totp_secret": secret, "totp_recovery": ",".join(digests)}))
    results.check("the first node's API sets the factor and the codes", code == 200, body)
    results.check("the second node reads them from the store",
                  h.wait_until(lambda: left_at(second) == 3, s.WAIT), left_at(second))

    reply, served = login(site, site.password + ":" + codes[0])
    results.check("a code logs in through the balancer", reply.startswith("230") and served is not None, reply)
    s.wait_log(served.tree, RECOVERY_LOGIN, 1)
    refused = [s.log_count(node.tree, LOGIN_REFUSED) for node in site.nodes]
    replies = [login(site, site.password + ":" + codes[0])[0] for _ in range(4)]
    results.check("the spent code is refused every time", all(r.startswith("530") for r in replies), replies)
    for node, before in zip(site.nodes, refused):
        s.wait_log(node.tree, LOGIN_REFUSED, before + 1)
    results.check("... at both nodes", all(s.log_count(node.tree, LOGIN_REFUSED) > before
                                           for node, before in zip(site.nodes, refused)))
    results.check("both nodes count two codes left",
                  h.wait_until(lambda: left_at(first) == 2 and left_at(second) == 2, s.WAIT),
                  (left_at(first), left_at(second)))
    reply, other = login(site, site.password + ":" + codes[1])
    results.check("another code logs in", reply.startswith("230"), reply)
    results.check("... and is refused afterwards at either node",
                  all(login(site, site.password + ":" + codes[1])[0].startswith("530") for _ in range(2)))
    results.equal("each login by a code recorded once on the site",
                  sum(s.log_count(node.tree, RECOVERY_LOGIN) for node in site.nodes), 2)


def main():
    options = s.parse_arguments()
    results = h.Results("cluster_recovery")
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    site = c.Site(options, 2)
    try:
        site.start(haproxy_program)
        results.run("recovery codes on a site", check_site, results, site)
    finally:
        site.stop()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
