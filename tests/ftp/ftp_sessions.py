"""Many sessions at once, the session limit, the control and data time-outs,
clients that vanish mid-transfer, and stopping the server while sessions are
open."""

import os
import socket
import struct
import threading

from ftpharness import (HOST, Raw, Results, Server, login, main_guard, make_tree,
                        parse_arguments, read_file, retrieve, store, wait_until)

# Short time-outs so that a stalled client is cut quickly; every wait below
# allows far more than that before it fails.
CONTROL_TIMEOUT_MS = 1000
DATA_TIMEOUT_MS = 1000
CUT_LIMIT = 60.0


def one_client(results, ftp, root, index):
    """A whole session after its login: upload, download, list, delete, quit."""
    name = "client-%02d.dat" % index
    data = os.urandom(150000 + index * 997)
    try:
        ftp.mkd("dir-%02d" % index)
        ftp.cwd("dir-%02d" % index)
        store(ftp, name, data)
        results.check("client %d stored" % index,
                      read_file(os.path.join(root, "dir-%02d" % index, name)) == data)
        results.check("client %d retrieved" % index, retrieve(ftp, name) == data)
        results.equal("client %d PWD is its own" % index, ftp.pwd(), "/dir-%02d" % index)
        results.equal("client %d NLST" % index, set(ftp.nlst()) - {".", ".."}, {name})
        ftp.delete(name)
        ftp.cwd("/")
        ftp.rmd("dir-%02d" % index)
        ftp.quit()
    finally:
        ftp.close()


