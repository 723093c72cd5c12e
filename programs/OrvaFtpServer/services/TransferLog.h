#pragma once
// The transfer log: one line a transfer that began, finished or not, in a
// file of its own beside the logs, in one of two forms tools read:
//
//   xferlog (log/xferlog), the line the usual transfer-log tools parse:
//     Tue Dec 15 04:30:00 2026 1 192.0.2.7 1024 /srv/ftp/alice/a.txt b _ o r alice ftp 0 * c
//   time (local), whole seconds (at least 1), client, bytes, path, type
//   (a|b), no action (_), direction (o out, i in), access (a anonymous,
//   r an account), user, service (ftp or sftp), no RFC 931 (0 *), complete
//   (c|i);
//
//   JSON lines (log/transfers.jsonl), one object a line with the same
//   facts named: time (UTC, ISO 8601), account, address, path, command,
//   protocol ("ftp" or "sftp"), direction, bytes, seconds, result ("ok" or
//   "failed").
//
// Both carry UTF-8, always: a blank or control byte in a name or path is
// "_" in xferlog, whose fields are split at blanks, and a byte that begins
// no UTF-8 character (a name on disk that is not UTF-8) is "\xHH"; JSON
// shows such a byte as U+FFFD. Each file rolls over at its size, as the
// logs do, keeping its older files beside it ("xferlog.01"...): no log
// rotator is needed. Each line is one appending write, so the sessions'
// lines never interleave.
#include <cstdint>
#include <ctime>
#include <string>

namespace TransferLog {

struct Entry {
    std::time_t when = 0;   // the transfer's end
    std::string account;    // UTF-8; an anonymous client's typed address for xferlog's user
    bool anonymous = false;
    std::string address;    // the client's address
    std::string path;       // the file on disk, UTF-8
    std::string command;    // RETR, STOR, APPE (an SFTP transfer as the FTP command it is)
    std::string service = "ftp";  // the protocol: "ftp" or "sftp"
    bool binary = true;
    std::int64_t bytes = 0;
    std::uint64_t milliseconds = 0;
    bool completed = false;
};

// The line of each form, with its LF.
std::string xferlogLine(const Entry& entry);
std::string jsonLine(const Entry& entry);

// Appends the entry's line of the format (LogSettings' "xferlog" or
// "json"; anything else writes nothing) to its file below the data folder
// (given in the records' form), which rolls over at maxFileSize bytes with
// maxBackups older files. False when there is no such file to write.
bool append(const std::string& dataDir, const std::string& format, const Entry& entry, int maxFileSize,
            int maxBackups);

}  // namespace TransferLog
