"""No session can leave its root: "..", backslashes, absolute Linux and Win32
paths, and symbolic links planted inside the root that point outside."""

import ftplib
import os

from ftpharness import (Raw, Results, Server, login, main_guard, make_tree, parse_arguments,
                        read_all, reply_code, write_file)

SECRET = b"outside the root\n"


def win32_form(linux_path):
    return "C:" + linux_path.replace("/", "\\")


def plant(root, outside):
    write_file(os.path.join(outside, "secret.txt"), SECRET)
    os.mkdir(os.path.join(outside, "empty"))
    os.mkdir(os.path.join(root, "pub"))
    write_file(os.path.join(root, "pub", "inside.txt"), b"inside\n")
    os.symlink(outside, os.path.join(root, "link_dir"))
    os.symlink(os.path.join(outside, "secret.txt"), os.path.join(root, "link_file"))
    os.symlink("../../outside", os.path.join(root, "pub", "rel_link"))


def escaping_paths(outside):
    """Paths that name something outside the root, however they are spelt."""
    secret = os.path.join(outside, "secret.txt")
    return [
        "../outside/secret.txt",
        "..\\outside\\secret.txt",
        "/../outside/secret.txt",
        "\\..\\outside\\secret.txt",
        "pub/../../outside/secret.txt",
        "pub\\..\\..\\outside\\secret.txt",
        "./../outside/secret.txt",
        "pub/./../../outside/secret.txt",
        "../root/../outside/secret.txt",
        secret,
        win32_form(secret),
        "C:/" + secret.lstrip("/"),
        "link_file",
        "link_dir/secret.txt",
        "link_dir\\secret.txt",
        "/link_dir/secret.txt",
        "pub/rel_link/secret.txt",
    ]


def check_reads(results, server, outside):
    ftp = login(server.port)
    try:
        for path in escaping_paths(outside):
            received = []
            try:
                ftp.retrbinary("RETR " + path, received.append)
                results.check("RETR %s refused" % path, False, "transfer completed")
            except ftplib.error_perm as error:
                results.equal("RETR %s" % path, str(error)[:3], "550")
            results.check("RETR %s leaks nothing" % path, SECRET not in b"".join(received))
            results.equal("SIZE %s" % path, reply_code(ftp, "SIZE " + path), "550")
            results.equal("MDTM %s" % path, reply_code(ftp, "MDTM " + path), "550")
        for path in ["..", "../outside", "\\..\\outside", "link_dir", "/link_dir",
                     "pub/rel_link", outside, win32_form(outside)]:
            # Nothing outside is there to list (550), or what is listed is
            # inside.
            for command in ("LIST", "NLST"):
                lines = []
                try:
                    ftp.retrlines(command + " " + path, lines.append)
                except ftplib.error_perm as error:
                    results.equal("%s %s is refused as nothing there" % (command, path), str(error)[:3], "550")
                results.check("%s %s shows nothing outside" % (command, path),
                              not any("secret.txt" in line for line in lines), lines)
        ftp.quit()
    finally:
        ftp.close()


def check_reads_inside(results, server, root):
    """Files inside the root: found in the kernel's one step, or (an absolute
    link back inside, which that step will not follow) as before; what is no
    file, or is missing, answers 550 without a transfer."""
    inner = os.path.join(root, "inner")
    os.mkdir(inner)
    write_file(os.path.join(inner, "inside.txt"), b"inside\n")
    os.symlink(os.path.join(inner, "inside.txt"), os.path.join(inner, "absolute_link"))
    os.symlink("inside.txt", os.path.join(inner, "relative_link"))
    os.mkdir(os.path.join(inner, "folder"))
    os.mkfifo(os.path.join(inner, "fifo"))
    ftp = login(server.port)
    try:
        ftp.voidcmd("TYPE I")
        for name in ("inside.txt", "absolute_link", "relative_link"):
            path = "inner/" + name
            results.equal("SIZE %s" % path, ftp.sendcmd("SIZE " + path), "213 7")
            results.equal("MDTM %s" % path, ftp.sendcmd("MDTM " + path)[:4], "213 ")
            received = []
            ftp.retrbinary("RETR " + path, received.append)
            results.equal("RETR %s" % path, b"".join(received), b"inside\n")
        for name in ("folder", "fifo", "missing.txt", "folder/missing.txt"):
            path = "inner/" + name
            results.equal("SIZE %s" % path, reply_code(ftp, "SIZE " + path), "550")
            results.equal("MDTM %s" % path, reply_code(ftp, "MDTM " + path), "550")
            try:
                ftp.retrbinary("RETR " + path, lambda block: None)
                code = "226"
            except ftplib.error_perm as error:
                code = str(error)[:3]
            results.equal("RETR %s" % path, code, "550")
        ftp.quit()
    finally:
        ftp.close()


