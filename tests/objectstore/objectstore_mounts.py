"""Accounts whose trees mount other storages, in the installed server run
as a service, against real clients of three protocols (ftplib, paramiko,
curl) and a real store (Ceph's radosgw, cephgateway.py):

- alpha's home is a local folder; /archive is a prefix of the bucket and
  /shared a local folder that beta mounts too, each with alpha's own
  quota there; set by `account change --mount`, shown by `account show`
  and the API's account record (its "mounts" member, which an edit takes
  back);
- a listing of the root shows both mount points as folders; files are
  uploaded, downloaded and renamed inside each mount through FTP, SFTP and
  WebDAV and land in the bucket's prefix and the shared folder;
- a file moved between the home and a mount, or two mounts, leaves the one
  quota and is charged to the other, and is refused (the file kept where
  it was) when the target's quota has no room;
- a full mount is refused with each protocol's quota answer (FTP 552, SFTP
  "Quota exceeded", WebDAV 507), and a folder shared by two accounts holds
  each one's quota: one is refused where the other still has room;
- the mount points are never removed or renamed; `..` and links lead out of
  no mount; an upload's event names the place its storage keeps it."""

import io
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
import cephgateway  # noqa: E402
import objectstore_accounts as objects  # noqa: E402
import server_hooks as hooks  # noqa: E402
import webharness as w  # noqa: E402
from service_api import curl_json  # noqa: E402
from sharelinks import Stranger, make_share  # noqa: E402
from webclient import ClientCurl  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = objects.PASSWORD
BUCKET = objects.BUCKET
ARCHIVE_QUOTA = 300000
ALPHA_SHARED_QUOTA = 200000
BETA_SHARED_QUOTA = 500000
ARCHIVE_PREFIX = "site/archive-alpha/"


def answer(ftp, command):
    return objects.answer(ftp, command)


def ftp_get(ftp, path):
    return h.retrieve(ftp, path)


def sftp_refusal(action):
    """The text of the SFTP error the action ends with ("" when it
    succeeds)."""
    try:
        action()
        return ""
    except IOError as error:
        return str(error) or "refused"


# --- the account record ------------------------------------------------------------


def check_record(results, options, tree):
    shown = objects.admin(options, tree, "account", "show", "alpha")
    results.check("account show lists each mount as --mount takes it",
                  "mount: /archive=object:main/archive-alpha/,quota-bytes=%d" % ARCHIVE_QUOTA in shown and
                  "mount: /shared=local:/shared,quota-bytes=%d" % ALPHA_SHARED_QUOTA in shown, shown)
    code, record = curl_json(tree, "GET", "/accounts/alpha")
    mounts = record.get("mounts") if isinstance(record, dict) else None
    results.equal("the API's account record holds the mounts", (code, mounts), (200, [
        {"path": "/archive", "storage": "object:main/archive-alpha/", "quota_bytes": ARCHIVE_QUOTA, "quota_files": 0},
        {"path": "/shared", "storage": "local:/shared", "quota_bytes": ALPHA_SHARED_QUOTA, "quota_files": 0}]))
    # An edit through the API takes the record's own form back; a bad one is
    # refused naming the member, and nothing changes.
    code, refused = curl_json(tree, "PATCH", "/accounts/gamma",
                              data=json.dumps({"mounts": [{"path": "/../x", "storage": "local:/shared"}]}))
    results.check("a mount that climbs is refused by the API, naming its member",
                  code == 400 and isinstance(refused, dict) and refused.get("field") == "mounts", (code, refused))
    code, _ = curl_json(tree, "PATCH", "/accounts/gamma", data=json.dumps(
        {"mounts": [{"path": "/drop", "storage": "local:/shared", "quota_files": 3}]}))
    shown = objects.admin(options, tree, "account", "show", "gamma")
    results.check("a mount set through the API is kept and shown", code == 200 and
                  "mount: /drop=local:/shared,quota-files=3" in shown, (code, shown))
    objects.admin(options, tree, "account", "change", "gamma", "--unmount", "/drop")
    shown = objects.admin(options, tree, "account", "show", "gamma")
    results.check("--unmount takes it away", "mount:" not in shown, shown)


# --- what each protocol does in the mounts ----------------------------------------------


