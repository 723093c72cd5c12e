"""One table of the storage: every FTP command, SFTP request and WebDAV
method against a home on the local disk, a home in an S3 bucket (Ceph's
radosgw, cephgateway.py) and a home in an Azure Blob container (Azurite,
azurite.py), on one installed server run as a service.

Each protocol runs one script of steps in a folder of its own, the same
script in every home; each step's answer (reply codes and texts, the bytes
read back, the names and sizes listed, the time a stat tells) is taken down
apart from what no two runs share (a listing's store time, a lock's token).
The local home's answers are the reference: a home in a store must answer
each step as it does, except where DIFFERENCES says otherwise. A listed
difference names the line of docs/accounts.md that tells it to the
administrator, and holds the store's answer: a difference not listed fails
the cell, and so does a listed one that is not there (the store answers as
the local disk, or otherwise than listed), so that the list and the docs
stay true. Every row of docs/accounts.md's table of what an object store
cannot do is to be met by some cell here."""

import base64
import ftplib
import http.client
import io
import logging
import os
import shutil
import ssl
import struct
import sys
import tempfile
import urllib.parse
import xml.etree.ElementTree as ET

import paramiko

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
ROOT = os.path.dirname(TESTS)
for folder in ("objectstore", "azureblob", "server", "web"):
    sys.path.insert(0, os.path.join(TESTS, folder))
import azurite  # noqa: E402
import cephgateway  # noqa: E402
import objectstore_accounts as objects  # noqa: E402
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

DOCS = os.path.join(ROOT, "docs", "accounts.md")
PASSWORD = "Storage-Cross-1"
CONTAINER = "orva"
TEXT = b"hello world, the storage table\n"
SET_TIME = 1000000000  # 2001-09-09 01:46:40 UTC
SET_STAMP = "20010909014640"
SET_HTTP = "Sun, 09 Sep 2001 01:46:40 GMT"
# The most objects a folder's rename copies in each store, and a folder of
# more (its marker and BIG_FOLDER files).
RENAME_MOST_OBJECTS = 3
BIG_FOLDER = 4
BAD_NAME = b"bad\xff.txt"  # no UTF-8

# The homes compared, the first the reference. name: the row's; kind:
# the storage's kind as DIFFERENCES names it; base: the folder the steps
# run in, "" for the top of the home. MOUNT_HOMES: accounts with a local
# home that mount a storage (mount: as `account change --mount` takes it),
# a row per mount, its kind the mounted storage's, base the mount's path,
# so that each mount answers as the home of its kind does. MOUNTS_HOMES:
# the same accounts' local homes beside their mounts (base a folder of the
# home), which answer as a local home does: what a path can do is what the
# storage it leads to can. offers: the kind whose offers a session makes
# before any path (FEAT, SFTP's extensions), what any storage of its tree
# can do: a local home's for every account with one.
HOMES = [
    {"name": "local home", "kind": "local", "user": "plain", "storage": None},
    {"name": "bucket home", "kind": "s3", "user": "bucket", "storage": "object:main/bucket/"},
    {"name": "blob home", "kind": "azure", "user": "blob", "storage": "object:blob/blob/"},
]
MOUNT_HOMES = [
    {"name": "disk mount", "kind": "local", "user": "mdisk", "storage": None, "base": "/disk",
     "mount": "/disk=local:/mounted-disk"},
    {"name": "bucket mount", "kind": "s3", "user": "mbucket", "storage": None, "base": "/bucket",
     "mount": "/bucket=object:main/mounted/"},
    {"name": "blob mount", "kind": "azure", "user": "mblob", "storage": None, "base": "/blob",
     "mount": "/blob=object:blob/mounted/"},
]
for _mount in MOUNT_HOMES:
    _mount["offers"] = "local"
MOUNTS_HOMES = [
    {"name": "home beside a bucket mount", "kind": "local", "user": "mbucket", "storage": None, "base": "/own"},
    {"name": "home beside a blob mount", "kind": "local", "user": "mblob", "storage": None, "base": "/own"},
]
# The steps a session answers before any path is named.
OFFERS = {("ftp", "FEAT"), ("sftp", "extensions offered")}

# The words of docs/accounts.md that tell each difference: the first cell
# of a row of its table of what an object store cannot do, else a sentence.
STORES = ("s3", "azure")
APPEND = "append to a file"
IN_PLACE = "resume an upload, write at an offset, change a file in place"
ONE_STEP = "rename in one step"
RENAME_BOUND = "rename a folder past `rename-most-objects`/`-bytes`"
MODE = "keep a mode"
FOLDER_TIME = "keep a folder's own time"
LISTED_TIME = "show a time set by a client in a listing"
ROOM = "tell its room"
READ_WRITING = "read a file while the same session writes it"
TOO_MANY = ("The folder holds 4 objects of 4 bytes, more than this storage renames (at most 3 objects, "
            "10737418240 bytes).")
UNSUPPORTED = "error Operation unsupported"
FEATURES = ["AUTH TLS", "EPRT", "EPSV", "MDTM", "MFMT", "MLST type*;size*;modify*;perm*;", "PBSZ", "PROT", "SIZE",
            "UTF8"]
EXTENSIONS = ["copy-data", "expand-path@openssh.com", "fsync@openssh.com", "home-directory", "limits@openssh.com",
              "lsetstat@openssh.com", "users-groups-by-id@openssh.com"]


def store_time(seen):
    """The time of a file whose time a client set, told by the store (its
    upload's), never the one set."""
    return seen not in ([SET_STAMP], SET_TIME, SET_HTTP) and bool(seen)


