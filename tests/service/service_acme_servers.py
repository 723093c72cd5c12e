"""tls acme run again against another ACME server, as an administrator
goes from a CA's staging server to its production one: two of Debian's
pebble, each a CA of its own with an intermediate of its own. The first
run gets the first CA's certificate; the second, for the same name and in
the same certbot folders while that lineage is far from due, gets the
second CA's and puts it in place, and the lineage's renewal configuration
follows the second server. Run again against the second, nothing is
issued anew (certbot keeps what is not due)."""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile

import serviceharness as s
from serviceharness import h
from service_acme import DOMAIN, EMAIL, Pebble, acme_environment, subject_of

PASSWORD = "alice-pw"


def issuer_of(path):
    with open(path) as f:
        text = f.read()
    first = text[:text.index("-----END CERTIFICATE-----") + len("-----END CERTIFICATE-----")] + "\n"
    done = subprocess.run(["openssl", "x509", "-noout", "-issuer", "-nameopt", "RFC2253"], input=first.encode(),
                            stdout=subprocess.PIPE, timeout=s.WAIT)
    return done.stdout.decode().strip().split("=", 1)[1]


def file_fingerprint(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def acme(tree, pebble, certbot_dir):
    return s.admin(tree, "tls", "acme", "--domain", DOMAIN, "--email", EMAIL, "--server", pebble.directory,
                   "--http-port", str(pebble.http_port), "--certbot-dir", certbot_dir, env=acme_environment(pebble))


def main():
    options = s.parse_arguments()
    missing = [tool for tool in ("pebble", "pebble-challtestsrv", "certbot", "openssl")
               if shutil.which(tool) is None]
    if missing:
        print("skipped: not installed here: %s" % ", ".join(missing))
        return 77
    results = h.Results("service_acme_servers")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], tls={})
    scratch = tempfile.mkdtemp(prefix="orvaacmes-")
    pebbles = []
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        s.install_programs(tree, options)
        tree.write_config()
        for name in ("staging", "production"):
            os.makedirs(os.path.join(scratch, name))
            pebbles.append(Pebble(os.path.join(scratch, name)))
        staging, production = pebbles
        # Each pebble makes a root and an intermediate of its own.
        staging_issuer = subject_of(staging.management("/intermediates/0"))
        production_issuer = subject_of(production.management("/intermediates/0"))
        results.check("two CAs of their own", staging_issuer != production_issuer, staging_issuer)
        certbot_dir = os.path.join(scratch, "certbot")
        renewal = os.path.join(certbot_dir, "config", "renewal", DOMAIN + ".conf")

        code, out, err = acme(tree, staging, certbot_dir)
        results.check("tls acme from the first server (%s)" % err[-1500:], code == 0, out[-2000:])
        results.equal("its certificate is in place", issuer_of(tree.certificate_path), staging_issuer)

        code, out, err = acme(tree, production, certbot_dir)
        results.check("tls acme from the other server (%s)" % err[-1500:], code == 0, out[-2000:])
        results.equal("the other server's certificate is in place", issuer_of(tree.certificate_path),
                      production_issuer)
        with open(renewal) as f:
            conf = f.read()
        results.check("the lineage's renewals follow the other server",
                      re.search(r"^server = %s$" % re.escape(production.directory), conf, re.M) is not None, conf)
        placed = file_fingerprint(tree.certificate_path)

        code, out, err = acme(tree, production, certbot_dir)
        results.check("tls acme from the same server again (%s)" % err[-1500:], code == 0, out[-2000:])
        results.equal("nothing issued anew: the same certificate", file_fingerprint(tree.certificate_path), placed)
    finally:
        for pebble in pebbles:
            pebble.stop()
        tree.cleanup()
        shutil.rmtree(scratch, ignore_errors=True)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