def check_listing_and_transfers(results, tree, ports, gateway):
    with h.login(tree.port, "alpha", PASSWORD) as ftp:
        facts = {name: facts for name, facts in ftp.mlsd("/", ["type"])}
        results.equal("FTP: the root lists both mount points as folders",
                      (facts.get("archive", {}).get("type"), facts.get("shared", {}).get("type")), ("dir", "dir"))
        results.equal("FTP: STOR into the bucket's mount", h.store_code(ftp, "/archive/f.txt", b"ftp archive")[:1],
                      "2")
        results.equal("FTP: STOR into the shared folder", h.store_code(ftp, "/shared/f.txt", b"ftp shared")[:1], "2")
        results.equal("FTP: RETR from the bucket's mount", ftp_get(ftp, "/archive/f.txt"), b"ftp archive")
        ftp.cwd("/archive")
        results.equal("FTP: PWD inside a mount is the tree's", ftp.pwd(), "/archive")
        ftp.rename("f.txt", "g.txt")
        results.equal("FTP: a rename within the mount", ftp_get(ftp, "g.txt"), b"ftp archive")
        ftp.cwd("..")
        results.equal("FTP: CWD .. from a mount's root is the home's root", ftp.pwd(), "/")
    results.check("the bucket holds the mount's file below its prefix",
                  ARCHIVE_PREFIX + "g.txt" in gateway.keys(BUCKET), gateway.keys(BUCKET))
    with open(os.path.join(tree.root, "shared", "f.txt"), "rb") as f:
        results.equal("the shared folder holds the file", f.read(), b"ftp shared")

    transport, sftp = objects.sftp_session(ports["sftp"], "alpha")
    try:
        results.check("SFTP: the root lists the mount points",
                      {"archive", "shared"} <= set(sftp.listdir("/")), sftp.listdir("/"))
        sftp.putfo(io.BytesIO(b"sftp archive"), "/archive/s.txt")
        sftp.putfo(io.BytesIO(b"sftp shared"), "/shared/s.txt")
        sftp.rename("/shared/s.txt", "/shared/t.txt")
        got = io.BytesIO()
        sftp.getfo("/shared/t.txt", got)
        results.equal("SFTP: put, rename and get within the shared folder", got.getvalue(), b"sftp shared")
        got = io.BytesIO()
        sftp.getfo("/archive/s.txt", got)
        results.equal("SFTP: put and get in the bucket's mount", got.getvalue(), b"sftp archive")
        results.equal("SFTP: REALPATH names the tree's path", sftp.normalize("/archive/../shared"), "/shared")
    finally:
        transport.close()

    client = w.Curl(ports["web"], "alpha", PASSWORD)
    listing = client.run("PROPFIND", "/", headers=["Depth: 1"])[2].decode(errors="replace")
    results.check("WebDAV: PROPFIND of the root shows the mount points as collections",
                  "/dav/archive/" in listing and "/dav/shared/" in listing, listing[-1500:])
    upload = os.path.join(tree.base, "dav.txt")
    with open(upload, "wb") as f:
        f.write(b"dav archive")
    results.equal("WebDAV: PUT into the bucket's mount", client.status("PUT", "/archive/d.txt", upload=upload), 201)
    results.equal("WebDAV: MOVE within the mount", client.status(
        "MOVE", "/archive/d.txt", headers=["Destination: " + client.url("/archive/e.txt")]), 201)
    results.equal("WebDAV: GET reads it back", client.run("GET", "/archive/e.txt")[2], b"dav archive")


def check_shares(results, ports):
    """A share link of a mounted folder serves the mount's files, never a
    folder of the home of that name."""
    client = ClientCurl(ports["web"])
    results.equal("the web client logs in", client.log_in("alpha", PASSWORD)[0], 200)
    for path, name, content in (("/archive", "g.txt", b"ftp archive"), ("/shared", "f.txt", b"ftp shared")):
        status, share = make_share(client, path)
        results.equal("a share of %s is made" % path, status, 201)
        if share is None:
            continue
        status, _, body = Stranger(ports["web"], share["token"]).run("GET", "/api/files/" + name)
        results.equal("the share of %s serves the mount's %s" % (path, name), (status, body), (200, content))


