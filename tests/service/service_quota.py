"""The quota held exactly by the real service, with the admin API's view
of it: sessions of one account uploading at once never store more than
its quota together; an upload stopped at the quota answers 552 at once,
before the client has given up its data connection; what the records, the
transfer log and /metrics say of each upload is what the disk holds;
failed transfers are counted by cause; a file moved into another account's
home counts there (and a move into a full home is refused); the file quota
counts files alone, so a folder is made at a full file quota and a folder
moved in counts with the files it holds."""

import json
import os
import re
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import checked_metrics, curl_json  # noqa: E402

PASSWORD = "quota-pw"
KIB = 1024
# Sessions of "shared" uploading at once, each more than the quota alone.
UPLOADS = 6
SHARED_QUOTA = 1024 * KIB
UPLOAD_SIZE = 512 * KIB
ENDED = 2000100
ACCOUNTS = {
    # name: (home, admin options)
    "shared": ("/shared", ["--quota-bytes", "1M"]),
    "atonce": ("/atonce", ["--quota-bytes", "64K"]),
    "alice": ("/alice", ["--quota-bytes", "10K", "--quota-files", "2"]),
    "site": ("/", []),
    "entries": ("/entries", ["--quota-files", "2"]),
}


def disk_sizes(tree, home):
    folder = os.path.join(tree.root, home.strip("/"))
    return {name: os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)
            if os.path.isfile(os.path.join(folder, name))}


def ended_bytes(tree, user):
    """The bytes each transfer-end record of the user gives, by path."""
    found = {}
    for record in tree.log_records():
        match = re.search(r"ユーザ=\[%s\] パス=\[([^]]*)\] バイト=\[(\d+)\]" % user, record.message)
        if record.code == ENDED and match:
            found[match.group(1)] = int(match.group(2))
    return found


def usage_of(tree, name):
    _, answer = curl_json(tree, "GET", "/accounts/" + name)
    return answer["usage"]


def upload(port, user, path, data, codes):
    """One session's upload; its final reply code (552 when the quota
    stopped it) goes into codes."""
    with h.login(port, user, PASSWORD) as ftp:
        ftp.voidcmd("TYPE I")
        codes.append(h.store_code(ftp, path, data))