def check_directory_changes(results, server, outside):
    ftp = login(server.port)
    try:
        for path in ["..", "../..", "/..", "\\..", "..\\..", "../outside", "/../outside",
                     "link_dir", "/link_dir", "pub/rel_link", outside, win32_form(outside),
                     "C:\\", "C:/", "C:", "\\\\localhost\\share", "//localhost/share"]:
            results.equal("CWD %s at the root" % path, reply_code(ftp, "CWD " + path), "550")
            results.equal("PWD after CWD %s" % path, ftp.pwd(), "/")
        results.equal("CDUP at the root", reply_code(ftp, "CDUP"), "550")
        ftp.cwd("pub")
        for path in ["../..", "..\\..", "../../outside", "rel_link"]:
            results.equal("CWD %s in pub" % path, reply_code(ftp, "CWD " + path), "550")
            results.equal("PWD after CWD %s in pub" % path, ftp.pwd(), "/pub")
        results.equal("CWD .. from pub", reply_code(ftp, "CWD .."), "200")
        results.equal("CDUP back at the root", reply_code(ftp, "CDUP"), "550")
        results.equal("PWD never shows the server's path", ftp.pwd(), "/")
        ftp.quit()
    finally:
        ftp.close()


def upload_codes(raw, command, target):
    """Every reply of one upload over a fresh passive connection."""
    data = raw.pasv()
    code, _ = raw.command("%s %s" % (command, target))
    codes = [code]
    if code == "150":
        try:
            data.sendall(b"evil")
        except OSError:
            pass
    data.close()
    if code == "150":
        # The transfer's end; the command receiver is done with the control
        # connection once it has been sent, so a NOOP now is not taken for
        # an abort. Whatever else the upload answers comes before its 200.
        codes.append(raw.reply()[0])
    raw.send("NOOP")
    while True:
        code, _ = raw.reply()
        if code == "200":
            return codes
        codes.append(code)


def check_writes(results, server, root, outside):
    raw = Raw(server.port)
    raw.login()
    before = sorted(os.listdir(outside))
    try:
        for index, path in enumerate(["../outside/evil%d.txt", "..\\outside\\evil%d.txt",
                                      "/../outside/evil%d.txt", "link_dir/evil%d.txt",
                                      "pub/rel_link/evil%d.txt",
                                      os.path.join(outside, "evil%d.txt"),
                                      win32_form(os.path.join(outside, "evil%d.txt"))]):
            target = path % index
            # A refused upload costs the engine's 3 s grace for the client,
            # so APPE only on the first two spellings.
            for command in ("STOR", "APPE") if index < 2 else ("STOR",):
                codes = upload_codes(raw, command, target)
                results.check("%s %s refused" % (command, target),
                              codes in (["550"], ["150", "426"], ["150", "426", "226"]), codes)
        results.equal("no upload reached outside", sorted(os.listdir(outside)), before)
        raw.command("QUIT")
    finally:
        raw.close()
    ftp = login(server.port)
    try:
        for path in ["../outside/made", "link_dir/made", "pub/rel_link/made",
                     "..\\outside\\made", os.path.join(outside, "made")]:
            results.equal("MKD %s" % path, reply_code(ftp, "MKD " + path), "550")
        for path in ["../outside/empty", "link_dir/empty", "..\\outside\\empty"]:
            results.equal("RMD %s" % path, reply_code(ftp, "RMD " + path), "550")
        for path in escaping_paths(outside):
            if path != "link_file":
                results.equal("DELE %s" % path, reply_code(ftp, "DELE " + path), "550")
        reply_code(ftp, "DELE link_file")
        results.equal("secret intact", open(os.path.join(outside, "secret.txt"), "rb").read(),
                      SECRET)
        # Rename in either direction across the root's edge.
        for source, target in [("../outside/secret.txt", "stolen.txt"),
                               ("link_dir/secret.txt", "stolen.txt"),
                               ("pub/inside.txt", "../outside/moved.txt"),
                               ("pub/inside.txt", "link_dir/moved.txt"),
                               ("pub/inside.txt", "..\\outside\\moved.txt")]:
            reply_code(ftp, "RNFR " + source)
            results.equal("RNFR %s RNTO %s" % (source, target),
                          reply_code(ftp, "RNTO " + target), "550")
        results.check("nothing renamed in", not os.path.exists(os.path.join(root, "stolen.txt")))
        results.check("nothing renamed out",
                      os.path.exists(os.path.join(root, "pub", "inside.txt")))
        results.equal("outside unchanged", sorted(os.listdir(outside)), before)
        ftp.quit()
    finally:
        ftp.close()


def check_raw_lines(results, server, outside):
    """Paths with odd bytes, sent exactly."""
    raw = Raw(server.port)
    try:
        raw.login()
        for path in ["..", " ..", ".. ", "..\t", "../", "..//..", "...", "./..", "pub/../.."]:
            results.check("CWD %r" % path, raw.command("CWD " + path)[0] in ("550",),
                          "left the root?")
        results.equal("PWD stays", raw.command("PWD")[1][-1], '257 "/" is current directory.')
        data = raw.pasv()
        code, _ = raw.command("RETR ../outside/secret.txt")
        results.equal("raw RETR outside", code, "550")
        results.check("raw RETR sends nothing", SECRET not in read_all(data))
        raw.command("QUIT")
    finally:
        raw.close()


def main():
    arguments = parse_arguments()
    results = Results("ftp_confinement")
    base, root, outside = make_tree()
    with base:
        plant(root, outside)
        with Server(arguments.server, root, control_timeout=20000, data_timeout=5000,
                    results=results) as server:
            results.run("reads", check_reads, results, server, outside)
            results.run("reads inside", check_reads_inside, results, server, root)
            results.run("directory changes", check_directory_changes, results, server, outside)
            results.run("writes", check_writes, results, server, root, outside)
            results.run("raw lines", check_raw_lines, results, server, outside)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
