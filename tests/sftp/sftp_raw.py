"""SFTP packets as they go over the wire, for the requests no client
library sends as a test needs them (an unknown type, a READ of any length,
an extension's own arguments, a WRITE at the last offset): paramiko's SSH
transport and channel, the SFTP framing written here.

A Raw session opens the "sftp" subsystem, sends INIT and keeps the
extensions the server names in its VERSION. request() sends one packet
with an id of its own and reads packets until the one with that id comes
(an answer with another id is an answer to nobody: it is kept in strays).
Each answer is an Answer: its type, its id and what it carries, decoded
for the types the draft defines."""

import socket
import struct

import paramiko

# Packet types (draft-ietf-secsh-filexfer-02).
INIT, VERSION = 1, 2
OPEN, CLOSE, READ, WRITE, LSTAT, FSTAT, SETSTAT, FSETSTAT = 3, 4, 5, 6, 7, 8, 9, 10
OPENDIR, READDIR, REMOVE, MKDIR, RMDIR, REALPATH, STAT, RENAME = 11, 12, 13, 14, 15, 16, 17, 18
READLINK, SYMLINK = 19, 20
STATUS, HANDLE, DATA, NAME, ATTRS = 101, 102, 103, 104, 105
EXTENDED, EXTENDED_REPLY = 200, 201

# Status codes.
OK, EOF, NO_SUCH_FILE, PERMISSION_DENIED, FAILURE, BAD_MESSAGE, NO_CONNECTION, CONNECTION_LOST, \
    OP_UNSUPPORTED = range(9)
STATUS_NAMES = {OK: "OK", EOF: "EOF", NO_SUCH_FILE: "NO_SUCH_FILE", PERMISSION_DENIED: "PERMISSION_DENIED",
                FAILURE: "FAILURE", BAD_MESSAGE: "BAD_MESSAGE", OP_UNSUPPORTED: "OP_UNSUPPORTED"}

# OPEN's flags.
F_READ, F_WRITE, F_APPEND, F_CREAT, F_TRUNC, F_EXCL = 1, 2, 4, 8, 16, 32

# Attributes' flags.
A_SIZE, A_UIDGID, A_PERMISSIONS, A_ACMODTIME = 1, 2, 4, 8

TYPE_NAMES = {STATUS: "STATUS", HANDLE: "HANDLE", DATA: "DATA", NAME: "NAME", ATTRS: "ATTRS",
              EXTENDED_REPLY: "EXTENDED_REPLY"}


def u32(value):
    return struct.pack(">I", value)


def u64(value):
    return struct.pack(">Q", value)


def text(value):
    data = value.encode() if isinstance(value, str) else value
    return u32(len(data)) + data


def attrs(size=None, mode=None, times=None):
    """Attributes with what is given: a size, permission bits, (atime,
    mtime)."""
    flags, body = 0, b""
    if size is not None:
        flags |= A_SIZE
        body += u64(size)
    if mode is not None:
        flags |= A_PERMISSIONS
        body += u32(mode)
    if times is not None:
        flags |= A_ACMODTIME
        body += u32(times[0]) + u32(times[1])
    return u32(flags) + body


class Reader:
    """Big-endian numbers and strings read in order."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def u32(self):
        value, = struct.unpack_from(">I", self.data, self.at)
        self.at += 4
        return value

    def u64(self):
        value, = struct.unpack_from(">Q", self.data, self.at)
        self.at += 8
        return value

    def bytes(self):
        length = self.u32()
        value = self.data[self.at:self.at + length]
        if len(value) != length:
            raise ValueError("a string past the packet's end")
        self.at += length
        return value

    def string(self):
        return self.bytes().decode(errors="replace")

    def attrs(self):
        flags = self.u32()
        found = {}
        if flags & A_SIZE:
            found["size"] = self.u64()
        if flags & A_UIDGID:
            found["uid"], found["gid"] = self.u32(), self.u32()
        if flags & A_PERMISSIONS:
            found["mode"] = self.u32()
        if flags & A_ACMODTIME:
            found["atime"], found["mtime"] = self.u32(), self.u32()
        if flags & 0x80000000:
            for _ in range(self.u32()):
                self.bytes()
                self.bytes()
        return found

    def rest(self):
        return self.data[self.at:]


class Answer:
    """One answer: type and id, and what it carries: status (code,
    message), handle, data, names [(name, long name, attrs)], attrs, or an
    extended reply's raw bytes (body)."""

    def __init__(self, kind, body):
        self.type = kind
        reader = Reader(body)
        self.id = reader.u32()
        self.code = self.message = self.handle = self.data = self.attrs = None
        self.names = []
        if kind == STATUS:
            self.code = reader.u32()
            self.message = reader.string() if reader.at < len(body) else ""
        elif kind == HANDLE:
            self.handle = reader.bytes()
        elif kind == DATA:
            self.data = reader.bytes()
        elif kind == NAME:
            for _ in range(reader.u32()):
                self.names.append((reader.string(), reader.string(), reader.attrs()))
        elif kind == ATTRS:
            self.attrs = reader.attrs()
        self.body = reader.rest()

    def shown(self):
        """A short text of the answer for a test's message."""
        if self.type == STATUS:
            return "STATUS %s %r" % (STATUS_NAMES.get(self.code, self.code), self.message)
        if self.type == DATA:
            return "DATA %d bytes" % len(self.data)
        if self.type == NAME:
            return "NAME %r" % [name for name, _, _ in self.names]
        return "%s %r" % (TYPE_NAMES.get(self.type, self.type), self.attrs or self.body[:64])

    def __repr__(self):
        return self.shown()


