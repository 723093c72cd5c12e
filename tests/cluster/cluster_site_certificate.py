"""One certificate for a site of two nodes behind HAProxy, from Debian's
pebble (its pebble-challtestsrv names 127.0.0.1 for every name) through
Debian's certbot, as docs/site.md tells an administrator to share it.

The nodes share the password key (site keys copy) and serve WebDAV on a web
port each; a second HAProxy of the test's own takes pebble's HTTP-01 checks
on the port pebble asks and balances them over both nodes' web ports
(HTTPS behind it, the PROXY header first), and gives each node's web port
an address of its own for openssl s_client.

1. Node 1 starts a renewal whose DNS hook never returns: it holds the
   lease. Node 2's renewal is refused (exit status 3, naming node 1 as the
   holder), and status on node 2 says who holds it. Node 1's renewal is
   killed (its process group, certbot and the hook with it): the lease is
   not given back, node 2 is still refused, and once its expiry passes
   status says so and node 2's renewal (HTTP-01 through the balancer)
   takes the lease and gets the certificate.
2. Both nodes present it on their web ports without a restart (the same
   processes), its chain verified up to pebble's root for the name; each
   recorded C2000790. The store holds the key sealed: nothing of a PEM
   private key in the table.
3. Node 1 renews again (--force): node 2 presents the new certificate,
   still the same process, as node 1 does.
4. Node 2 renews by DNS-01 through an administrator's hook (it sets the
   TXT record in pebble-challtestsrv's DNS): both nodes present that one,
   and no HTTP-01 challenge is left in the store."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from service_acme import DOMAIN, EMAIL, Pebble  # noqa: E402

TAKEN = 2000790


def renewal_folder(node):
    """A renewal's folder on a node (certbot's folder unpacked), in its data
    folder rather than /tmp: one killed cannot remove it."""
    return os.path.join(node.tree.data, "dat", "site-certificate-renewal", DOMAIN)

LEASED = 3


def admin(site, node, pebble, *words):
    """orva-ftpd-admin on the node with certbot trusting pebble's API."""
    env = dict(site.environment, REQUESTS_CA_BUNDLE=pebble.ca)
    return s.admin(node.tree, *words, env=env)


def renew_args(pebble, *extra):
    return ("site", "certificate", "renew", "--domain", DOMAIN, "--email", EMAIL, "--server", pebble.directory) + extra


