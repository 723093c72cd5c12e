#pragma once
// SFTP's part of the server's start (ServerStart): what sftp.xml asks is
// prepared before the listeners open (the host keys made where missing,
// 2000141 for each; the listener's keys, methods and ciphers) and handed
// to the server for its third port; after the start, whether SFTP is
// served (2000140, with the host keys' fingerprints) or not and why
// (3000140: the FTP ports serve on).
//
// Threads: the thread that starts the server.
#include <string>
#include <vector>

#include "SftpHostKeys.h"

class OrvaFtpServer;

namespace SftpListening {

void prepare(OrvaFtpServer& server, const std::string& dataDir);
void report(OrvaFtpServer& server);
// The host keys the last start serves (none when SFTP is off).
std::vector<SftpHostKeys::Key> hostKeys();

}  // namespace SftpListening
