"""PORT may name only the client's own address, and there only a port of
1024 or above: the privileged ports of the client's host (mail, a shell, the
FTP server itself) are refused with 501, nothing connects to them, and the
data settings stay as they were. Ordinary active transfers keep working."""

import os
import select
import socket

import serverharness as h

PASSWORD = "p0rt-pw"
PAYLOAD = b"active transfer\n" * 1000
LOW_PORTS = (1, 21, 25, 1023)


def port_argument(port):
    return "127,0,0,1,%d,%d" % (port // 256, port % 256)


def low_listeners():
    """Listeners on the privileged ports, where this process may bind them
    (root, and the port free on the loopback address)."""
    listeners = {}
    for port in LOW_PORTS:
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            sock.bind((h.HOST, port))
            sock.listen(4)
            listeners[port] = sock
        except OSError:
            sock.close()
    return listeners


def accepted_any(listeners):
    ready, _, _ = select.select(list(listeners.values()), [], [], 0)
    return bool(ready)


def retrieve_active(results, raw, listener, what):
    raw.send("RETR file.txt")
    results.equal("%s: 150" % what, raw.reply()[0], "150")
    listener.settimeout(h.IO_TIMEOUT)
    data, _ = listener.accept()
    data.settimeout(h.IO_TIMEOUT)
    received = h.read_to_end(data)
    data.close()
    results.equal("%s: the file's bytes" % what, received, PAYLOAD)
    results.equal("%s: 226" % what, raw.reply()[0], "226")


def check_ports(results, tree):
    listeners = low_listeners()
    if not listeners:
        print("note: no privileged port could be bound here; only the replies are checked")
    high = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    high.bind((h.HOST, 0))
    high.listen(4)
    raw = h.Raw(tree.port)
    try:
        raw.reply()
        raw.command("USER alice")
        results.equal("login", raw.command("PASS " + PASSWORD)[0], "230")
        raw.command("TYPE I")
        for port in LOW_PORTS:
            results.equal("PORT to port %d refused" % port,
                          raw.command("PORT " + port_argument(port))[1],
                          ["501 Syntax error in parameters or arguments.\r"])
            # Nothing was set: there is no data connection to open.
            results.equal("RETR after the refused PORT %d" % port,
                          raw.command("RETR file.txt")[0], "425")
        results.check("nothing connected to a privileged port", not accepted_any(listeners))

        high_port = high.getsockname()[1]
        results.equal("PORT to a high port", raw.command("PORT " + port_argument(high_port))[0],
                      "200")
        retrieve_active(results, raw, high, "transfer to the high port")
        # A refused PORT leaves the one in force as it was.
        results.equal("PORT to port 25 refused again", raw.command("PORT " + port_argument(25))[0],
                      "501")
        retrieve_active(results, raw, high, "transfer after the refusal")
        results.check("still nothing connected to a privileged port", not accepted_any(listeners))

        results.equal("PORT to port 1024 accepted", raw.command("PORT " + port_argument(1024))[0],
                      "200")
        raw.command("QUIT")
    finally:
        raw.close()
        high.close()
        for sock in listeners.values():
            sock.close()


def check_log(results, tree):
    """A refused PORT leaves its command and its 501 reply, as the other
    refusals do, and no record of an active mode set."""
    records = tree.log_records()
    for port in LOW_PORTS:
        argument = port_argument(port)
        at = [i for i, r in enumerate(records)
              if r.code == 1000004 and r.message.endswith("PORT " + argument)]
        results.check("PORT %d logged as received" % port, len(at) >= 1, len(at))
        results.check("its 501 reply follows", all(
            records[i + 1].code == 1000005 and " 501 " in records[i + 1].message for i in at))
    modes = [r.message for r in records if r.code == 2000008]
    results.equal("active mode set only for the high port and 1024", len(modes), 2)
    results.check("no active mode names a privileged port",
                  not any(":%d]" % port in m for m in modes for port in LOW_PORTS), modes)


def main():
    options = h.parse_arguments()
    results = h.Results("server_port")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice", "")])
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        h.write_file(os.path.join(tree.root, "alice", "file.txt"), PAYLOAD)
        tree.start()
        results.run("ports", check_ports, results, tree)
        h.check_stopped(results, tree)
        results.run("log", check_log, results, tree)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
