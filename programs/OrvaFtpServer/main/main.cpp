// The OrvaFtpServer program. Run it from the bin folder of an installed
// tree: the settings are found through "..\cnf\initial.xml".
//
//   OrvaFtpServer             the settings window (headless without a display)
//   OrvaFtpServer --service   no window at all: the server as a systemd
//                             service (see core/ServiceMode.h)
#include <cstring>

#include <win32/session.h>

#include "../core/ServiceMode.h"
#include "WinMain.h"

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--service") == 0) return runService();
    // Ctrl-C, a kill or a closed terminal end the program as the end of the
    // session does: the settings window closes and the shutdown writes the
    // data files back. Taken over first, so that no signal during start-up
    // ends the process without it.
    win32::endSessionOnSignals();
    return WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