def check_mount_points_stay(results, tree, ports):
    with h.login(tree.port, "alpha", PASSWORD) as ftp:
        results.equal("FTP: RMD of a mount point is refused", answer(ftp, "RMD /archive")[:3], "550")
        answer(ftp, "RNFR /shared")
        results.equal("FTP: a mount point is not renamed", answer(ftp, "RNTO /elsewhere")[:3], "550")
        results.equal("FTP: DELE of a mount point is refused", answer(ftp, "DELE /shared")[:1], "5")
    transport, sftp = objects.sftp_session(ports["sftp"], "alpha")
    try:
        results.check("SFTP: rmdir of a mount point is refused", sftp_refusal(lambda: sftp.rmdir("/archive")))
        results.check("SFTP: rename of a mount point is refused",
                      sftp_refusal(lambda: sftp.rename("/shared", "/moved")))
    finally:
        transport.close()
    client = w.Curl(ports["web"], "alpha", PASSWORD)
    status = client.status("DELETE", "/archive")
    results.check("WebDAV: DELETE of a mount point is refused (%d)" % status, status >= 400)
    with h.login(tree.port, "alpha", PASSWORD) as ftp:
        names = ftp.nlst("/")
        results.check("both mount points are still there", "archive" in names and "shared" in names, names)
        results.equal("the mount's files are still there", ftp_get(ftp, "/archive/g.txt"), b"ftp archive")


def check_moves_carry_quota(results, tree, ports):
    """The archive's quota is 300000 bytes, alpha's part of the shared
    folder 200000."""
    block = b"m" * 150000
    with h.login(tree.port, "alpha", PASSWORD) as ftp:
        results.equal("150000 bytes into the home", h.store_code(ftp, "/big.bin", block)[:1], "2")
        results.equal("200000 more into the home", h.store_code(ftp, "/big2.bin", b"n" * 200000)[:1], "2")
        ftp.rename("/big.bin", "/archive/big.bin")
        results.equal("FTP: a move from the home into the bucket's mount copies the file",
                      ftp_get(ftp, "/archive/big.bin"), block)
        results.check("and the home holds it no more", "big.bin" not in ftp.nlst("/"))
        answer(ftp, "RNFR /big2.bin")
        results.equal("FTP: a move past the archive's quota is refused 552", answer(ftp, "RNTO /archive/big2.bin")[:3],
                      "552")
        results.equal("the refused file stays whole where it was", len(ftp_get(ftp, "/big2.bin")), 200000)
    transport, sftp = objects.sftp_session(ports["sftp"], "alpha")
    try:
        sftp.rename("/archive/big.bin", "/shared/big.bin")
        results.equal("SFTP: a move between two mounts", sftp.stat("/shared/big.bin").st_size, 150000)
        # The archive's count was freed by the move: the larger file fits now.
        sftp.rename("/big2.bin", "/archive/big2.bin")
        results.equal("SFTP: the archive's room came back with the move out", sftp.stat("/archive/big2.bin").st_size,
                      200000)
    finally:
        transport.close()
    client = w.Curl(ports["web"], "alpha", PASSWORD)
    status = client.status("MOVE", "/archive/big2.bin", headers=["Destination: " + client.url("/shared/big2.bin")])
    results.equal("WebDAV: a move past the shared folder's quota is 507", status, 507)
    status, _, body = client.run("GET", "/archive/big2.bin")
    results.equal("WebDAV: the file stays whole in the archive", (status, len(body)), (200, 200000))
    results.equal("WebDAV: a move from a mount to the home", client.status(
        "MOVE", "/archive/big2.bin", headers=["Destination: " + client.url("/big2.bin")]), 201)
    with open(os.path.join(tree.root, "alpha", "big2.bin"), "rb") as f:
        results.equal("the home's folder holds the moved file whole", len(f.read()), 200000)