# (protocol, step, kinds, docs, answer): the step's answer in a home of
# those kinds, unlike the local disk's (or a test of it, where it is a time
# of the run's); docs: the words of docs/accounts.md that tell it (a row
# of its table of what an object store cannot do by that row's first cell,
# else a sentence of its own).
DIFFERENCES = [
    ("ftp", "FEAT", STORES, IN_PLACE, FEATURES),
    ("ftp", "APPE", STORES, APPEND, "502 Command not implemented: this account's storage cannot append to a file."),
    ("ftp", "the file after APPE", STORES, APPEND, TEXT),
    ("ftp", "APPE of a new name", STORES, APPEND,
     "502 Command not implemented: this account's storage cannot append to a file."),
    ("ftp", "REST then STOR", STORES, IN_PLACE,
     "504 Command not implemented for that parameter: this account's storage cannot resume an upload."),
    ("ftp", "the file after REST then STOR", STORES, IN_PLACE, TEXT),
    ("ftp", "MLST", STORES, APPEND, ("f/a.txt", "file", "31", "dfrw", SET_STAMP)),
    ("ftp", "MLSD", STORES, APPEND, [(".", "cdir", "", "cdeflm", ""), ("a.txt", "file", "31", "dfrw", ""),
                                     ("sub", "dir", "", "cdeflm", "")]),
    ("ftp", "MFMT of a folder", STORES, FOLDER_TIME, "550 Requested action not taken."),
    ("ftp", "MLSD's time of a file whose time was set", ("s3",), LISTED_TIME, store_time),
    ("ftp", "RNTO of a folder past the store's bound", STORES, RENAME_BOUND, "550 " + TOO_MANY),
    # Neither posix-rename (a rename in one step) nor statvfs (the room).
    ("sftp", "extensions offered", STORES, ONE_STEP, EXTENSIONS),
    ("sftp", "open to append", STORES, APPEND, UNSUPPORTED),
    ("sftp", "open kept (not emptied), write", STORES, IN_PLACE, UNSUPPORTED),
    ("sftp", "the file after writes into it", STORES, IN_PLACE, TEXT),
    ("sftp", "write away from the end", STORES, IN_PLACE, UNSUPPORTED),
    ("sftp", "write back over what was written", STORES, IN_PLACE, UNSUPPORTED),
    ("sftp", "open to read while the session writes", STORES, READ_WRITING, "error File in use by another upload"),
    ("sftp", "fsetstat of a size while written", STORES, IN_PLACE, UNSUPPORTED),
    ("sftp", "setstat of a size", STORES, IN_PLACE, UNSUPPORTED),
    ("sftp", "the file after setstat of a size", STORES, IN_PLACE, TEXT),
    ("sftp", "setstat of permissions", STORES, MODE, UNSUPPORTED),
    ("sftp", "the permissions after", STORES, MODE, "0o644"),
    ("sftp", "setstat of a folder's times", STORES, FOLDER_TIME, UNSUPPORTED),
    ("sftp", "readdir's time of a file whose time was set", ("s3",), LISTED_TIME, store_time),
    ("sftp", "posix-rename over a file", STORES, ONE_STEP, UNSUPPORTED),
    ("sftp", "the file after posix-rename", STORES, ONE_STEP, b"two\n"),
    ("sftp", "rename of a folder past the store's bound", STORES, RENAME_BOUND,
     "error PERMISSION_DENIED: " + TOO_MANY),
    ("sftp", "statvfs", STORES, ROOM, UNSUPPORTED),
    ("webdav", "PROPPATCH of a folder", STORES, FOLDER_TIME, (207, [("sub", [("getlastmodified", "403")])])),
    ("webdav", "PROPFIND Depth 1's time of a file whose time was set", ("s3",), LISTED_TIME, store_time),
    ("webdav", "MOVE of a folder past the store's bound", STORES, RENAME_BOUND, (403, TOO_MANY.encode() + b"\n")),
]

# The rows of the docs' table no step shows as a difference, with why.
UNMET_ROWS = {
    "hold links": "no home holds links: SYMLINK and READLINK are answered alike on the disk (the steps symlink "
                  "and readlink compare them)",
}


# --- answers -------------------------------------------------------------------


def ftp_error(error):
    return str(error).strip()


def sftp_error(error):
    """paramiko's exception as the status the server sent: the errno it
    maps NO_SUCH_FILE and PERMISSION_DENIED to, else the message (the
    status's own text)."""
    if isinstance(error, IOError) and error.errno is not None:
        return "error %s: %s" % ({2: "NO_SUCH_FILE", 13: "PERMISSION_DENIED"}.get(error.errno, error.errno),
                                 error.strerror)
    return "error %s" % (error.args[0] if error.args else type(error).__name__)


class Script:
    """The steps of one protocol in one home: step(name, function) runs
    the function and keeps its answer (or the exception it raised, by its
    kind and text)."""

    def __init__(self, protocol, convert, home):
        self.protocol = protocol
        self.convert = convert
        # The folder the steps run in ("" the home's top): its path is
        # taken out of what the server answers, which names it.
        self.base = home.get("base", "")
        self.answers = {}
        self.order = []

    def step(self, name, function, *arguments):
        try:
            answer = function(*arguments)
        except Exception as error:  # noqa: BLE001 - the answer is the finding
            answer = self.convert(error)
        self.order.append(name)
        answer = self.unbased(answer)
        self.answers[name] = answer
        return answer

    def unbased(self, answer):
        if not self.base:
            return answer
        if isinstance(answer, (list, tuple)):
            return type(answer)(self.unbased(part) for part in answer)
        if isinstance(answer, str):
            return "/" if answer == self.base else answer.replace(self.base + "/", "/")
        return answer

    @staticmethod
    def tidy(function, *arguments):
        """A step whose answer is not compared: it puts the home back as
        the next steps expect it, whatever the step before did there."""
        try:
            function(*arguments)
        except Exception:  # noqa: BLE001 - nothing to tidy is as good
            pass