class Front:
    """HAProxy of the test's own: HTTP-01 on pebble's port, balanced over
    the nodes' web ports, and each node's web port on a port of its own."""

    def __init__(self, folder, http_port, nodes):
        self.folder = folder
        self.direct = {node.name: h.free_port(b.SITE_ADDRESS) for node in nodes}
        lines = ["global", "    maxconn 200", "    noreuseport", "defaults", "    timeout connect 10s",
                 "    timeout client 60s", "    timeout server 60s", "    source %s" % b.BALANCER_SOURCE,
                 "frontend acme", "    mode http", "    bind %s:%d" % (b.SITE_ADDRESS, http_port),
                 "    default_backend web_nodes", "backend web_nodes", "    mode http", "    balance roundrobin"]
        lines += ["    server %s %s:%d ssl verify none send-proxy-v2" % (n.name, n.address, n.web_port) for n in nodes]
        for node in nodes:
            lines += ["listen direct_%s" % node.name, "    mode tcp",
                      "    bind %s:%d" % (b.SITE_ADDRESS, self.direct[node.name]),
                      "    server %s %s:%d send-proxy-v2" % (node.name, node.address, node.web_port)]
        self.path = os.path.join(folder, "front.cfg")
        with open(self.path, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.process = subprocess.Popen([b.find_haproxy(), "-db", "-f", self.path], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        self.process.terminate()
        self.process.wait(h.PROCESS_TIMEOUT)


def presented(port):
    """The SHA-256 fingerprint of what the port presents, and openssl's
    verdict output."""
    done = subprocess.run(["openssl", "s_client", "-connect", "%s:%d" % (b.SITE_ADDRESS, port), "-servername", DOMAIN,
                           "-showcerts"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=s.WAIT)
    text = done.stdout.decode(errors="replace")
    begin = text.find("-----BEGIN CERTIFICATE-----")
    end = text.find("-----END CERTIFICATE-----")
    if begin < 0 or end < 0:
        return "", text
    pem = text[begin:end + len("-----END CERTIFICATE-----")] + "\n"
    fingerprint = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256"], input=pem.encode(),
                                 stdout=subprocess.PIPE, timeout=s.WAIT).stdout.decode().strip()
    return fingerprint.split("=", 1)[-1].replace(":", "").upper(), text


def verified(port, root):
    done = subprocess.run(["openssl", "s_client", "-connect", "%s:%d" % (b.SITE_ADDRESS, port), "-servername", DOMAIN,
                           "-CAfile", root, "-verify_hostname", DOMAIN, "-verify_return_error"],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=s.WAIT)
    return done.stdout.decode(errors="replace")


def stored_fingerprint(site):
    return site.pg.query("SELECT fingerprint FROM site_certificate").replace(":", "").upper()


def status_of(site, node, pebble):
    code, out, err = admin(site, node, pebble, "site", "certificate", "status", "--domain", DOMAIN)
    return out + err


def check_lease(results, site, pebble, scratch):
    first, second = site.nodes
    marker = os.path.join(scratch, "hook-reached")
    fifo = os.path.join(scratch, "hook-held")
    os.mkfifo(fifo)
    hook = os.path.join(scratch, "held-hook.sh")
    with open(hook, "w") as f:
        # Reached, then held until the test is done with it (killed).
        f.write("#!/bin/sh\ntouch %s\ncat %s >/dev/null\n" % (marker, fifo))
    os.chmod(hook, 0o755)
    words = [first.tree.admin_program] + ["--data-dir", first.tree.data] + list(
        renew_args(pebble, "--dns-hook", hook, "--lease", "10"))
    held = subprocess.Popen(words, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True, env=dict(os.environ, **site.environment,
                                                             REQUESTS_CA_BUNDLE=pebble.ca))
    try:
        results.check("node 1's renewal reaches its DNS hook, holding the lease",
                      h.wait_until(lambda: os.path.exists(marker) or held.poll() is not None, s.WAIT)
                      and os.path.exists(marker))
        code, out, err = admin(site, second, pebble, *renew_args(pebble))
        results.check("node 2's renewal is refused while node 1 holds the lease (%d: %s%s)" % (code, out, err),
                      code == LEASED and first.tree.data in err and "being renewed by" in err)
        shown = status_of(site, second, pebble)
        results.check("status on node 2 names node 1 as the lease's holder: %s" % shown,
                      "lease: held by" in shown and first.tree.data in shown)
    finally:
        os.killpg(held.pid, signal.SIGKILL)
        held.wait()
    left = renewal_folder(first)
    results.check("the killed renewal's folder stays in node 1's data folder, for its owner alone",
                  os.path.isdir(left) and os.stat(left).st_mode & 0o077 == 0, left)
    code, out, err = admin(site, second, pebble, *renew_args(pebble))
    results.check("with node 1's renewal killed the lease is still its own until the expiry (%d: %s)" % (code, err),
                  code == LEASED or "expired" in status_of(site, second, pebble))
    results.check("the lease's expiry passes and status says it is free",
                  h.wait_until(lambda: "lease: free (expired" in status_of(site, second, pebble), s.WAIT * 2),
                  status_of(site, second, pebble))
    code, out, err = admin(site, second, pebble, *renew_args(pebble))
    results.check("node 2 takes the lease and gets the certificate by HTTP-01 through the balancer (%s%s)"
                  % (out[-2000:], err), code == 0 and "kept in the store" in out)
    shown = status_of(site, first, pebble)
    results.check("status shows the certificate, renewed by node 2, the lease free: %s" % shown,
                  "certificate: %s" % DOMAIN in shown and second.tree.data in shown and "lease: free" in shown)


def check_presented(results, site, pebble, front, pids, scratch):
    fingerprint = stored_fingerprint(site)
    results.check("the store holds a fingerprint", len(fingerprint) == 64, fingerprint)
    root = pebble.write("pebble-root.pem", pebble.management("/roots/0"))
    for node in site.nodes:
        port = front.direct[node.name]
        results.check("%s presents the site's certificate" % node.name,
                      h.wait_until(lambda: presented(port)[0] == fingerprint, s.WAIT), presented(port)[1][-1500:])
        text = verified(port, root)
        results.check("%s's chain leads to pebble's root, for the name" % node.name,
                      "Verify return code: 0 (ok)" in text, text[-1500:])
        results.check("%s recorded that it took it" % node.name, s.log_count(node.tree, TAKEN) >= 1)
        results.equal("%s was not restarted" % node.name, node.service.process.pid, pids[node.name])
    for method, path, code in (("GET", "unknown-token", 404), ("GET", "a/b", 404), ("POST", "unknown-token", 405)):
        request = urllib.request.Request("http://%s:%d/.well-known/acme-challenge/%s"
                                         % (b.SITE_ADDRESS, pebble.http_port, path), method=method, data=None)
        try:
            with urllib.request.urlopen(request, timeout=s.WAIT) as answer:
                got = answer.status
        except urllib.error.HTTPError as error:
            got = error.code
        results.equal("a challenge not in flight, %s %s, is answered %d by the nodes" % (method, path, code),
                      got, code)
    row = site.pg.query("SELECT key_sealed || account_sealed || certificate FROM site_certificate")
    results.check("the key and certbot's account are sealed in the store, no private key in the clear",
                  "PRIVATE KEY" not in row and site.pg.query("SELECT key_sealed FROM site_certificate")
                  .startswith("orva-seal-1:"))


def check_renewed_again(results, site, pebble, front, pids):
    first, second = site.nodes
    before = stored_fingerprint(site)
    code, out, err = admin(site, first, pebble, *renew_args(pebble, "--force"))
    results.check("node 1 renews it again (%s%s)" % (out[-2000:], err), code == 0)
    results.check("its renewal cleared the folder the killed one left, and removed its own",
                  not os.path.exists(renewal_folder(first)))
    after = stored_fingerprint(site)
    results.check("a new certificate is in the store", after != before and len(after) == 64, out[-3000:])
    for node in (second, first):
        port = front.direct[node.name]
        results.check("%s presents the renewed certificate" % node.name,
                      h.wait_until(lambda: presented(port)[0] == after, s.WAIT), presented(port)[1][-1500:])
        results.equal("%s is still the same process" % node.name, node.service.process.pid, pids[node.name])


def check_dns(results, site, pebble, front, pids, scratch):
    first, second = site.nodes
    before = stored_fingerprint(site)
    hook = os.path.join(scratch, "dns-hook.sh")
    with open(hook, "w") as f:
        # What an administrator's hook does with the DNS's API: the TXT
        # record certbot's environment names.
        f.write("#!/bin/sh\nexec curl -sf -d \"{\\\"host\\\": \\\"_acme-challenge.$CERTBOT_DOMAIN.\\\", "
                "\\\"value\\\": \\\"$CERTBOT_VALIDATION\\\"}\" http://127.0.0.1:%d/set-txt\n"
                % pebble.dns_management_port)
    os.chmod(hook, 0o755)
    code, out, err = admin(site, second, pebble, *renew_args(pebble, "--force", "--dns-hook", hook))
    results.check("node 2 renews by DNS-01 through the administrator's hook (%s%s)" % (out[-2000:], err),
                  code == 0 and "--preferred-challenges dns" in out)
    after = stored_fingerprint(site)
    results.check("the DNS-01 certificate is in the store", after != before and len(after) == 64, after)
    for node in site.nodes:
        port = front.direct[node.name]
        results.check("%s presents it" % node.name,
                      h.wait_until(lambda: presented(port)[0] == after, s.WAIT), presented(port)[1][-1500:])
        results.equal("%s is still the same process" % node.name, node.service.process.pid, pids[node.name])
    results.equal("no challenge is left in the store", site.pg.query("SELECT count(*) FROM acme_challenge"), "0")


def main():
    options = s.parse_arguments()
    missing = [tool for tool in ("pebble", "pebble-challtestsrv", "certbot", "openssl") if shutil.which(tool) is None]
    haproxy_program = b.find_haproxy()
    if missing or haproxy_program is None or c.Postgres is None:
        print("skipped: not installed here: %s" % ", ".join(missing + ([] if haproxy_program else ["haproxy"])))
        return 77
    results = h.Results("cluster_site_certificate")
    scratch = tempfile.mkdtemp(prefix="orvasitecert-")
    os.chmod(scratch, 0o755)
    site = c.Site(options, 2, sftp=True)
    pebble = front = None
    try:
        for node in site.nodes:
            node.tree.write_tls({})
            node.web_port = h.free_port(node.address)
            site.admin(node, "settings", "set", "web-port", str(node.web_port))
        site.start(haproxy_program)
        pebble = Pebble(scratch)
        front = Front(scratch, pebble.http_port, site.nodes)
        pids = {node.name: node.service.process.pid for node in site.nodes}
        results.run("one node renews under the lease", check_lease, results, site, pebble, scratch)
        results.run("every node presents it", check_presented, results, site, pebble, front, pids, scratch)
        results.run("a renewal by the other node", check_renewed_again, results, site, pebble, front, pids)
        results.run("DNS-01 by the administrator's hook", check_dns, results, site, pebble, front, pids, scratch)
        for node in site.nodes:
            results.equal("node %s stops cleanly" % node.name, node.stop(signal.SIGTERM), 0)
    finally:
        if front is not None:
            front.stop()
        if pebble is not None:
            pebble.stop()
        site.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
