// The OrvaFtpServer program. Run it from the bin folder of an installed
// tree: the settings are found through "..\cnf\initial.xml".
#include <win32/session.h>

#include "WinMain.h"

int main()
{
    // Ctrl-C, a kill or a closed terminal end the program as the end of the
    // session does: the settings window closes and the shutdown writes the
    // data files back. Taken over first, so that no signal during start-up
    // ends the process without it.
    win32::endSessionOnSignals();
    return WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