# --- FTP -------------------------------------------------------------------------


def ftp_send(ftp, line):
    try:
        return ftp.sendcmd(line).strip()
    except ftplib.all_errors as error:
        return ftp_error(error)


def ftp_store(ftp, line, data, rest=None):
    """A transfer's last reply (a refusal before or after the 150)."""
    try:
        return ftp.storbinary(line, io.BytesIO(data), rest=rest).strip()
    except ftplib.all_errors as error:
        return ftp_error(error)


def ftp_read(ftp, path, rest=None):
    chunks = []
    try:
        ftp.retrbinary("RETR " + path, chunks.append, rest=rest)
        return b"".join(chunks)
    except ftplib.all_errors as error:
        return ftp_error(error)


def ftp_lines(ftp, line):
    lines = []
    try:
        ftp.retrlines(line, lines.append)
        return lines
    except ftplib.all_errors as error:
        return ftp_error(error)


def listed_names(lines):
    """LIST's lines as (name, size) without their dates."""
    if isinstance(lines, str):
        return lines
    out = []
    for line in lines:
        fields = line.split(None, 8)
        out.append((fields[8], fields[4] if not line.startswith("d") else "dir"))
    return sorted(out)


def mlsd(ftp, path, with_time):
    """MLSD's entries: name, type, size and perm, and the time of those
    named in with_time (a listing's other times are the store's)."""
    lines = ftp_lines(ftp, "MLSD " + path)
    if isinstance(lines, str):
        return lines
    out = []
    for line in lines:
        text, _, name = line.partition(" ")
        facts = dict(part.split("=", 1) for part in text.split(";") if "=" in part)
        out.append((name, facts.get("type"), facts.get("size") if facts.get("type") == "file" else "",
                    facts.get("perm"), facts.get("modify") if name in with_time else ""))
    return sorted(out)


def mlst(ftp, path):
    reply = ftp_send(ftp, "MLST " + path)
    if not reply.startswith("250"):
        return reply
    facts_line = reply.splitlines()[1].strip()
    text, _, name = facts_line.partition(" ")
    facts = dict(part.split("=", 1) for part in text.split(";") if "=" in part)
    return (name, facts.get("type"), facts.get("size"), facts.get("perm"), facts.get("modify"))


def ftp_big_folder(script, ftp):
    script.tidy(ftp.mkd, "f/big")
    for number in range(BIG_FOLDER):
        script.tidy(ftp_store, ftp, "STOR f/big/%d.txt" % number, b"%d" % number)
    script.step("RNFR of a folder past the store's bound", ftp_send, ftp, "RNFR f/big")
    script.step("RNTO of a folder past the store's bound", ftp_send, ftp, "RNTO f/big2")
    for folder in ("f/big", "f/big2"):
        for number in range(BIG_FOLDER):
            script.tidy(ftp.delete, "%s/%d.txt" % (folder, number))
        script.tidy(ftp.rmd, folder)


def ftp_bad_name(script, ftp):
    """A name of bytes that are no UTF-8, sent as they are."""
    ftp.encoding = "latin-1"
    try:
        name = "f/" + BAD_NAME.decode("latin-1")
        script.step("STOR of a name not UTF-8", ftp_store, ftp, "STOR " + name, TEXT)
        script.tidy(ftp.delete, name)
    finally:
        ftp.encoding = "cp932"


