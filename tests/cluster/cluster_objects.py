"""A site with no shared disk (clustersite with object_store: two nodes,
each with an FTP root of its own, the account in PostgreSQL, its files in
one bucket of a real S3 gateway, Ceph's radosgw): a file uploaded through
one node is listed and downloaded through the other, by FTP and by SFTP,
and a file removed through one is gone for the other. No node's own
folders hold any of it."""

import ftplib
import hashlib
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, cephgateway, h, s  # noqa: E402

SIZE = 20 * 1024 * 1024 + 3


def client(site):
    ftp = ftplib.FTP()
    ftp.connect(b.SITE_ADDRESS, site.front, timeout=h.IO_TIMEOUT)
    ftp.login(c.ACCOUNT, site.password)
    return ftp


def node_of(site, ftp):
    """The node serving the session: its passive port tells."""
    _, port = ftp.makepasv()
    for node in site.nodes:
        if node.passive_first <= port < node.passive_first + site.passive_size:
            return node
    return None


def session_to(site, node):
    """A logged-in session through the balancer that the node serves."""
    for _ in range(12):
        ftp = client(site)
        if node_of(site, ftp) is node:
            return ftp
        ftp.quit()
    raise RuntimeError("no session through the balancer reached node %s" % node.name)


def sftp_to(site, node):
    """An SFTP session through the balancer that the node serves (its
    log's login record tells which)."""
    import paramiko
    for _ in range(12):
        before = len([r for r in node.tree.log_records() if r.code == 2000143])
        transport = paramiko.Transport((b.SITE_ADDRESS, site.sftp_front))
        transport.connect(username=c.ACCOUNT, password=site.password)
        sftp = paramiko.SFTPClient.from_transport(transport)
        sftp.listdir("/")
        if len([r for r in node.tree.log_records() if r.code == 2000143]) > before:
            return transport, sftp
        transport.close()
    raise RuntimeError("no SFTP session through the balancer reached node %s" % node.name)


def files_on_disk(site):
    found = []
    for node in site.nodes:
        for folder, _, names in os.walk(node.tree.root):
            found += [os.path.join(folder, name) for name in names]
    return found


def check_shared(results, site):
    first, second = site.nodes[0], site.nodes[1]
    data = os.urandom(SIZE)
    digest = hashlib.sha256(data).hexdigest()
    ftp = session_to(site, first)
    try:
        ftp.storbinary("STOR shared.bin", io.BytesIO(data))
    finally:
        ftp.quit()
    ftp = session_to(site, second)
    try:
        results.check("the other node lists the upload", "shared.bin" in ftp.nlst())
        got = hashlib.sha256()
        ftp.retrbinary("RETR shared.bin", got.update)
        results.equal("the other node's download by SHA-256", got.hexdigest(), digest)
        ftp.storbinary("STOR second.txt", io.BytesIO(b"second"))
    finally:
        ftp.quit()
    transport, sftp = sftp_to(site, first)
    try:
        results.equal("SFTP on the first node reads the second's upload", sftp.open("/second.txt").read(),
                      b"second")
        with sftp.open("/shared.bin") as remote:
            results.equal("SFTP on the first node reads the first's", hashlib.sha256(remote.read()).hexdigest(),
                          digest)
        sftp.remove("/second.txt")
    finally:
        transport.close()
    ftp = session_to(site, second)
    try:
        results.check("a removal through one node is seen by the other", "second.txt" not in ftp.nlst())
    finally:
        ftp.quit()
    keys = site.gateway.keys(c.BUCKET)
    results.equal("the bucket holds the account's file", keys, ["%s/shared.bin" % c.ACCOUNT])
    results.equal("no node's own folder holds a file", files_on_disk(site), [])


def main():
    reason = cephgateway.missing()
    if reason:
        print("skipped: " + reason)
        return 77
    options = s.parse_arguments()
    results = h.Results("cluster_objects")
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    site = c.Site(options, 2, sftp=True, object_store=True)
    try:
        site.start(haproxy_program)
        results.run("one bucket, two nodes", check_shared, results, site)
    finally:
        site.stop()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
