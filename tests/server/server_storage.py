"""An account whose storage cannot append, resume an upload, write at an
offset, move a folder, replace in one step or tell its room (as an object
store's account would be: ORVA_TEST_LIMITED_STORAGE gives the named
account tests/support's LimitedStorage over its home), against real
clients of both protocols: every such request is refused up front with the
protocol's own answer, the file it named stays as it was, and nothing is
offered that would fail halfway (FEAT without REST STREAM; VERSION without
posix-rename or statvfs); WebDAV's MOVE of a folder too. An account
beside it on the local disk keeps every one of them; a PUT of a part is
refused on both. A third such account whose quota is full is told what its
storage cannot do, not that its quota is full: the capability is asked
before any room is reserved, on every protocol."""

import argparse
import ftplib
import io
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import serverharness as h

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sftp"))
import sftp_raw as raw  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import webclient  # noqa: E402

PASSWORD = "Storage-Test-1"
CONTENT = b"0123456789"
NO_APPEND = "502 Command not implemented: this account's storage cannot append to a file."
NO_RESUME = "504 Command not implemented for that parameter: this account's storage cannot resume an upload."
NO_FOLDER_RENAME = "550 Requested action not taken: this account's storage cannot rename a folder."


def home(tree, user, *names):
    return os.path.join(tree.root, user, *names)


def fresh(tree):
    """Each account's up.bin as it was at the start."""
    for user in ("limited", "plain", "full"):
        h.write_file(home(tree, user, "up.bin"), CONTENT)


def write_port(tree, group):
    """cnf/GROUP.xml (sftp, web) with a free port; the port."""
    port = h.free_port()
    root = ET.Element("application")
    ET.SubElement(ET.SubElement(root, group), "port").text = str(port)
    h.write_xml(os.path.join(tree.data, "cnf", group + ".xml"), root)
    return port


def ftp_answer(ftp, line):
    """The reply's whole last line, error or not."""
    try:
        return ftp.sendcmd(line)
    except ftplib.Error as error:
        return str(error)


def data_answer(ftp, line, rest=None):
    """A transfer command's first reply, after PASV (and REST when rest is
    given): a refusal before any 150, or the 150 (the data connection then
    closed at once)."""
    try:
        connection = ftp.transfercmd(line, rest)
    except ftplib.Error as error:
        return str(error)
    connection.close()
    ftp.voidresp()
    return "150"


def check_ftp(results, tree):
    fresh(tree)
    ftp = h.login(tree.port, "limited", PASSWORD)
    try:
        ftp.voidcmd("TYPE I")
        features = ftp.sendcmd("FEAT")
        results.check("FEAT names no restart for the limited account", "REST STREAM" not in features, features)
        results.check("FEAT names SIZE still", " SIZE" in features, features)
        results.equal("APPE is refused before any 150", data_answer(ftp, "APPE up.bin"), NO_APPEND)
        results.equal("STOR after REST is refused before any 150", data_answer(ftp, "STOR up.bin", 4), NO_RESUME)
        results.equal("the file refused stays whole", h.read_file(home(tree, "limited", "up.bin")), CONTENT)
        # A download restarts as on any storage; a whole upload is stored.
        chunks = []
        ftp.retrbinary("RETR up.bin", chunks.append, rest=4)
        results.equal("RETR after REST", b"".join(chunks), CONTENT[4:])
        h.store(ftp, "up.bin", b"whole")
        results.equal("a whole STOR", h.read_file(home(tree, "limited", "up.bin")), b"whole")
        results.equal("RNFR of a folder", ftp_answer(ftp, "RNFR docs"), NO_FOLDER_RENAME)
        ftp.rename("up.bin", "moved.bin")
        results.check("a file is renamed", os.path.exists(home(tree, "limited", "moved.bin")))
        ftp.quit()
    finally:
        ftp.close()
    # The account beside it keeps every one.
    ftp = h.login(tree.port, "plain", PASSWORD)
    try:
        ftp.voidcmd("TYPE I")
        results.check("FEAT names REST STREAM for the local disk", "REST STREAM" in ftp.sendcmd("FEAT"))
        ftp.storbinary("APPE up.bin", io.BytesIO(b"++"))
        results.equal("APPE on the local disk", h.read_file(home(tree, "plain", "up.bin")), CONTENT + b"++")
        ftp.quit()
    finally:
        ftp.close()


def status_of(answer):
    return raw.STATUS_NAMES.get(answer.code, answer.code) if answer.type == raw.STATUS else answer.shown()