def run_ftp(port, home):
    ftp = h.login(port, home["user"], PASSWORD)
    script = Script("ftp", ftp_error, home)
    # The paths below are taken from the folder the steps run in.
    ftp.cwd(script.base or "/")
    step = script.step
    try:
        ftp.voidcmd("TYPE I")
        step("FEAT", lambda: sorted(line.strip() for line in ftp.sendcmd("FEAT").splitlines()[1:-1]))
        step("MKD", ftp_send, ftp, "MKD f")
        step("MKD of a folder there", ftp_send, ftp, "MKD f")
        step("STOR", ftp_store, ftp, "STOR f/a.txt", TEXT)
        step("RETR", ftp_read, ftp, "f/a.txt")
        step("REST then RETR", ftp_read, ftp, "f/a.txt", 6)
        step("SIZE", ftp_send, ftp, "SIZE f/a.txt")
        step("SIZE of a folder", ftp_send, ftp, "SIZE f")
        step("MDTM", lambda: ftp_send(ftp, "MDTM f/a.txt")[:4])
        step("APPE", ftp_store, ftp, "APPE f/a.txt", b"appended\n")
        step("the file after APPE", ftp_read, ftp, "f/a.txt")
        step("APPE of a new name", ftp_store, ftp, "APPE f/new.txt", b"appended\n")
        script.tidy(ftp.delete, "f/new.txt")
        step("REST then STOR", ftp_store, ftp, "STOR f/a.txt", b"WORLD", 6)
        step("the file after REST then STOR", ftp_read, ftp, "f/a.txt")
        step("STOR over a file", ftp_store, ftp, "STOR f/a.txt", TEXT)
        step("STOR onto a folder's name", ftp_store, ftp, "STOR f", TEXT)
        step("MFMT", ftp_send, ftp, "MFMT %s f/a.txt" % SET_STAMP)
        step("MDTM of a time set", ftp_send, ftp, "MDTM f/a.txt")
        step("MLST", mlst, ftp, "f/a.txt")
        step("MLST of a folder", lambda: mlst(ftp, "f")[:4])
        step("MKD below", ftp_send, ftp, "MKD f/sub")
        step("STOR below", ftp_store, ftp, "STOR f/sub/in.txt", b"inside\n")
        step("MFMT of a folder", ftp_send, ftp, "MFMT %s f/sub" % SET_STAMP)
        step("LIST", lambda: listed_names(ftp_lines(ftp, "LIST f")))
        step("NLST", lambda: sorted(ftp.nlst("f")))
        step("MLSD", mlsd, ftp, "f", ())
        step("MLSD's time of a file whose time was set",
             lambda: [entry[4] for entry in mlsd(ftp, "f", ("a.txt",)) if entry[0] == "a.txt"])
        step("STAT of a file", lambda: ftp_send(ftp, "STAT f/a.txt").splitlines()[0])
        step("STAT of a folder", lambda: sorted(line.split()[-1] for line in
                                                ftp_send(ftp, "STAT f").splitlines()[1:-1]))
        step("CWD", ftp_send, ftp, "CWD f/sub")
        step("PWD", ftp_send, ftp, "PWD")
        step("CDUP", ftp_send, ftp, "CDUP")
        step("PWD after CDUP", ftp_send, ftp, "PWD")
        script.tidy(ftp.cwd, script.base or "/")
        step("CWD to a file", ftp_send, ftp, "CWD f/a.txt")
        step("CWD to nothing", ftp_send, ftp, "CWD f/none")
        step("RNFR", ftp_send, ftp, "RNFR f/a.txt")
        step("RNTO", ftp_send, ftp, "RNTO f/b.txt")
        step("the renamed file", ftp_read, ftp, "f/b.txt")
        step("MDTM after a rename", ftp_send, ftp, "MDTM f/b.txt")
        step("RNFR of nothing", ftp_send, ftp, "RNFR f/none")
        step("RNFR of a folder", ftp_send, ftp, "RNFR f/sub")
        step("RNTO of a folder", ftp_send, ftp, "RNTO f/sub2")
        step("the renamed folder", lambda: sorted(ftp.nlst("f/sub2")))
        ftp_big_folder(script, ftp)
        ftp_bad_name(script, ftp)
        step("RMD of a folder not empty", ftp_send, ftp, "RMD f/sub2")
        step("DELE", ftp_send, ftp, "DELE f/sub2/in.txt")
        step("DELE of nothing", ftp_send, ftp, "DELE f/none")
        step("RMD", ftp_send, ftp, "RMD f/sub2")
        step("RMD of a file", ftp_send, ftp, "RMD f/b.txt")
        step("RETR of nothing", ftp_read, ftp, "f/none")
        step("SIZE of nothing", ftp_send, ftp, "SIZE f/none")
        step("MDTM of nothing", ftp_send, ftp, "MDTM f/none")
        step("MLST of nothing", ftp_send, ftp, "MLST f/none")
        step("NLST of nothing", lambda: ftp_lines(ftp, "NLST f/none"))
        step("MKD below nothing", ftp_send, ftp, "MKD f/none/deeper")
        step("STOR below nothing", ftp_store, ftp, "STOR f/none/a.txt", TEXT)
        step("SITE CHMOD", ftp_send, ftp, "SITE CHMOD 600 f/b.txt")
        step("the folder at the end", lambda: sorted(ftp.nlst("f")))
    finally:
        ftp.close()
    return script


# --- SFTP ------------------------------------------------------------------------


def sftp_write(sftp, path, mode, pieces):
    """Opens path in mode and writes each (offset, bytes); "ok" or the
    first refusal."""
    with sftp.open(path, mode) as f:
        for offset, data in pieces:
            if offset is not None:
                f.seek(offset)
            f.write(data)
            f.flush()
    return "ok"


def sftp_read(sftp, path, offset=0):
    with sftp.open(path, "rb") as f:
        f.seek(offset)
        return f.read()


def sftp_extended(sftp, name, *arguments):
    """An extension request; "ok" when the server answers it."""
    sftp._request(paramiko.sftp.CMD_EXTENDED, name, *arguments)
    return "ok"


def sftp_big_folder(script, sftp):
    script.tidy(sftp.mkdir, "s/big")
    for number in range(BIG_FOLDER):
        script.tidy(sftp_write, sftp, "s/big/%d.txt" % number, "wb", [(None, b"%d" % number)])
    script.step("rename of a folder past the store's bound", lambda: sftp.rename("s/big", "s/big2") or "ok")
    for folder in ("s/big", "s/big2"):
        for number in range(BIG_FOLDER):
            script.tidy(sftp.remove, "%s/%d.txt" % (folder, number))
        script.tidy(sftp.rmdir, folder)


class SftpClient(paramiko.SFTPClient):
    """paramiko's client keeping the names of the extensions the server
    offers in its VERSION (paramiko's own drops them)."""

    def _send_version(self):
        self._send_packet(paramiko.sftp.CMD_INIT, struct.pack(">I", 3))
        kind, data = self._read_packet()
        if kind != paramiko.sftp.CMD_VERSION:
            raise paramiko.SFTPError("no VERSION from the server")
        message = paramiko.Message(data[4:])
        self.offered = []
        while message.get_remainder():
            self.offered.append(message.get_text())
            message.get_binary()
        return struct.unpack(">I", data[:4])[0]


def sftp_names(sftp, path, with_time):
    return sorted((a.filename, "dir" if a.st_mode & 0o040000 else a.st_size,
                   a.st_mtime if a.filename in with_time else "") for a in sftp.listdir_attr(path))


