// The OrvaFtpServer program. Run it from the bin folder of an installed
// tree: the settings are found through "..\cnf\initial.xml".
#include "WinMain.h"

int main()
{
    return WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
}
