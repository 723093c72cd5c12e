"""curl as the client: listings, downloads and uploads over passive and
active connections (EPSV and EPRT, which curl tries first), ASCII
mode, quoted commands, folder creation, and paths that try to leave the
root."""

import os
import subprocess
import sys

from ftpharness import (Results, Server, main_guard, make_tree, parse_arguments, read_file,
                        write_file)

SKIPPED = 77
SECRET = b"outside the root\n"


class Curl:
    def __init__(self, program, port):
        self.program = program
        self.base = "ftp://127.0.0.1:%d/" % port

    def run(self, path, *options, active=False):
        """(exit code, standard output) of one curl call, bounded in time."""
        command = [self.program, "--silent", "--show-error", "--max-time", "60",
                   "--connect-timeout", "20"]
        if active:
            command += ["--ftp-port", "127.0.0.1"]
        command += list(options) + [self.base + path]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120)
        if done.returncode != 0:
            sys.stdout.write("  curl %s -> %d %s" % (" ".join(command[7:]), done.returncode,
                                                      done.stderr.decode("latin-1")))
        return done.returncode, done.stdout


def check_modes(results, curl, root, work):
    data = os.urandom(3 * 51200 + 11)
    write_file(os.path.join(root, "down.bin"), data)
    for active in (False, True):
        mode = "active" if active else "passive"
        code, listing = curl.run("", active=active)
        results.equal("%s LIST exit" % mode, code, 0)
        results.check("%s LIST names the file" % mode,
                      any(line.endswith(b" down.bin") and line.startswith(b"-")
                          for line in listing.splitlines()), listing)
        code, names = curl.run("", "--list-only", active=active)
        results.equal("%s NLST exit" % mode, code, 0)
        results.check("%s NLST names" % mode, b"down.bin" in names.split(), names)
        code, body = curl.run("down.bin", active=active)
        results.equal("%s download exit" % mode, code, 0)
        results.check("%s download bytes" % mode, body == data, "%d bytes" % len(body))
        local = os.path.join(work, "up-%s.bin" % mode)
        write_file(local, os.urandom(2 << 20))
        code, _ = curl.run("up-%s.bin" % mode, "--upload-file", local, active=active)
        results.equal("%s upload exit" % mode, code, 0)
        results.check("%s upload bytes" % mode,
                      read_file(os.path.join(root, "up-%s.bin" % mode)) == read_file(local))
        code, _ = curl.run("up-%s.bin" % mode, "--upload-file", local, "--append", active=active)
        results.equal("%s append exit" % mode, code, 0)
        results.equal("%s append size" % mode,
                      os.path.getsize(os.path.join(root, "up-%s.bin" % mode)), 2 * (2 << 20))
        code, body = curl.run("missing.bin", active=active)
        results.check("%s missing file fails" % mode, code != 0 and body == b"", code)


def check_ascii(results, curl, root, work):
    # curl turns the wire's CR LF back into LF, so LF text survives the trip
    # both ways; the exact wire bytes are checked with ftplib elsewhere.
    text = b"first\nsecond\n\nlast\n"
    write_file(os.path.join(root, "text.txt"), text)
    code, body = curl.run("text.txt", "--use-ascii")
    results.equal("ASCII download exit", code, 0)
    results.equal("ASCII download", body, text)
    code, body = curl.run("text.txt;type=a")
    results.equal("type=a download", body, text)
    local = os.path.join(work, "text-up.txt")
    write_file(local, text)
    code, _ = curl.run("text-up.txt", "--use-ascii", "--upload-file", local)
    results.equal("ASCII upload exit", code, 0)
    results.equal("ASCII upload stores LF", read_file(os.path.join(root, "text-up.txt")), text)


def check_management(results, curl, root, work):
    local = os.path.join(work, "nested.txt")
    write_file(local, b"nested")
    code, _ = curl.run("made/deeper/nested.txt", "--ftp-create-dirs", "--upload-file", local)
    results.equal("upload with folder creation", code, 0)
    results.equal("nested upload", read_file(os.path.join(root, "made", "deeper", "nested.txt")),
                  b"nested")
    code, _ = curl.run("", "--quote", "RNFR made/deeper/nested.txt", "--quote",
                       "RNTO made/renamed.txt", "--list-only")
    results.equal("rename by quoted commands", code, 0)
    results.check("renamed", os.path.isfile(os.path.join(root, "made", "renamed.txt")))
    code, _ = curl.run("", "--quote", "DELE made/renamed.txt", "--quote", "RMD made/deeper",
                       "--quote", "MKD other", "--list-only")
    results.equal("delete, remove and make by quoted commands", code, 0)
    results.equal("folders after quoted commands",
                  (os.path.exists(os.path.join(root, "made", "renamed.txt")),
                   os.path.exists(os.path.join(root, "made", "deeper")),
                   os.path.isdir(os.path.join(root, "other"))), (False, False, True))
    code, _ = curl.run("", "--quote", "RMD made/no-such", "--list-only")
    results.check("a refused quoted command fails curl", code != 0, code)


def check_confinement(results, curl, outside):
    write_file(os.path.join(outside, "secret.txt"), SECRET)
    for path in ["../outside/secret.txt", "%2e%2e/outside/secret.txt",
                 "..%5coutside%5csecret.txt", "link_dir/secret.txt", "%2f..%2foutside/secret.txt",
                 "%2f" + outside.lstrip("/").replace("/", "%2f") + "%2fsecret.txt"]:
        code, body = curl.run(path, "--path-as-is")
        results.check("curl %s refused" % path, code != 0 and SECRET not in body, (code, body))
    code, body = curl.run("link_dir/")
    results.check("listing through a link shows nothing outside", b"secret" not in body, body)


def main():
    arguments = parse_arguments()
    if not arguments.curl or not os.path.exists(arguments.curl):
        print("curl not found: skipped")
        return SKIPPED
    results = Results("ftp_curl")
    base, root, outside = make_tree()
    with base:
        work = os.path.join(base.name, "work")
        os.mkdir(work)
        os.symlink(outside, os.path.join(root, "link_dir"))
        with Server(arguments.server, root, control_timeout=20000, data_timeout=10000,
                    results=results) as server:
            curl = Curl(arguments.curl, server.port)
            results.run("modes", check_modes, results, curl, root, work)
            results.run("ascii", check_ascii, results, curl, root, work)
            results.run("management", check_management, results, curl, root, work)
            results.run("confinement", check_confinement, results, curl, outside)
    return results.finish()


if __name__ == "__main__":
    main_guard(main)