def check_uploads_at_once(results, tree):
    _, before = checked_metrics(results, tree)
    bytes_before = max(before('orva_ftpd_transferred_bytes_total{listener="ftp",direction="in"}'), 0)
    quota_before = max(before('orva_ftpd_failed_transfers_total{listener="ftp",command="STOR",cause="quota"}'), 0)
    codes = []
    threads = [threading.Thread(target=results.run, args=("upload %d" % i, upload, tree.port, "shared",
                                                          "/f%d.bin" % i, os.urandom(UPLOAD_SIZE), codes))
               for i in range(UPLOADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    sizes = disk_sizes(tree, "/shared")
    stored = sum(sizes.values())
    print("%d uploads of %d bytes at once under a quota of %d: %d stored, codes %s"
          % (UPLOADS, UPLOAD_SIZE, SHARED_QUOTA, stored, sorted(codes)), flush=True)
    results.check("together they stored no more than the quota", stored <= SHARED_QUOTA, sizes)
    results.check("those the quota stopped answered 552, the others 226",
                  len(codes) == UPLOADS and set(codes) <= {"226", "552"} and "552" in codes, codes)
    results.equal("the kept count is what the disk holds", usage_of(tree, "shared"),
                  {"bytes": stored, "files": len(sizes), "kept": True})
    # An upload that found no room left was refused before its 150: it
    # made no file, no record and no transfer.
    results.check("every upload that began has its record",
                  h.wait_until(lambda: len(ended_bytes(tree, "shared")) == len(sizes), s.WAIT))
    results.equal("each record gives the bytes its file kept", ended_bytes(tree, "shared"),
                  {"/" + name: size for name, size in sizes.items()})
    entries = [json.loads(line) for line in h.read_file(os.path.join(tree.data, "log", "transfers.jsonl")).splitlines()]
    logged = {os.path.basename(e["path"]): e["bytes"] for e in entries if e["account"] == "shared"}
    results.equal("the transfer log gives the bytes each file kept", logged, sizes)
    _, after = checked_metrics(results, tree)
    # A series the service has not counted yet is absent, not 0: when every
    # upload the quota stopped was refused before its 150, none failed.
    results.equal("/metrics counts the bytes kept",
                  max(after('orva_ftpd_transferred_bytes_total{listener="ftp",direction="in"}'), 0) - bytes_before,
                  stored)
    results.equal("/metrics counts the uploads the quota stopped",
                  max(after('orva_ftpd_failed_transfers_total{listener="ftp",command="STOR",cause="quota"}'), 0)
                  - quota_before, len(sizes) - codes.count("226"))


def check_stopped_at_once(results, tree):
    """The 552 is not held back for an abort the client never sends: a
    command sent once the data connection is gone gets its own reply."""
    raw = h.Raw(tree.port)
    try:
        raw.reply()
        raw.command("USER atonce")
        results.equal("atonce logs in", raw.command("PASS " + PASSWORD)[0], "230")
        raw.command("TYPE I")
        data = raw.pasv()
        results.equal("the upload begins", raw.command("STOR /big.bin")[0], "150")
        try:
            data.sendall(b"q" * (256 * KIB))
            # The server ends the data connection where the quota stops it.
            while data.recv(4096):
                pass
        except OSError:
            pass
        raw.send("NOOP")
        results.equal("the upload stopped at the quota answers 552", raw.reply()[0], "552")
        results.equal("and the next command is answered as itself", raw.reply()[0], "200")
        data.close()
    finally:
        raw.close()
    results.equal("the part that fits is kept", os.path.getsize(os.path.join(tree.root, "atonce", "big.bin")),
                  64 * KIB)
    _, value = checked_metrics(results, tree)
    results.check("/metrics counts failed transfers by cause",
                  value('orva_ftpd_failed_transfers_total{listener="ftp",command="STOR",cause="quota"}') >= 1)


def check_moves_across_homes(results, tree):
    with h.login(tree.port, "alice", PASSWORD) as alice, h.login(tree.port, "site", PASSWORD) as site:
        site.voidcmd("TYPE I")
        h.store(site, "/four.bin", b"4" * (4 * KIB))
        h.store(site, "/eight.bin", b"8" * (8 * KIB))
        results.equal("alice's home is counted at her login", usage_of(tree, "alice"),
                      {"bytes": 0, "files": 0, "kept": True})
        site.rename("/four.bin", "/alice/four.bin")
        results.equal("a file moved into alice's home counts for it", usage_of(tree, "alice"),
                      {"bytes": 4 * KIB, "files": 1, "kept": True})
        code = h.reply_code(site, "RNFR /eight.bin")
        if code == "350":
            code = h.reply_code(site, "RNTO /alice/eight.bin")
        results.equal("a move past alice's quota is refused with 552", code, "552")
        results.check("and nothing moved", os.path.exists(os.path.join(tree.root, "eight.bin")))
        site.mkd("/box")
        h.store(site, "/box/one.bin", b"1" * KIB)
        site.rename("/box", "/alice/box")
        results.equal("a folder moved in counts with the files it holds", usage_of(tree, "alice"),
                      {"bytes": 5 * KIB, "files": 2, "kept": True})
        results.equal("alice's file quota is full now", h.store_code(alice, "/more.bin", b"m"), "552")
        site.rename("/alice/four.bin", "/back.bin")
        results.equal("a file moved out no longer counts for it", usage_of(tree, "alice"),
                      {"bytes": KIB, "files": 1, "kept": True})
        results.equal("and alice may upload again", h.store_code(alice, "/more.bin", b"m")[:1], "2")


def check_folders_are_no_files(results, tree):
    with h.login(tree.port, "entries", PASSWORD) as ftp:
        for name in ("/a", "/b", "/c"):
            results.equal("MKD %s takes nothing of the file quota" % name, h.reply_code(ftp, "MKD " + name), "257")
        for name in ("/a/x.txt", "/b/y.txt"):
            results.equal("the file quota takes %s" % name, h.store_code(ftp, name, b"x")[:1], "2")
        results.equal("a third file is past the file quota", h.store_code(ftp, "/z.txt", b"z"), "552")
        results.equal("a folder is made at the full file quota", h.reply_code(ftp, "MKD /d"), "257")
        results.equal("and removed", h.reply_code(ftp, "RMD /d"), "250")
    results.equal("the count is of files alone", usage_of(tree, "entries"), {"bytes": 2, "files": 2, "kept": True})
    refused = [r.message for r in tree.log_records() if r.code == 3000062 and "ユーザ=[entries]" in r.message]
    results.check("the refusal of the third file is recorded", any("コマンド=[STOR]" in r for r in refused), refused)


def main():
    options = s.parse_arguments()
    results = h.Results("service_quota")
    tree = h.Tree(options, [h.Account(name, PASSWORD, home) for name, (home, _) in ACCOUNTS.items()])
    notify = None
    service = None
    try:
        for name, (home, policy) in ACCOUNTS.items():
            os.makedirs(os.path.join(tree.root, home.strip("/")), exist_ok=True)
        s.install_programs(tree, options)
        # The settings file the admin command reads (the service writes it
        # again with its port).
        tree.write_config()
        for name, (home, policy) in ACCOUNTS.items():
            if policy:
                code, _, err = s.admin(tree, "account", "change", name, *policy)
                results.equal("the quota of %s is set (%s)" % (name, err), code, 0)
        code, _, err = s.admin(tree, "settings", "set", "transfer-log", "json")
        results.equal("the transfer log is on (%s)" % err, code, 0)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        results.run("uploads at once", check_uploads_at_once, results, tree)
        results.run("stopped at once", check_stopped_at_once, results, tree)
        results.run("moves across homes", check_moves_across_homes, results, tree)
        results.run("folders are no files", check_folders_are_no_files, results, tree)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        if service is not None and service.process.poll() is None:
            service.stop()
        if notify is not None:
            notify.close()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