def check_sftp(results, tree, port):
    fresh(tree)
    session = raw.Raw(port, "limited", PASSWORD)
    try:
        for name in ("posix-rename@openssh.com", "statvfs@openssh.com", "fstatvfs@openssh.com"):
            results.check("VERSION does not name " + name, name not in session.extensions, session.extensions)
        results.check("VERSION names fsync still", "fsync@openssh.com" in session.extensions, session.extensions)
        # Opens that would write into a file's bytes: refused before
        # anything is emptied or made.
        for name, flags in (("APPEND", raw.F_WRITE | raw.F_APPEND),
                            ("APPEND|CREAT", raw.F_WRITE | raw.F_APPEND | raw.F_CREAT),
                            ("WRITE without TRUNC", raw.F_WRITE),
                            ("READ|WRITE", raw.F_READ | raw.F_WRITE)):
            results.equal("OPEN %s of a file there" % name, status_of(session.open("/up.bin", flags)),
                          "OP_UNSUPPORTED")
        results.equal("OPEN APPEND|CREAT makes nothing", status_of(session.open("/new.bin", raw.F_WRITE | raw.F_APPEND
                                                                                | raw.F_CREAT)), "OP_UNSUPPORTED")
        results.check("nothing made", not os.path.exists(home(tree, "limited", "new.bin")))
        results.equal("SETSTAT size", status_of(session.setstat("/up.bin", size=3)), "OP_UNSUPPORTED")
        results.equal("the file refused stays whole", h.read_file(home(tree, "limited", "up.bin")), CONTENT)
        # A new file takes its bytes in order; a write elsewhere is refused
        # and never reaches the file.
        handle = session.handle("/new.bin", raw.F_WRITE | raw.F_CREAT | raw.F_TRUNC)
        results.equal("a write at the start", status_of(session.write(handle, 0, b"abc")), "OK")
        results.equal("a write where the last ended", status_of(session.write(handle, 3, b"def")), "OK")
        results.equal("a write past the end", status_of(session.write(handle, 100, b"x")), "OP_UNSUPPORTED")
        results.equal("a write back in the file", status_of(session.write(handle, 1, b"x")), "OP_UNSUPPORTED")
        results.equal("FSETSTAT size", status_of(session.fsetstat(handle, size=1)), "OP_UNSUPPORTED")
        session.close_handle(handle)
        results.equal("what came in order is kept", h.read_file(home(tree, "limited", "new.bin")), b"abcdef")
        # An empty file kept is written from its start.
        h.write_file(home(tree, "limited", "empty.bin"), b"")
        handle = session.handle("/empty.bin", raw.F_WRITE)
        results.equal("a write into an empty file", status_of(session.write(handle, 0, b"e")), "OK")
        session.close_handle(handle)
        results.equal("the empty file written", h.read_file(home(tree, "limited", "empty.bin")), b"e")
        results.equal("RENAME of a folder", status_of(session.request(raw.RENAME, raw.text("/docs"),
                                                                      raw.text("/moved"))), "OP_UNSUPPORTED")
        results.check("the folder stays", os.path.isdir(home(tree, "limited", "docs")))
        results.equal("posix-rename", status_of(session.posix_rename("/new.bin", "/up.bin")), "OP_UNSUPPORTED")
        results.equal("statvfs", status_of(session.extended("statvfs@openssh.com", raw.text("/"))),
                      "OP_UNSUPPORTED")
        results.equal("RENAME of a file", status_of(session.request(raw.RENAME, raw.text("/new.bin"),
                                                                    raw.text("/renamed.bin"))), "OK")
    finally:
        session.close()
    session = raw.Raw(port, "plain", PASSWORD)
    try:
        results.check("VERSION names posix-rename for the local disk",
                      "posix-rename@openssh.com" in session.extensions, session.extensions)
        handle = session.handle("/up.bin", raw.F_WRITE | raw.F_APPEND)
        results.equal("APPEND on the local disk", status_of(session.write(handle, 0, b"!!")), "OK")
        session.close_handle(handle)
        results.check("appended", h.read_file(home(tree, "plain", "up.bin")).startswith(CONTENT + b"!!"))
    finally:
        session.close()


def dav(port, user, method, path, headers=(), data=None):
    """curl's status of a WebDAV request (0: no answer)."""
    command = ["curl", "-sS", "-k", "--max-time", str(int(h.IO_TIMEOUT)), "-o", "/dev/null", "-w", "%{http_code}",
               "--user", "%s:%s" % (user, PASSWORD), "-X", method]
    for header in headers:
        command += ["-H", header]
    if data is not None:
        command += ["--data-binary", "@-"]
    command.append("https://127.0.0.1:%d/dav%s" % (port, path))
    done = subprocess.run(command, input=data or b"", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=h.IO_TIMEOUT)
    return int(done.stdout or b"0") if done.returncode == 0 else 0


def check_webdav(results, tree, port):
    fresh(tree)
    # A part of a file is never written as the whole: refused before its
    # body, on every storage.
    for user in ("limited", "plain"):
        results.equal("PUT of a part (%s)" % user,
                      dav(port, user, "PUT", "/up.bin", ["Content-Range: bytes 0-3/10"], b"abcd"), 400)
        results.equal("the file stays whole (%s)" % user, h.read_file(home(tree, user, "up.bin")), CONTENT)
    results.equal("a whole PUT", dav(port, "limited", "PUT", "/whole.bin", data=b"whole"), 201)
    results.equal("the whole file", h.read_file(home(tree, "limited", "whole.bin")), b"whole")
    # A folder the storage cannot move is refused before the target it
    # would replace is removed.
    os.makedirs(home(tree, "limited", "target"), exist_ok=True)
    results.equal("MOVE of a folder over another", dav(port, "limited", "MOVE", "/docs", [
        "Destination: https://127.0.0.1:%d/dav/target" % port, "Overwrite: T"]), 403)
    results.check("both folders stay", os.path.isdir(home(tree, "limited", "docs")) and
                  os.path.isdir(home(tree, "limited", "target")))
    results.equal("MOVE of a folder on the local disk", dav(port, "plain", "MOVE", "/docs", [
        "Destination: https://127.0.0.1:%d/dav/moved" % port]), 201)