def run_sftp(port, home):
    transport = paramiko.Transport(("127.0.0.1", port))
    transport.start_client(timeout=s.WAIT)
    transport.auth_password(home["user"], PASSWORD)
    sftp = SftpClient.from_transport(transport)
    sftp.get_channel().settimeout(s.WAIT)
    script = Script("sftp", sftp_error, home)
    # The paths below are taken from the folder the steps run in.
    sftp.chdir(script.base or "/")
    step = script.step
    try:
        step("extensions offered", lambda: sorted(sftp.offered))
        step("mkdir", lambda: sftp.mkdir("s") or "ok")
        step("mkdir of a folder there", lambda: sftp.mkdir("s") or "ok")
        step("open to write, write, close", sftp_write, sftp, "s/a.txt", "wb", [(None, TEXT)])
        step("stat", lambda: (sftp.stat("s/a.txt").st_size, sftp.stat("s").st_mode & 0o170000))
        step("read", sftp_read, sftp, "s/a.txt")
        step("read at an offset", sftp_read, sftp, "s/a.txt", 6)
        step("fstat", lambda: sftp.open("s/a.txt", "rb").stat().st_size)
        step("open to append", sftp_write, sftp, "s/a.txt", "ab", [(None, b"appended\n")])
        step("open kept (not emptied), write", sftp_write, sftp, "s/a.txt", "r+b", [(6, b"WORLD")])
        step("the file after writes into it", sftp_read, sftp, "s/a.txt")
        script.tidy(sftp_write, sftp, "s/a.txt", "wb", [(None, TEXT)])
        step("write away from the end", sftp_write, sftp, "s/hole.bin", "wb", [(None, b"abc"), (10, b"xyz")])
        step("write back over what was written", sftp_write, sftp, "s/back.bin", "wb", [(None, b"abcdef"),
                                                                                          (2, b"XY")])
        script.tidy(sftp.remove, "s/hole.bin")
        script.tidy(sftp.remove, "s/back.bin")
        step("write at the end, piece by piece", sftp_write, sftp, "s/pieces.bin", "wb",
             [(0, b"abc"), (3, b"def"), (6, b"ghi")])
        step("the file written piece by piece", sftp_read, sftp, "s/pieces.bin")
        step("open to create only, there", lambda: sftp.open("s/a.txt", "x").close() or "ok")
        writer = sftp.open("s/w.txt", "wb")
        try:
            step("write, kept open", lambda: writer.write(b"being written\n") or writer.flush() or "ok")
            step("stat while written", lambda: sftp.stat("s/w.txt").st_size)
            step("fstat while written", lambda: writer.stat().st_size)
            step("readdir while written", lambda: [entry for entry in sftp_names(sftp, "s", ())
                                                   if entry[0] == "w.txt"])
            step("open to read while the session writes", sftp_read, sftp, "s/w.txt")
        finally:
            writer.close()
        step("stat once written", lambda: sftp.stat("s/w.txt").st_size)
        writer = sftp.open("s/t.txt", "wb")
        try:
            # rclone and sshfs set a file's times on the handle they write.
            writer.write(b"timed\n")
            step("fsetstat of a size while written", lambda: writer.truncate(2) or "ok")
            step("fsetstat of times while written", lambda: writer.utime((SET_TIME, SET_TIME)) or "ok")
        finally:
            script.tidy(writer.close)
        step("stat of a time set while written", lambda: sftp.stat("s/t.txt").st_mtime)
        script.tidy(sftp.remove, "s/t.txt")
        step("setstat of a size", lambda: sftp.truncate("s/a.txt", 4) or "ok")
        step("the file after setstat of a size", sftp_read, sftp, "s/a.txt")
        script.tidy(sftp_write, sftp, "s/a.txt", "wb", [(None, TEXT)])
        step("setstat of times", lambda: sftp.utime("s/a.txt", (SET_TIME, SET_TIME)) or "ok")
        step("stat of a time set", lambda: sftp.stat("s/a.txt").st_mtime)
        step("setstat of permissions", lambda: sftp.chmod("s/a.txt", 0o600) or "ok")
        step("the permissions after", lambda: oct(sftp.stat("s/a.txt").st_mode & 0o777))
        step("mkdir below", lambda: sftp.mkdir("s/sub") or "ok")
        step("setstat of a folder's times", lambda: sftp.utime("s/sub", (SET_TIME, SET_TIME)) or "ok")
        step("readdir", sftp_names, sftp, "s", ())
        step("readdir's time of a file whose time was set",
             lambda: [t for name, _, t in sftp_names(sftp, "s", ("a.txt",)) if name == "a.txt"][0])
        step("realpath", lambda: sftp.normalize("."))
        step("realpath of a path of dots", lambda: sftp.normalize("s/sub/../a.txt"))
        step("stat of nothing", lambda: sftp.stat("s/none") and "ok")
        step("lstat", lambda: sftp.lstat("s/a.txt").st_size)
        step("open to read nothing", sftp_read, sftp, "s/none")
        step("opendir of nothing", lambda: sftp.listdir("s/none"))
        step("open to write below nothing", sftp_write, sftp, "s/none/a.txt", "wb", [(None, TEXT)])
        step("mkdir below nothing", lambda: sftp.mkdir("s/none/deeper") or "ok")
        step("rename", lambda: sftp.rename("s/a.txt", "s/b.txt") or "ok")
        step("stat after a rename", lambda: sftp.stat("s/b.txt").st_mtime)
        step("rename over a file", lambda: sftp.rename("s/b.txt", "s/pieces.bin") or "ok")
        script.tidy(sftp_write, sftp, "s/p1.txt", "wb", [(None, b"one\n")])
        script.tidy(sftp_write, sftp, "s/p2.txt", "wb", [(None, b"two\n")])
        step("posix-rename over a file", lambda: sftp.posix_rename("s/p1.txt", "s/p2.txt") or "ok")
        step("the file after posix-rename", sftp_read, sftp, "s/p2.txt")
        script.tidy(sftp.remove, "s/p1.txt")
        script.tidy(sftp.remove, "s/p2.txt")
        sftp_write(sftp, "s/sub/in.txt", "wb", [(None, b"inside\n")])
        step("rename of a folder", lambda: sftp.rename("s/sub", "s/sub2") or "ok")
        step("the renamed folder", lambda: sorted(sftp.listdir("s/sub2")))
        sftp_big_folder(script, sftp)
        step("open to write a name not UTF-8", sftp_write, sftp, b"s/" + BAD_NAME, "wb", [(None, TEXT)])
        script.tidy(sftp.remove, b"s/" + BAD_NAME)
        step("rmdir of a folder not empty", lambda: sftp.rmdir("s/sub2") or "ok")
        step("remove", lambda: sftp.remove("s/sub2/in.txt") or "ok")
        step("remove of nothing", lambda: sftp.remove("s/none") or "ok")
        step("rmdir", lambda: sftp.rmdir("s/sub2") or "ok")
        step("symlink", lambda: sftp.symlink("s/pieces.bin", "s/link") or "ok")
        step("readlink", lambda: sftp.readlink("s/link"))
        step("statvfs", sftp_extended, sftp, "statvfs@openssh.com", sftp._adjust_cwd("s"))
        step("the folder at the end", lambda: sorted(sftp.listdir("s")))
    finally:
        transport.close()
    return script


