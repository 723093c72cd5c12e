/*
 * Gathers helpers for the server's window: texts for elapsed time and log level, a file's size,
 * and the check for a second running instance. isAlreadyRunning owns the instance mutex and sets a
 * flag that isSecondInstance reads later, so the check has to be made before that answer means
 * anything. The other helpers keep no state of their own.
 */
#include "UtilityServer.h"

#include <atomic>

#include <win32/file.h>
#include <win32/handle.h>
#include <win32/sync.h>
#include <win32/user.h>

#include "../records/LogLevelFile.h"
#include "../records/CommandId.h"
#include "MutexZeb.h"
#include "../services/ProgramGlobals.h"
#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"

namespace {

std::atomic<bool> secondInstance{false};

}  // namespace

std::string UtilityServer::getElapsedTimeText(const orva3::type::DateTime& start)
{
    const orva3::type::DateTime now = orva3::UtilityDateTime::now();
    const std::int64_t seconds = orva3::UtilityDateTime::diffSeconds(start, now);
    // The column shows the low 32 bits, as a signed number.
    return formatElapsedSeconds(static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds)));
}

// 3725 gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "01:02:05"; 360000 gives "100:00:00".
// Division truncates towards zero, so -5 gives "00:00:-5".
std::string UtilityServer::formatElapsedSeconds(std::int32_t seconds)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds / 60) % 60;
    const int rest = seconds % 60;
    return orva3::UtilityFormat::format("%02d:%02d:%02d", hours, minutes, rest);
}

std::int32_t UtilityServer::getFileSize(const std::string& path)
{
    // Shared with the logger, which keeps the file open for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return 0;
    LARGE_INTEGER size{};
    // Stays 0 when the size cannot be queried. Otherwise the low 32 bits are kept as a signed
    // number, so 3 GiB comes out as -1073741824.
    std::int32_t result = 0;
    if (GetFileSizeEx(file, &size))
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(size.QuadPart));
    CloseHandle(file);
    return result;
}

bool UtilityServer::isAlreadyRunning()
{
    // Held until the process ends: the first instance keeps the mutex owned.
    static MutexZeb mutex(programTitleEnglish);
    if (!mutex.isAlreadyExists()) return false;
    // Set before the window is looked for, so the process counts as a second instance even when no
    // window is found.
    secondInstance.store(true);

    // The title must match the first instance's dialog exactly, as FindWindowA compares the whole
    // text; "#32770" is the system's dialog class.
    const std::string windowName = programTitle + "のプロパティ";
    HWND window = FindWindowA("#32770", windowName.c_str());
    if (window != nullptr) {
        // Synchronous: the first instance has left the tray when this returns.
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(CommandId::ID_RESTORE), 0);
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW;
        // Made topmost and then released at once: this lifts the window above the others without
        // leaving it pinned there.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
        flashWindow(window, 3, 500);
    }
    return true;
}

bool UtilityServer::isSecondInstance()
{
    return secondInstance.load();
}

// Blocks the calling thread for count times interval: 3 flashes at 500 ms take about 1.5 seconds.
void UtilityServer::flashWindow(HWND window, int count, int interval)
{
    for (int i = 0; i < count; ++i) {
        FlashWindow(window, TRUE);
        Sleep(static_cast<DWORD>(interval));
    }
    // Puts the caption back to its normal state whatever the number of flashes before.
    FlashWindow(window, FALSE);
}

std::string UtilityServer::getLogLevelName()
{
    return getLogLevelNameOf(dataConfig.getDataDir() + "\\cnf\\OrvaLogLevel.txt");
}

std::string UtilityServer::getLogLevelNameOf(const std::string& path)
{
    return LogLevelFile::nameOf(path);
}
