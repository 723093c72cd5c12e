// The OrvaFtpServer program. Run it from the bin folder of an installed
// tree: the settings are found through "..\cnf\initial.xml".
//
//   OrvaFtpServer             the settings window (headless without a display)
//   OrvaFtpServer --service   no window at all: the server as a systemd
//                             service (see server/ServiceMode.h)
//   OrvaFtpServer --help, --version   say so and end; no server starts
#include <unistd.h>

#include <cstdio>
#include <string>

#include <win32/session.h>

#include "../console/WebConsole.h"
#include "../hooks/HookKeeper.h"
#include "../server/ServiceMode.h"
#include "../services/ServingHooks.h"
#include "WinMain.h"

namespace {

const char* const HELP =
    "usage: OrvaFtpServer [--service]\n"
    "       OrvaFtpServer --help | --version\n"
    "\n"
    "The ORVA FTP server. Run it from the bin folder of an installed tree: it finds\n"
    "its data folder through ../cnf/initial.xml.\n"
    "\n"
    "  (none)     the server with its settings window; without a display (or with\n"
    "             ORVA_HEADLESS=1) the window runs headless and the server serves\n"
    "  --service  the server as a systemd service: no window, every log record on\n"
    "             standard error too, SIGHUP reloads the data files, SIGTERM stops\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Settings, accounts and failure rules: the settings window, or orva-ftpd-admin.\n"
    "Exit status 2: an unknown option (nothing started).\n";

constexpr int STATUS_USAGE = 2;

// This program's own file, for the hooks' keeper ("" where it does not read).
std::string ownProgram()
{
    char path[4096];
    const ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    // A hook's command, started below this program as its keeper.
    if (argc >= 2 && std::string(argv[1]) == HookKeeper::OPTION) return HookKeeper::run(argc, argv, environ);
    const std::string option = argc >= 2 ? argv[1] : "";
    if (argc > 2 || (argc == 2 && option != "--service" && option != "--help" && option != "--version")) {
        std::fprintf(stderr, "OrvaFtpServer: unknown option %s (see OrvaFtpServer --help)\n",
                     argc > 2 && option == "--service" ? argv[2] : option.c_str());
        return STATUS_USAGE;
    }
    if (option == "--help") {
        std::fputs(HELP, stdout);
        return 0;
    }
    if (option == "--version") {
        std::printf("OrvaFtpServer %s\n", ORVA_VERSION);
        return 0;
    }
    HookKeeper::useProgram(ownProgram());
    if (option == "--service") {
        // The admin API and the web console serve beside the service.
        ServingHooks::set(WebConsole::startWithApi, WebConsole::stopWithApi);
        return runService();
    }
    // Ctrl-C, a kill or a closed terminal end the program as the end of the
    // session does: the settings window closes and the shutdown writes the
    // data files back. Taken over first, so that no signal during start-up
    // ends the process without it.
    win32::endSessionOnSignals();
    return WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