def check_folder_move_onto_another_storage(results, tree, ports):
    """A folder does not move to another storage of the tree: a WebDAV
    MOVE that would replace a folder there is refused before the folder
    it would replace is removed (both storages local disks)."""
    client = w.Curl(ports["web"], "beta", PASSWORD)
    made = [client.status("MKCOL", "/moving"), client.status("PUT", "/moving/a.txt", data=b"home's"),
            client.status("MKCOL", "/shared/kept"), client.status("PUT", "/shared/kept/b.txt", data=b"shared's")]
    results.equal("the folders to move and to keep are made", made, [201, 201, 201, 201])
    status = client.status("MOVE", "/moving", headers=["Destination: " + client.url("/shared/kept"), "Overwrite: T"])
    results.equal("WebDAV: a folder's MOVE over a folder of another storage of the tree is refused", status, 403)
    results.equal("the folder it would have replaced is kept whole", client.run("GET", "/shared/kept/b.txt")[2],
                  b"shared's")
    results.equal("and the folder stays where it was", client.run("GET", "/moving/a.txt")[2], b"home's")
    for path in ("/moving", "/shared/kept"):
        client.status("DELETE", path)


def check_full_mounts(results, tree, ports):
    """The shared folder holds 150000 + 10 + 11 bytes: past alpha's quota
    there (200000) with 100000 more, well within beta's (500000). Each
    login counts what the folder holds."""
    with h.login(tree.port, "alpha", PASSWORD) as ftp:
        results.equal("FTP: an upload past alpha's part of the shared folder is 552",
                      h.store_code(ftp, "/shared/over.bin", b"o" * 100000), "552")
        # A local folder keeps the part that fitted, as a local home does.
        kept = ftp.size("/shared/over.bin") if "over.bin" in ftp.nlst("/shared") else 0
        results.check("no more than the room left was kept (%d)" % kept, kept <= ALPHA_SHARED_QUOTA - 150021)
        if kept:
            ftp.delete("/shared/over.bin")
        results.equal("FTP: the bucket's mount past its quota is 552",
                      h.store_code(ftp, "/archive/over.bin", b"o" * (ARCHIVE_QUOTA + 1)), "552")
    transport, sftp = objects.sftp_session(ports["sftp"], "alpha")
    try:
        def write_past():
            # Each write waits for its status (putfo's pipelined writes
            # leave a refusal unread).
            remote = sftp.open("/shared/over2.bin", "wb")
            try:
                remote.write(b"o" * 100000)
                remote.flush()
            finally:
                remote.close()
        said = sftp_refusal(write_past)
        results.check("SFTP: an upload past the shared folder's quota is refused as the quota",
                      "Quota exceeded" in said, said)
    finally:
        transport.close()
    upload = os.path.join(tree.base, "over.bin")
    with open(upload, "wb") as f:
        f.write(b"o" * (ARCHIVE_QUOTA + 1))
    client = w.Curl(ports["web"], "alpha", PASSWORD)
    results.equal("WebDAV: a PUT past the archive's quota is 507",
                  client.status("PUT", "/archive/over3.bin", upload=upload), 507)
    with h.login(tree.port, "beta", PASSWORD) as ftp:
        results.check("beta sees what alpha put in the shared folder", "big.bin" in ftp.nlst("/shared"),
                      ftp.nlst("/shared"))
        results.equal("beta's own quota of the shared folder still has room",
                      h.store_code(ftp, "/shared/beta.bin", b"b" * 100000)[:1], "2")
        results.check("beta mounts no archive", "archive" not in ftp.nlst("/"))
    with h.login(tree.port, "alpha", PASSWORD) as ftp:
        ftp.delete("/shared/big.bin")
        results.equal("alpha's room comes back with its delete",
                      h.store_code(ftp, "/shared/after.bin", b"a" * 50000)[:1], "2")


