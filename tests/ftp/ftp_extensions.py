"""The commands beyond RFC 959 with Python's ftplib as the client: restarts
(REST before RETR and STOR) at the start, the middle, the end and past the
end of a file, over passive and active connections; FEAT; MLSD with its
facts and the names as LIST shows them (Shift_JIS); EPSV."""

import ftplib
import io
import os
import socket

from ftpharness import (IO_TIMEOUT, Results, Server, login, main_guard, make_tree,
                        parse_arguments, read_all, read_file, write_file)

CONTENT = os.urandom(3 * 51200 + 11)
JAPANESE = "表示"


def restart_table(results, server, root, passive):
    """REST offsets against RETR and STOR: what arrives, what is stored."""
    mode = "passive" if passive else "active"
    size = len(CONTENT)
    ftp = login(server.port, passive)
    try:
        for offset in (0, size // 2, size, size + 1):
            write_file(os.path.join(root, "down.bin"), CONTENT)
            write_file(os.path.join(root, "up.bin"), CONTENT)
            past = offset > size
            chunks = []
            try:
                ftp.retrbinary("RETR down.bin", chunks.append, rest=offset)
                outcome = "226"
            except ftplib.error_perm as error:
                outcome = str(error)[:3]
            results.equal("%s RETR from %d" % (mode, offset), (outcome, b"".join(chunks)),
                          ("554", b"") if past else ("226", CONTENT[offset:]))
            try:
                ftp.storbinary("STOR up.bin", io.BytesIO(b"tail"), rest=offset)
                outcome = "226"
            except ftplib.error_perm as error:
                outcome = str(error)[:3]
            results.equal("%s STOR from %d" % (mode, offset),
                          (outcome, read_file(os.path.join(root, "up.bin"))),
                          ("554", CONTENT) if past else ("226", CONTENT[:offset] + b"tail"))
        ftp.quit()
    finally:
        ftp.close()


def check_listings(results, server, root):
    os.makedirs(os.path.join(root, "folder"))
    write_file(os.path.join(root, "folder", JAPANESE + ".txt"), b"12345")
    ftp = login(server.port, encoding="cp932")
    try:
        lines = ftp.sendcmd("FEAT").split("\n")
        results.check("FEAT announces MLST, REST, EPSV and EPRT",
                      {" MLST type*;size*;modify*;perm*;", " REST STREAM", " EPSV",
                       " EPRT"} <= set(lines), lines)
        entries = dict(ftp.mlsd("folder", facts=["type", "size", "modify"]))
        results.equal("MLSD names the entries as LIST does", sorted(entries),
                      sorted([".", JAPANESE + ".txt"]))
        fact = entries.get(JAPANESE + ".txt", {})
        results.equal("MLSD facts chosen by OPTS MLST", sorted(fact), ["modify", "size", "type"])
        results.equal("MLSD size", fact.get("size"), "5")
        results.equal("MLSD type of the listed folder", entries.get(".", {}).get("type"), "cdir")
        names = []
        ftp.retrlines("NLST folder", names.append)
        results.equal("NLST shows the same name", [n for n in names if n not in (".", "..")],
                      [JAPANESE + ".txt"])
        # EPSV: a port on the address the client already talks to.
        host, port = ftplib.parse229(ftp.sendcmd("EPSV"), ftp.sock.getpeername())
        data = socket.create_connection((host, port), timeout=IO_TIMEOUT)
        ftp.voidcmd("TYPE I")
        ftp.sendcmd("RETR folder/%s.txt" % JAPANESE)
        results.equal("RETR over EPSV", read_all(data), b"12345")
        ftp.voidresp()
        ftp.quit()
    finally:
        ftp.close()


def main():
    arguments = parse_arguments()
    results = Results("ftp_extensions")
    base, root, _ = make_tree()
    with base:
        with Server(arguments.server, root, control_timeout=20000, data_timeout=10000,
                    results=results) as server:
            for passive in (True, False):
                results.run("restarts", restart_table, results, server, root, passive)
            results.run("listings", check_listings, results, server, root)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
