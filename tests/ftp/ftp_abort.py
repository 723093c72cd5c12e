"""ABOR as clients send it during a transfer: ftplib's abort() (and any
client following the Telnet "Synch" advice for ABOR) sends the line as
urgent data. The urgent byte (the line's LF) must stay in the command
stream, or the session never sees the line end: the transfer is not
aborted and the next command is swallowed with it. The same ABOR while the
session still waits for the data connection (a client that never connects
in passive mode, a client address whose connect never completes in active
mode) is answered at once, long before the data time-out."""

import os
import socket

from ftpharness import (IO_TIMEOUT, Results, Server, login, main_guard, make_tree,
                        parse_arguments)


def check_urgent_abort(results, server):
    for passive in (True, False):
        mode = "passive" if passive else "active"
        ftp = login(server.port, passive)
        try:
            ftp.voidcmd("TYPE I")
            conn = ftp.transfercmd("RETR big.dat")
            conn.recv(65536)
            # The file is far larger than the socket buffers and is not
            # read further, so the transfer is still running now.
            reply = ftp.abort()
            results.check("%s urgent ABOR aborts" % mode, reply.startswith("426"), reply)
            conn.close()
            ftp.sock.settimeout(IO_TIMEOUT)
            results.check("%s transfer ends after ABOR" % mode,
                          ftp.getresp().startswith("226"))
            results.check("%s session goes on" % mode, ftp.sendcmd("NOOP").startswith("200"))
            ftp.quit()
        finally:
            ftp.close()


class FullListener:
    """A listener whose accept queue is full: a connect to it waits (its
    SYN is dropped) for as long as the connecting side keeps trying."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        # One connection fills a queue of no backlog; nobody takes it.
        self.filler = socket.create_connection(("127.0.0.1", self.port), timeout=IO_TIMEOUT)

    def close(self):
        self.filler.close()
        self.sock.close()


def check_abort_while_waiting(results, server):
    """ftplib's urgent ABOR while the data connection is awaited: 426 for
    the command, 226 for the ABOR, within IO_TIMEOUT, where the server's
    data time-out is ten times as long."""
    full = FullListener()
    try:
        for name, choose, command in [
                ("passive RETR", "EPSV", "RETR big.dat"), ("passive LIST", "PASV", "LIST"),
                ("passive STOR", "EPSV", "STOR never.dat"),
                ("active RETR", "PORT 127,0,0,1,%d,%d" % (full.port // 256, full.port % 256), "RETR big.dat"),
                ("active NLST", "EPRT |1|127.0.0.1|%d|" % full.port, "NLST")]:
            ftp = login(server.port)
            try:
                ftp.voidcmd("TYPE I")
                ftp.voidcmd(choose)
                ftp.putcmd(command)
                reply = ftp.abort()
                results.check("%s: ABOR answers the waiting command with 426" % name, reply.startswith("426"),
                              reply)
                results.check("%s: then 226 for the ABOR" % name, ftp.getresp().startswith("226"))
                results.check("%s: the session goes on" % name, ftp.sendcmd("NOOP").startswith("200"))
                ftp.quit()
            finally:
                ftp.close()
        results.check("nothing was stored", not os.path.exists(os.path.join(server.root, "never.dat")))
    finally:
        full.close()


def main():
    arguments = parse_arguments()
    results = Results("ftp_abort")
    base, root, _ = make_tree()
    with base:
        with open(os.path.join(root, "big.dat"), "wb") as f:
            f.write(os.urandom(32 << 20))
        # A data time-out far above every other wait here, so that only the
        # ABOR can end the transfer within them.
        with Server(arguments.server, root, control_timeout=60000, data_timeout=60000,
                    results=results) as server:
            results.run("urgent ABOR", check_urgent_abort, results, server)
        with Server(arguments.server, root, control_timeout=int(10 * IO_TIMEOUT * 1000),
                    data_timeout=int(10 * IO_TIMEOUT * 1000), results=results) as server:
            results.run("ABOR while waiting", check_abort_while_waiting, results, server)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
