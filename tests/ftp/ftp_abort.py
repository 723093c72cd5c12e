"""ABOR as clients send it during a transfer: ftplib's abort() (and any
client following the Telnet "Synch" advice for ABOR) sends the line as
urgent data. The urgent byte (the line's LF) must stay in the command
stream, or the session never sees the line end: the transfer is not
aborted and the next command is swallowed with it."""

import os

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
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