class Raw:
    """One SFTP session with packets of the caller's own."""

    def __init__(self, port, user, password=None, key=None, timeout=60):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.transport = paramiko.Transport(self.sock)
        self.channel = None
        try:
            self.transport.start_client(timeout=timeout)
            if key is not None:
                self.transport.auth_publickey(user, key)
            else:
                self.transport.auth_password(user, password)
            self.channel = self.transport.open_session(timeout=timeout)
            self.channel.settimeout(timeout)
            self.channel.invoke_subsystem("sftp")
            self.send_packet(INIT, u32(3))
            kind, body = self.read_packet()
            if kind != VERSION:
                raise ValueError("no VERSION but type %d" % kind)
            reader = Reader(body)
            self.version = reader.u32()
            self.extensions = {}
            while reader.at < len(body):
                name = reader.string()
                self.extensions[name] = reader.string()
        except BaseException:
            self.close()
            raise
        self.next_id = 1
        self.strays = []

    def close(self):
        if self.channel is not None:
            self.channel.close()
        self.transport.close()
        self.sock.close()

    def send_packet(self, kind, body):
        packet = bytes([kind]) + body
        self.channel.sendall(u32(len(packet)) + packet)

    def receive(self, count):
        got = b""
        while len(got) < count:
            chunk = self.channel.recv(count - len(got))
            if not chunk:
                raise EOFError("the server ended the channel")
            got += chunk
        return got

    def read_packet(self):
        length, = struct.unpack(">I", self.receive(4))
        packet = self.receive(length)
        return packet[0], packet[1:]

    def send(self, kind, *fields, request_id=None):
        """Sends a request (its fields already encoded); its id."""
        if request_id is None:
            request_id, self.next_id = self.next_id, self.next_id + 1
        self.send_packet(kind, u32(request_id) + b"".join(fields))
        return request_id

    def answer(self, request_id):
        """The answer of that id; the others read meanwhile kept in strays."""
        while True:
            answer = Answer(*self.read_packet())
            if answer.id == request_id:
                return answer
            self.strays.append(answer)

    def request(self, kind, *fields):
        return self.answer(self.send(kind, *fields))

    def extended(self, name, *fields):
        return self.request(EXTENDED, text(name), *fields)

    # --- the requests tests send often ---------------------------------

    def open(self, path, flags, mode=None):
        return self.request(OPEN, text(path), u32(flags), attrs(mode=mode))

    def handle(self, path, flags, mode=None):
        answer = self.open(path, flags, mode)
        if answer.type != HANDLE:
            raise IOError("OPEN %s: %s" % (path, answer.shown()))
        return answer.handle

    def close_handle(self, handle):
        return self.request(CLOSE, text(handle))

    def read(self, handle, offset, length):
        return self.request(READ, text(handle), u64(offset), u32(length))

    def write(self, handle, offset, data):
        return self.request(WRITE, text(handle), u64(offset), text(data))

    def stat(self, path):
        return self.request(STAT, text(path))

    def setstat(self, path, **given):
        return self.request(SETSTAT, text(path), attrs(**given))

    def fsetstat(self, handle, **given):
        return self.request(FSETSTAT, text(handle), attrs(**given))

    def realpath(self, path):
        return self.request(REALPATH, text(path))

    def mkdir(self, path, mode=None):
        return self.request(MKDIR, text(path), attrs(mode=mode))

    def posix_rename(self, source, target):
        return self.extended("posix-rename@openssh.com", text(source), text(target))


def open_key(path):
    """A private key file of the test's own (ed25519)."""
    return paramiko.Ed25519Key.from_private_key_file(path)