def check_concurrent_sessions(results, server, root, count):
    # The clients log in one after the other (a burst of connections is
    # ftp_burst's subject), then all work at the same time.
    clients = [login(server.port, passive=i % 2 == 0) for i in range(count)]
    threads = [threading.Thread(target=results.run,
                                args=("client %d" % i, one_client, results, clients[i], root, i))
               for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(120)
        results.check("client thread ended", not thread.is_alive())
    results.equal("every client cleaned up", sorted(os.listdir(root)), [])


def check_session_limit(results, server):
    """With --max 3, a fourth session is greeted 421 and cut; once one of the
    three has ended, a new client is served again."""
    held = [Raw(server.port) for _ in range(3)]
    try:
        for index, raw in enumerate(held):
            results.equal("session %d logs in" % index, raw.login(), "230")
        extra = Raw(server.port)
        code, _ = extra.reply()
        results.equal("session over the limit", code, "421")
        results.check("session over the limit is cut", extra.wait_closed(CUT_LIMIT))
        extra.close()
        held[0].command("QUIT")
        held[0].close()

        def served():
            probe = Raw(server.port)
            try:
                code, _ = probe.reply()
                if code == "220":
                    probe.command("QUIT")
                return code == "220"
            except (OSError, EOFError):
                return False
            finally:
                probe.close()

        results.check("a place frees after QUIT", wait_until(served, CUT_LIMIT, 0.2))
        for raw in held[1:]:
            results.equal("held sessions still work", raw.command("NOOP")[0], "200")
    finally:
        for raw in held:
            raw.close()


def check_control_timeout(results, server):
    """Clients that stall are cut by the control time-out, whatever they did
    before; the server keeps serving others."""
    silent = Raw(server.port)
    silent.reply()
    partial = Raw(server.port)
    partial.reply()
    partial.send_bytes(b"NOO")  # no line end ever follows
    idle = Raw(server.port)
    idle.login()
    connected_only = socket.create_connection((HOST, server.port), timeout=CUT_LIMIT)
    # A client that never reads: the greeting may sit in its buffer, the
    # session is cut all the same.
    try:
        results.check("silent client cut", silent.wait_closed(CUT_LIMIT))
        results.check("half-line client cut", partial.wait_closed(CUT_LIMIT))
        results.check("idle logged-in client cut", idle.wait_closed(CUT_LIMIT))
        connected_only.settimeout(CUT_LIMIT)
        cut = False
        try:
            while connected_only.recv(4096):
                pass
            cut = True
        except OSError:
            cut = True
        results.check("client that never reads cut", cut)
        # A client that keeps talking within the time-out is not cut.
        busy = Raw(server.port)
        busy.login()
        for _ in range(5):
            results.equal("busy client served", busy.command("NOOP")[0], "200")
        busy.command("QUIT")
        busy.close()
    finally:
        for raw in (silent, partial, idle):
            raw.close()
        connected_only.close()


def check_data_timeout(results, server, root):
    """A passive client that never connects, and a client that connects but
    moves no byte, are cut by the data time-out; the session goes on."""
    with open(os.path.join(root, "large.dat"), "wb") as f:
        f.write(os.urandom(32 << 20))
    raw = Raw(server.port, timeout=CUT_LIMIT)
    try:
        raw.login()
        raw.command("TYPE I")
        # PASV, then RETR without connecting: the accept gives up.
        code, lines = raw.command("PASV")
        results.equal("PASV", code, "227")
        results.equal("RETR without a data connection is cut", raw.command("RETR large.dat")[0],
                      "425")
        results.equal("session alive after 425", raw.command("NOOP")[0], "200")
        # STOR whose client connects and sends nothing: cut, 426, nothing else.
        data = raw.pasv()
        results.equal("STOR starts", raw.command("STOR stalled.dat")[0], "150")
        results.equal("stalled STOR is cut", raw.reply()[0], "426")
        results.equal("no reply follows the cut", raw.command("NOOP")[0], "200")
        data.close()
        # RETR whose client never reads: once the buffers are full no byte
        # moves, and the transfer is cut.
        data = raw.pasv()
        data.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        results.equal("RETR starts", raw.command("RETR large.dat")[0], "150")
        results.equal("stalled RETR is cut", raw.reply()[0], "426")
        results.equal("session alive after the cut", raw.command("NOOP")[0], "200")
        data.close()
        # A client that keeps the listing's data connection open until it
        # sees 226 gets it once the data time-out has passed.
        data = raw.pasv()
        results.equal("LIST starts", raw.command("LIST")[0], "150")
        while data.recv(65536):
            pass
        results.equal("LIST ends while the client holds the data connection", raw.reply()[0],
                      "226")
        data.close()
        raw.command("QUIT")
    finally:
        raw.close()


def reset(sock):
    """Closes with a reset instead of an orderly close."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def check_abrupt_clients(results, server, root):
    """Clients that vanish in the middle of a transfer or a listing leave no
    session behind: with --max 3, three new clients are served afterwards."""
    with open(os.path.join(root, "abrupt.dat"), "wb") as f:
        f.write(os.urandom(32 << 20))
    # Vanishes while a download runs.
    first = Raw(server.port)
    first.login()
    data = first.pasv()
    first.command("RETR abrupt.dat")
    data.recv(65536)
    reset(first.sock)
    reset(data)
    # Vanishes while an upload runs, the data connection after the control.
    second = Raw(server.port)
    second.login()
    data = second.pasv()
    second.command("STOR abrupt-up.dat")
    data.sendall(os.urandom(1 << 20))
    reset(second.sock)
    try:
        data.sendall(os.urandom(1 << 16))
    except (BrokenPipeError, ConnectionResetError):
        pass  # the session saw its control connection go and cut the transfer first
    data.close()
    # Vanishes while the session waits for the listing's data connection.
    third = Raw(server.port)
    third.login()
    third.command("PASV")
    third.send("LIST")
    reset(third.sock)

    def three_served():
        clients = []
        try:
            for _ in range(3):
                raw = Raw(server.port)
                clients.append(raw)
                if raw.login() != "230":
                    return False
            return all(raw.command("NOOP")[0] == "200" for raw in clients)
        except (OSError, EOFError):
            return False
        finally:
            for raw in clients:
                try:
                    raw.command("QUIT")
                except (OSError, EOFError):
                    pass
                raw.close()

    results.check("vanished clients leave no session", wait_until(three_served, CUT_LIMIT, 0.5))


def check_stop_with_open_sessions(results, program, root):
    """Closing stdin stops the server even with sessions open, mid-command or
    idle, and every client sees its connection end."""
    server = Server(program, root, control_timeout=60000, data_timeout=60000).start()
    clients = []
    try:
        for _ in range(3):
            raw = Raw(server.port)
            raw.login()
            clients.append(raw)
        # One waits in a passive accept that nobody will satisfy.
        raw = Raw(server.port)
        raw.login()
        raw.command("PASV")
        raw.send("LIST")
        clients.append(raw)
        # One in the middle of a download and one of an upload.
        with open(os.path.join(root, "at-stop.dat"), "wb") as f:
            f.write(os.urandom(32 << 20))
        raw = Raw(server.port)
        raw.login()
        data = raw.pasv()
        results.equal("download running at the stop", raw.command("RETR at-stop.dat")[0], "150")
        data.recv(65536)
        clients.append(raw)
        raw = Raw(server.port)
        raw.login()
        upload = raw.pasv()
        results.equal("upload running at the stop", raw.command("STOR at-stop-up.dat")[0], "150")
        upload.sendall(os.urandom(1 << 20))
        clients.append(raw)
        results.equal("server stops with sessions open", server.stop(), 0)
        for index, raw in enumerate(clients):
            results.check("client %d sees the end" % index, raw.wait_closed(CUT_LIMIT))
        data.close()
        upload.close()
    finally:
        server.kill()
        for raw in clients:
            raw.close()


def main():
    arguments = parse_arguments()
    results = Results("ftp_sessions")
    base, root, _ = make_tree()
    with base:
        with Server(arguments.server, root, control_timeout=20000, data_timeout=10000,
                    max_sessions=50, results=results) as server:
            results.run("concurrent sessions", check_concurrent_sessions, results, server, root,
                        40)
        with Server(arguments.server, root, max_sessions=3, results=results) as server:
            results.run("session limit", check_session_limit, results, server)
        with Server(arguments.server, root, control_timeout=CONTROL_TIMEOUT_MS,
                    results=results) as server:
            results.run("control time-out", check_control_timeout, results, server)
        with Server(arguments.server, root, control_timeout=20000,
                    data_timeout=DATA_TIMEOUT_MS, results=results) as server:
            results.run("data time-out", check_data_timeout, results, server, root)
        with Server(arguments.server, root, control_timeout=20000, data_timeout=2000,
                    max_sessions=3, results=results) as server:
            results.run("abrupt clients", check_abrupt_clients, results, server, root)
        results.run("stop", check_stop_with_open_sessions, results, arguments.server, root)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