# --- WebDAV ----------------------------------------------------------------------

DAV = "{DAV:}"


class Dav:
    """WebDAV by http.client: a connection for each request (a refused
    upload's answer closes its connection)."""

    def __init__(self, port, home):
        self.port = port
        self.base = home.get("base", "")
        self.authorization = "Basic " + base64.b64encode(("%s:%s" % (home["user"], PASSWORD)).encode()).decode()

    def request(self, method, path, body=None, headers=None):
        """(status, headers, body)."""
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=s.WAIT, context=context)
        try:
            connection.request(method, "/dav" + self.base + path, body=body,
                               headers=dict({"Authorization": self.authorization}, **(headers or {})))
            answer = connection.getresponse()
            return answer.status, answer.headers, answer.read()
        finally:
            connection.close()

    def status(self, method, path, body=None, headers=None):
        return self.request(method, path, body, headers)[0]

    def destination(self, path):
        return "https://127.0.0.1:%d/dav%s%s" % (self.port, self.base, path)


def responses(body):
    """A multistatus's responses: {href's last name: {property: (status, value)}}."""
    out = {}
    for response in ET.fromstring(body).iter(DAV + "response"):
        href = response.findtext(DAV + "href").rstrip("/").rsplit("/", 1)[-1]
        props = {}
        for propstat in response.iter(DAV + "propstat"):
            status = propstat.findtext(DAV + "status").split()[1]
            for prop in propstat.find(DAV + "prop"):
                value = "collection" if prop.find(DAV + "collection") is not None else (prop.text or "")
                props[prop.tag.replace(DAV, "")] = (status, value)
        out[href] = props
    return out


def propfind(dav, path, depth, with_time=(), names=("resourcetype", "getcontentlength")):
    status, _, body = dav.request("PROPFIND", path, headers={"Depth": depth})
    if status != 207:
        return status
    out = []
    for href, props in sorted(responses(body).items()):
        shown = {name: props.get(name, ("", ""))[1] for name in names}
        if href in with_time:
            shown["getlastmodified"] = props.get("getlastmodified", ("", ""))[1]
        out.append((href, sorted(shown.items())))
    return out


def proppatch(dav, path):
    body = ('<?xml version="1.0" encoding="utf-8"?><D:propertyupdate xmlns:D="DAV:"><D:set><D:prop>'
            '<D:getlastmodified>%s</D:getlastmodified></D:prop></D:set></D:propertyupdate>' % SET_HTTP)
    status, _, answer = dav.request("PROPPATCH", path, body=body.encode(),
                                    headers={"Content-Type": "application/xml"})
    if status != 207:
        return status
    return (status, sorted((href, sorted((k, v[0]) for k, v in props.items()))
                           for href, props in responses(answer).items()))


def quota_properties(dav):
    body = (b'<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop>'
            b'<D:quota-available-bytes/><D:quota-used-bytes/></D:prop></D:propfind>')
    status, _, answer = dav.request("PROPFIND", "/w", body=body, headers={"Depth": "0",
                                                                       "Content-Type": "application/xml"})
    if status != 207:
        return status
    return sorted((name, value[0]) for name, value in next(iter(responses(answer).values())).items())


def lock(dav, path):
    body = (b'<?xml version="1.0" encoding="utf-8"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/>'
            b'</D:lockscope><D:locktype><D:write/></D:locktype><D:owner>table</D:owner></D:lockinfo>')
    status, headers, _ = dav.request("LOCK", path, body=body, headers={"Depth": "0", "Timeout": "Second-600",
                                                                      "Content-Type": "application/xml"})
    token = headers.get("Lock-Token", "")
    return status, token


def dav_big_folder(script, dav):
    script.tidy(dav.request, "MKCOL", "/w/big")
    for number in range(BIG_FOLDER):
        script.tidy(dav.request, "PUT", "/w/big/%d.txt" % number, b"%d" % number)
    script.step("MOVE of a folder past the store's bound",
                lambda: dav.request("MOVE", "/w/big", None, {"Destination": dav.destination("/w/big2")})[::2])
    for folder in ("/w/big", "/w/big2"):
        script.tidy(dav.request, "DELETE", folder)


