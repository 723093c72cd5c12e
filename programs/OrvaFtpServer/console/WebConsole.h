#pragma once
// The running server's web console, as the program serves it beside the
// admin API (whose route table it answers under /api): started after the
// API when network.xml turns it on (console, console-address,
// console-port), with the certificate store's pair (the server's
// certificate and key, renewed at each reload), and stopped before it. A
// console that cannot start is recorded (3000070, as the API's listeners
// are) and the server serves without it. The settings are read at the
// start.
//
// Threads: the program's main thread.
#include <string>

namespace WebConsole {

// The admin API and then the console; the console alone stops first.
void startWithApi(const std::string& mode);
void stopWithApi();

}  // namespace WebConsole