def admin(options, tree, *words):
    done = subprocess.run([options.admin, "--data-dir", tree.data] + list(words), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError("admin %s: %s" % (" ".join(words), done.stderr.decode(errors="replace")))
    return done.stdout.decode(errors="replace")


def check_full_quota(results, tree, sftp_port, web_port):
    """full: a limited storage whose quota its up.bin fills. What the
    storage cannot do is refused as such; what it can do meets the quota."""
    fresh(tree)
    ftp = h.login(tree.port, "full", PASSWORD)
    try:
        ftp.voidcmd("TYPE I")
        results.equal("the quota is full: a new file is refused", data_answer(ftp, "STOR new.bin")[:3], "552")
        results.equal("APPE with a full quota", data_answer(ftp, "APPE up.bin"), NO_APPEND)
        results.equal("STOR after REST at the end with a full quota",
                      data_answer(ftp, "STOR up.bin", len(CONTENT)), NO_RESUME)
        ftp.quit()
    finally:
        ftp.close()
    session = raw.Raw(sftp_port, "full", PASSWORD)
    try:
        results.equal("OPEN of a new file with a full quota",
                      status_of(session.open("/new.bin", raw.F_WRITE | raw.F_CREAT | raw.F_TRUNC)), "PERMISSION_DENIED")
        results.equal("OPEN APPEND with a full quota",
                      status_of(session.open("/up.bin", raw.F_WRITE | raw.F_APPEND)), "OP_UNSUPPORTED")
        results.equal("SETSTAT of a larger size with a full quota",
                      status_of(session.setstat("/up.bin", size=100)), "OP_UNSUPPORTED")
        results.equal("SETSTAT of a size and a time with a full quota",
                      status_of(session.setstat("/up.bin", size=100, times=(1, 1))), "OP_UNSUPPORTED")
        # Emptied, the file's bytes are the upload's room: a write in order
        # past them meets the quota, one elsewhere the storage.
        handle = session.handle("/up.bin", raw.F_WRITE | raw.F_TRUNC)
        results.equal("a write past the room", status_of(session.write(handle, 0, b"x" * 20)), "PERMISSION_DENIED")
        results.equal("a write away from the end with a full quota",
                      status_of(session.write(handle, 100, b"x" * 20)), "OP_UNSUPPORTED")
        results.equal("a write that fits", status_of(session.write(handle, 0, CONTENT)), "OK")
        session.close_handle(handle)
        results.equal("the file holds what fit", h.read_file(home(tree, "full", "up.bin")), CONTENT)
    finally:
        session.close()
    if shutil.which("curl"):
        results.equal("PUT of a new file with a full quota", dav(web_port, "full", "PUT", "/new.bin", data=b"new"), 507)
        # The web client resumes an upload from an offset.
        client = webclient.ClientCurl(web_port)
        try:
            results.equal("the web client's login", client.log_in("full", PASSWORD)[0], 200)
            results.equal("the web client's resume with a full quota",
                          client.run("PUT", "/api/files/up.bin", headers=("Upload-Offset: 10",), data=b"more")[0],
                          501)
        finally:
            shutil.rmtree(client.folder, ignore_errors=True)
        results.equal("the file stays whole", h.read_file(home(tree, "full", "up.bin")), CONTENT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--curl", default="")
    parser.add_argument("--lftp", default="")
    parser.add_argument("--admin", required=True, help="path of orva-ftpd-admin")
    options = h.parse_arguments(parser)
    results = h.Results("server_storage")
    # TLS on for HTTPS's certificate (made at the start); FTP's logins
    # need none.
    tree = h.Tree(options, [h.Account("limited", PASSWORD, "/limited"), h.Account("plain", PASSWORD, "/plain"),
                            h.Account("full", PASSWORD, "/full")], tls={})
    try:
        for user in ("limited", "plain", "full"):
            os.makedirs(home(tree, user, "docs"))
        fresh(tree)
        admin(options, tree, "account", "change", "full", "--quota-bytes", str(len(CONTENT)))
        sftp_port = write_port(tree, "sftp")
        web_port = write_port(tree, "web")
        os.environ["ORVA_TEST_LIMITED_STORAGE"] = "limited,full"
        tree.start()
        results.run("FTP", check_ftp, results, tree)
        results.run("SFTP", check_sftp, results, tree, sftp_port)
        if shutil.which("curl"):
            results.run("WebDAV", check_webdav, results, tree, web_port)
        results.run("a full quota", check_full_quota, results, tree, sftp_port, web_port)
        h.check_stopped(results, tree)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
