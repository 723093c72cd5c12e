// The launcher's program: the Win32 entry point, nothing else.
#include "Launcher.h"

int main() { return WinMain(nullptr, nullptr, const_cast<char*>(""), SW_SHOWNORMAL); }
