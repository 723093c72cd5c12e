#pragma once
// The running server's admin API, as the program serves it: the route
// table of every part (ApiRouteTable.h) over this server's sessions, on
// the UNIX socket dat/orva-ftpd-api.sock of the data folder. Started once
// the data folder is this server's, stopped before its files go back.
// A socket that cannot be made is recorded (3000070) and the server
// serves FTP without it. When network.xml turns it on, the same API also
// listens on TCP under TLS (the certificate store's pair, renewed at each
// reload) for requests with the bearer token (ApiServer.h); the settings
// are read at the start.
//
// Threads: the program's main thread.
#include <string>

class ApiRoutes;

namespace AdminApi {

// The socket under the data folder, in the records' form.
extern const char* const SOCKET_FILE;  // "\dat\orva-ftpd-api.sock"

// mode: "service" (POST /reload raises SIGHUP, which the service reads)
// or "window" or "headless" (POST /reload is refused: the settings window's
// program holds the settings).
void start(const std::string& mode);
void stop();

// The running API's route table (null when it does not run), for the web
// console that answers it too.
const ApiRoutes* routes();

}  // namespace AdminApi
