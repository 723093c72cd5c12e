#pragma once
// HTTPS's part of the server's start (ServerStart): what web.xml asks is
// prepared before the listeners open (the certificate store's pair held,
// as the web console holds it; WebDAV's listener with the store's
// callbacks) and handed to the server for its "web" port; after the
// start, whether HTTPS is served (2000150) or not and why (3000150: the
// FTP and SFTP ports serve on).
//
// Threads: the thread that starts the server.
#include <string>

class OrvaFtpServer;

namespace WebListening {

// Where WebDAV is served on the HTTPS port.
extern const char* const DAV_PREFIX;  // "/dav"

void prepare(OrvaFtpServer& server);
void report(OrvaFtpServer& server);

}  // namespace WebListening