def check_confinement(results, tree, ports, gateway):
    secret = os.path.join(tree.root, "beta", "secret.txt")
    with open(secret, "wb") as f:
        f.write(b"beta's")
    os.symlink(os.path.join(tree.root, "beta"), os.path.join(tree.root, "shared", "to-beta"))
    escapes = ["/shared/../../beta/secret.txt", "/archive/../../beta/secret.txt", "/shared/to-beta/secret.txt",
               "/archive/../../../outside.txt", "shared/..\\..\\beta\\secret.txt"]
    with h.login(tree.port, "alpha", PASSWORD) as ftp:
        for path in escapes:
            results.check("FTP: RETR %s reaches nothing outside" % path, h.retrieve_code(ftp, path)[:1] in "45")
        results.check("FTP: STOR through the link is refused",
                      h.store_code(ftp, "/shared/to-beta/planted.txt", b"x")[:1] in "45")
        results.check("FTP: CWD into the link is refused", answer(ftp, "CWD /shared/to-beta")[:1] in "45")
        results.check("FTP: STOR of ../ from the bucket's mount stays in the tree",
                      h.store_code(ftp, "/archive/../../escape.txt", b"x")[:1] in "245")
    transport, sftp = objects.sftp_session(ports["sftp"], "alpha")
    try:
        for path in escapes[:3]:
            results.check("SFTP: open %s is refused" % path, sftp_refusal(lambda: sftp.open(path).read()))
    finally:
        transport.close()
    client = w.Curl(ports["web"], "alpha", PASSWORD)
    results.check("WebDAV: GET through the link is refused",
                  client.status("GET", "/shared/to-beta/secret.txt") in (403, 404))
    results.check("nothing was planted through the link", not os.path.exists(os.path.join(tree.root, "beta",
                                                                                         "planted.txt")))
    strays = [k for k in gateway.keys(BUCKET) if not k.startswith(ARCHIVE_PREFIX)]
    results.equal("no key was made outside the mount's prefix", strays, [])
    os.remove(os.path.join(tree.root, "shared", "to-beta"))


def check_events(results, tree, recorded):
    """The uploads above reached the hooks with the place their storage
    keeps them."""
    wanted = {"/archive/s.txt": "s3://%s/%ss.txt" % (BUCKET, ARCHIVE_PREFIX),
              "/shared/s.txt": os.path.join(tree.root, "shared", "s.txt")}
    h.wait_until(lambda: all(any(e.get("path") == path for e in hooks.events_of(recorded))
                             for path in wanted), h.PROCESS_TIMEOUT)
    events = hooks.events_of(recorded)
    for path, place in wanted.items():
        found = [e.get("disk_path") for e in events if e.get("account") == "alpha" and e.get("path") == path]
        results.equal("the upload of %s names the mount's place" % path, found, [place])


def main():
    reason = cephgateway.missing()
    if reason:
        print("SKIP: " + reason)
        return 77
    options = s.parse_arguments()
    results = h.Results("objectstore_mounts")
    tree = h.Tree(options, [h.Account(name, PASSWORD, "/" + name) for name in ("alpha", "beta", "gamma")], tls={})
    service = None
    folder = os.path.join(tree.base, "stores")
    recorded = os.path.join(tree.base, "uploads")
    for made in [folder, recorded] + [os.path.join(tree.root, name) for name in ("alpha", "beta", "gamma", "shared")]:
        os.makedirs(made, exist_ok=True)
    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + BUCKET)
            objects.write_stores(options, tree, gateway, folder)
            ports = {"sftp": objects.write_sftp_port(tree)}
            objects.admin(options, tree, "account", "change", "alpha",
                          "--mount", "/archive=object:main/archive-alpha/,quota-bytes=%d" % ARCHIVE_QUOTA,
                          "--mount", "/shared=local:/shared,quota-bytes=%d" % ALPHA_SHARED_QUOTA)
            objects.admin(options, tree, "account", "change", "beta",
                          "--mount", "/shared=local:/shared,quota-bytes=%d" % BETA_SHARED_QUOTA)
            objects.admin(options, tree, "hooks", "add", "--events", "upload", "--command",
                          hooks.script(recorded, "record.py", hooks.RECORDER))
            service, ports["web"] = w.start(options, tree)
            s.wait_log(tree, 2000062, 1)
            results.run("the account record", check_record, results, options, tree)
            results.run("listings and transfers", check_listing_and_transfers, results, tree, ports, gateway)
            results.run("share links", check_shares, results, ports)
            results.run("mount points stay", check_mount_points_stay, results, tree, ports)
            results.run("moves carry the quota", check_moves_carry_quota, results, tree, ports)
            results.run("full mounts", check_full_mounts, results, tree, ports)
            results.run("confinement", check_confinement, results, tree, ports, gateway)
            results.run("events", check_events, results, tree, recorded)
            results.run("a folder's move onto another storage", check_folder_move_onto_another_storage, results,
                        tree, ports)
            results.equal("the service stops cleanly", service.stop(), 0)
            service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