def run_webdav(port, home):
    dav = Dav(port, home)
    script = Script("webdav", lambda error: "exception %s" % type(error).__name__, home)
    step = script.step
    step("OPTIONS", lambda: (dav.request("OPTIONS", "/")[0], dav.request("OPTIONS", "/")[1].get("DAV"),
                             sorted(m.strip() for m in dav.request("OPTIONS", "/")[1].get("Allow", "").split(","))))
    step("MKCOL", dav.status, "MKCOL", "/w")
    step("MKCOL of a folder there", dav.status, "MKCOL", "/w")
    step("MKCOL below nothing", dav.status, "MKCOL", "/w/none/deeper")
    step("PUT", dav.status, "PUT", "/w/a.txt", TEXT)
    step("PUT over a file", dav.status, "PUT", "/w/a.txt", TEXT)
    step("PUT of a range", dav.status, "PUT", "/w/a.txt", b"WORLD",
         {"Content-Range": "bytes 6-10/%d" % len(TEXT)})
    step("the file after a PUT of a range", lambda: dav.request("GET", "/w/a.txt")[2])
    step("PUT below nothing", dav.status, "PUT", "/w/none/a.txt", TEXT)
    step("HEAD", lambda: (lambda a: (a[0], a[1].get("Content-Length"), a[1].get("Content-Type")))(
        dav.request("HEAD", "/w/a.txt")))
    step("GET", lambda: dav.request("GET", "/w/a.txt")[::2])
    step("GET of a range", lambda: (lambda a: (a[0], a[1].get("Content-Range"), a[2]))(
        dav.request("GET", "/w/a.txt", headers={"Range": "bytes=6-10"})))
    step("GET of the last bytes", lambda: (lambda a: (a[0], a[2]))(
        dav.request("GET", "/w/a.txt", headers={"Range": "bytes=-6"})))
    step("GET of a range past the end", lambda: dav.request("GET", "/w/a.txt", headers={"Range": "bytes=900-"})[0])
    step("GET of a folder", lambda: dav.request("GET", "/w/")[0])
    step("GET of nothing", lambda: dav.request("GET", "/w/none")[0])
    step("HEAD of nothing", lambda: dav.request("HEAD", "/w/none")[0])
    step("PROPFIND of nothing", propfind, dav, "/w/none", "0")
    step("PROPFIND Depth 0 of a file", propfind, dav, "/w/a.txt", "0")
    step("PROPPATCH of getlastmodified", proppatch, dav, "/w/a.txt")
    step("PROPFIND Depth 0 of a time set", propfind, dav, "/w/a.txt", "0", ("a.txt",), ())
    step("MKCOL below", dav.status, "MKCOL", "/w/sub")
    step("PUT below", dav.status, "PUT", "/w/sub/in.txt", b"inside\n")
    step("PROPPATCH of a folder", proppatch, dav, "/w/sub")
    step("PROPFIND Depth 1", propfind, dav, "/w", "1")
    step("PROPFIND Depth 1's time of a file whose time was set",
         lambda: [dict(p).get("getlastmodified") for name, p in propfind(dav, "/w", "1", ("a.txt",), ())
                  if name == "a.txt"][0])
    step("PROPFIND of the quota", quota_properties, dav)
    step("COPY", dav.status, "COPY", "/w/a.txt", None, {"Destination": dav.destination("/w/c.txt")})
    step("the copy", lambda: dav.request("GET", "/w/c.txt")[2])
    step("COPY onto a file, not to overwrite", dav.status, "COPY", "/w/a.txt", None,
         {"Destination": dav.destination("/w/c.txt"), "Overwrite": "F"})
    step("COPY of a folder", dav.status, "COPY", "/w/sub", None, {"Destination": dav.destination("/w/sub3")})
    step("the copied folder", propfind, dav, "/w/sub3", "1")
    step("MOVE", dav.status, "MOVE", "/w/c.txt", None, {"Destination": dav.destination("/w/m.txt")})
    step("MOVE of a folder", dav.status, "MOVE", "/w/sub", None, {"Destination": dav.destination("/w/sub2")})
    step("the moved folder", propfind, dav, "/w/sub2", "1")
    dav_big_folder(script, dav)
    step("PUT of a name not UTF-8", dav.status, "PUT", "/w/" + urllib.parse.quote(BAD_NAME), TEXT)
    script.tidy(dav.request, "DELETE", "/w/" + urllib.parse.quote(BAD_NAME))
    step("MOVE of nothing", dav.status, "MOVE", "/w/none", None, {"Destination": dav.destination("/w/n2")})
    locked = step("LOCK", lambda: lock(dav, "/w/a.txt"))
    token = locked[1] if isinstance(locked, tuple) else ""
    script.answers["LOCK"] = (locked[0], bool(token)) if isinstance(locked, tuple) else locked
    step("PUT without the lock's token", dav.status, "PUT", "/w/a.txt", TEXT)
    step("PUT with the lock's token", dav.status, "PUT", "/w/a.txt", TEXT, {"If": "(%s)" % token})
    step("UNLOCK", dav.status, "UNLOCK", "/w/a.txt", None, {"Lock-Token": token})
    step("DELETE", dav.status, "DELETE", "/w/m.txt")
    step("DELETE of nothing", dav.status, "DELETE", "/w/none")
    step("DELETE of a folder", dav.status, "DELETE", "/w/sub2")
    step("the folder at the end", propfind, dav, "/w", "1", (), ())
    return script


RUNS = {"ftp": run_ftp, "sftp": run_sftp, "webdav": run_webdav}


# --- the table -------------------------------------------------------------------


def docs_rows():
    """The first cells of the rows of docs/accounts.md's table of what an
    object store cannot do, and the docs' whole text."""
    with open(DOCS, encoding="utf-8") as f:
        text = f.read()
    start = text.index("What an object store cannot do")
    rows = []
    for line in text[start:].splitlines()[1:]:
        line = line.strip()
        if not line:
            continue
        if not line.startswith("|"):
            if rows:
                break
            continue
        first = line.strip("|").split("|")[0].strip()
        if first not in ("what", "---"):
            rows.append(first)
    return rows, text


def check_list_against_docs(results):
    """Every difference names words of the docs; every row of the docs'
    table is met by a difference, or said why not."""
    rows, text = docs_rows()
    results.check("the docs' table has rows", len(rows) >= 5, rows)
    for protocol, step, kinds, docs, _ in DIFFERENCES:
        results.check("the docs tell %s's %r on %s (%r)" % (protocol, step, "/".join(kinds), docs),
                      docs in rows or " ".join(docs.split()) in " ".join(text.split()))
    met = {docs for _, _, _, docs, _ in DIFFERENCES}
    for row in rows:
        results.check("the docs' row %r is met by a cell of the table, or said why not" % row,
                      (row in met) != (row in UNMET_ROWS))
    for row in UNMET_ROWS:
        results.check("the row %r said to be met by no cell is in the docs' table" % row, row in rows)


def compare(results, protocol, reference, home, script):
    """Each step of a home against the local disk's, the differences
    being DIFFERENCES'."""
    results.equal("%s in the %s: the same steps" % (protocol, home["name"]), script.order, reference.order)
    for name in reference.order:
        seen = script.answers.get(name)
        expected = reference.answers[name]
        kind = home.get("offers", home["kind"]) if (protocol, name) in OFFERS else home["kind"]
        listed = [d for d in DIFFERENCES if d[0] == protocol and d[1] == name and kind in d[2]]
        cell = "[%s/%s] %s" % (protocol, home["name"], name)
        if not listed:
            results.check(cell + ": as on the local disk", seen == expected,
                          "local %r, here %r (a difference the docs do not list)" % (expected, seen))
            continue
        _, _, _, docs, answer = listed[0]
        matches = answer(seen) if callable(answer) else seen == answer
        results.check(cell + ": the listed difference is there (%s)" % docs, seen != expected and matches,
                      "local %r, listed %r, here %r" % (expected, answer, seen))


def write_stores(options, tree, gateway, store, folder):
    objects.write_stores(options, tree, gateway, folder)
    keys = os.path.join(folder, "blob.keys")
    with open(keys, "w") as f:
        f.write("account_key = %s\n" % store.key)
    os.chmod(keys, 0o600)
    objects.admin(options, tree, "settings", "set", "object-store.blob.kind", "azure",
                  "object-store.blob.endpoint", store.endpoint, "object-store.blob.account", store.account,
                  "object-store.blob.container", CONTAINER, "object-store.blob.prefix", "site/",
                  "object-store.blob.credentials", keys)
    for store_name in ("main", "blob"):
        objects.admin(options, tree, "settings", "set", "object-store.%s.rename-most-objects" % store_name,
                      str(RENAME_MOST_OBJECTS))


def main():
    reason = cephgateway.missing() or azurite.fetch()
    if reason:
        print("SKIP: " + reason)
        return 77
    logging.getLogger("paramiko").setLevel(logging.CRITICAL)
    options = s.parse_arguments()
    results = h.Results("storage_crossing_table")
    for step, why in UNMET_ROWS.items():
        print("not met by a cell: %s: %s" % (step, why))
    results.run("the differences and the docs", check_list_against_docs, results)
    homes = HOMES + MOUNT_HOMES + MOUNTS_HOMES
    users = list(dict.fromkeys(home["user"] for home in homes))
    accounts = [h.Account(user, PASSWORD, "/" + user) for user in users]
    tree = h.Tree(options, accounts, tls={}, user_number=100)
    folder = tempfile.mkdtemp(prefix="orva-storage-table-")
    service = None
    try:
        with cephgateway.Gateway() as gateway, azurite.Azurite() as store:
            gateway.s3cmd("mb", "s3://" + objects.BUCKET)
            made = store.request("PUT", CONTAINER, {"restype": "container"})
            if made.status != 201:
                raise RuntimeError("the container was not made: %d %s" % (made.status, made.body[:300]))
            s.install_programs(tree, options)
            write_stores(options, tree, gateway, store, folder)
            for home in homes:
                if home["storage"]:
                    objects.admin(options, tree, "account", "change", home["user"], "--storage", home["storage"])
                else:
                    os.makedirs(os.path.join(tree.root, home["user"]), exist_ok=True)
                if not home["storage"] and not home.get("mount") and home.get("base"):
                    os.makedirs(os.path.join(tree.root, home["user"], home["base"].lstrip("/")), exist_ok=True)
                if home.get("mount"):
                    os.makedirs(os.path.join(tree.root, "mounted-disk"), exist_ok=True)
                    objects.admin(options, tree, "account", "change", home["user"], "--mount", home["mount"])
            ports = {"sftp": h.free_port()}
            service, ports["webdav"] = w.start(options, tree, (("sftp-port", str(ports["sftp"])),))
            ports["ftp"] = tree.port
            for protocol, run in RUNS.items():
                scripts = {}
                for home in homes:
                    try:
                        scripts[home["name"]] = run(ports[protocol], home)
                    except Exception as error:  # noqa: BLE001 - a home that cannot run fails its cells
                        results.check("%s in the %s runs" % (protocol, home["name"]), False, repr(error))
                reference = scripts.get(homes[0]["name"])
                if reference is None:
                    continue
                if os.environ.get("ORVA_TABLE_SHOW"):
                    for name in reference.order:
                        print("%s %s: %r" % (protocol, name, {k: v.answers.get(name) for k, v in scripts.items()}))
                for home in homes[1:]:
                    if home["name"] in scripts:
                        compare(results, protocol, reference, home, scripts[home["name"]])
            results.equal("the service stops cleanly", service.stop(), 0)
            service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
        shutil.rmtree(folder, ignore_errors=True)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
